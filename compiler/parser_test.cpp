/*
 * Runs the parser over short sources and compares the events it emits with expected strings. A
 * recording subclass writes every event it overrides into one log string and plays the generator's
 * part for includes, switching to a second tokenizer in the middle of the run. Diagnostics are
 * gathered by the test application, so most tests check three things: the log, the error text and
 * the result of Start(). Included texts and event results have to be set on the recorder before
 * Start(), because the whole parse happens inside that call.
 */
#include "compiler/parser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "compiler/test_application.h"
#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"

namespace {

// Logs every event; a tag whose name is in `includes` opens that text as an
// included file at its end.
class RecordingParser : public Parser {
 public:
  RecordingParser(Tokenizer* t, CompilerApplication* app, ParserStartState start = PARSER_START_SOURCE)
      : Parser(t, app, start) {}

  // Events joined by '|' with no escaping, so a source that itself contains '|' would make the
  // expected string ambiguous.
  std::string log;
  // The included tokenizer is built on a pointer into the mapped string, so an entry must not be
  // changed while it is being read. Adding other names is harmless, since a std::map does not move
  // its elements.
  std::map<std::string, std::string> files;  // include name -> text
  // Overwritten by each attribute value, so the last value before the tag ends picks the file.
  std::string include_name;
  std::string remove_on_include;  // a file that disappears while it is suspended
  // A ParserStatus: 1 makes the parser call Reset_Output after each value, 2 would stop the parse.
  int value_result = 0;  // what Attribute_Value returns
  int tag_result = 0;    // what Start_Of_Tag returns

  void Add(std::string const& event) {
    if (!log.empty()) log += '|';
    log += event;
  }
  // Copies by length rather than up to a terminator, so NUL bytes inside an event survive into the
  // log. A null pointer gives an empty string.
  static std::string Text(char const* t, int n) { return t ? std::string(t, n) : std::string(); }

  // Also called when an includer is resumed, so its name shows up a second time in the log. A
  // tokenizer without a name logs a bare "file:".
  int Start_Of_File() override {
    Add("file:" + Text(tokenizer()->name.buffer, tokenizer()->name.length));
    return 0;
  }
  // Hands the status back unchanged. A file that ends with errors therefore logs "eof:1" followed
  // by "reset", because the returned 1 asks for another reset.
  int End_Of_File(ParserStatus status) override {
    Add("eof:" + std::to_string(status));
    return status;
  }
  int Unknown(char const* t, int n) override {
    Add("html:" + Text(t, n));
    return 0;
  }
  int Unknown_Compress(char const* t, int n) override {
    Add("text:" + Text(t, n));
    return 0;
  }
  // Logged as id, "/" for a closing tag, required, optional, and the name if there is one:
  // "tag:22:1:2:ztdo" opens a tag, "tag:0/:1:0" closes one and has no name.
  int Start_Of_Tag(int id, int closing, int required, int optional, char const* name) override {
    Add("tag:" + std::to_string(id) + (closing ? "/" : "") + ":" + std::to_string(required) + ":" +
        std::to_string(optional) + (name ? ":" + std::string(name) : ""));
    // A closing tag stores -1, so its ">" can never open an include.
    current_id_ = closing ? -1 : id;
    return tag_result;
  }
  int Attribute_Name(char const* t, int n) override {
    Add("name:" + Text(t, n));
    return 0;
  }
  int Attribute_Value(char const* t, int n) override {
    Add("value:" + Text(t, n));
    include_name = Text(t, n);
    return value_result;
  }
  int End_Of_Tag(int empty) override {
    Add("end:" + std::to_string(empty));
    // Like the generator, a tag acts on the first of its End_Of_Tag calls.
    if (current_id_ == 54) {
      current_id_ = -1;
      // A name that was not registered is inserted with empty text, so it reads as an empty file
      // instead of failing.
      std::string const& text = files[include_name];
      Tokenizer* included = new Tokenizer(text.data(), static_cast<int>(text.size()), 0);
      included->name.assign(include_name.c_str(), -1);
      // Must come before Set_Tokenizer, because until then tokenizer() is still the includer that
      // has to be suspended.
      tokenizer()->File_Deactivate();
      // Deleting the file only after it was deactivated means the includer has to be reopened by
      // name later, which then fails.
      if (!remove_on_include.empty()) unlink(remove_on_include.c_str());
      // Set_Tokenizer returns the includer, and pushing it gives the parser the file to go back to
      // and the chain to print in diagnostics.
      include_stack().Push(Set_Tokenizer(included));
      // Called after the switch so that the logged name is that of the included file.
      return Start_Of_File();
    }
    return 0;
  }
  int Start_Of_Expression() override {
    Add("sexpr");
    return 0;
  }
  int End_Of_Expression() override {
    Add("eexpr");
    return 0;
  }
  int Reset_Expression() override {
    Add("rexpr");
    return 0;
  }
  int Output_Comment(char const* t, int n) override {
    Add("comment:" + Text(t, n));
    return 0;
  }
  int Output_Assembly(char const* t, int n) override {
    Add("asm:" + Text(t, n));
    return 0;
  }
  int Reset_Output() override {
    Add("reset");
    return 0;
  }

 private:
  // Id of the open tag, or -1 for none; 0 would not do as the empty value, since it is the id of
  // ZtIF.
  int current_id_ = -1;
};

// Holds copies, because the parser and the application are gone once Parse returns.
struct Parsed {
  std::string log;
  std::string errors;
  int result;
};

// The default flags of 3 are the parser's own default: HTML and text are both output, without
// compression. The source is passed with its size, so NUL bytes in it reach the tokenizer.
Parsed Parse(std::string const& text, int flags = 3, char const* suppress = nullptr) {
  TestApplication app;
  if (suppress) app.CommandLine_Warning_Flags(suppress, WARNING_SUPPRESSED, true);
  Tokenizer* t = new Tokenizer(text.data(), static_cast<int>(text.size()), 0);
  t->name.assign("page.zt", -1);
  RecordingParser p(t, &app);
  p.Set_Output_Flags(flags);
  int result = p.Start();
  return {p.log, app.errors, result};
}

// These sources produce at most warnings, so the result stays 0 even where a CW_ message is
// expected.
TEST(Parser, EventsOfSmallSources) {
  struct Case {
    char const* source;
    char const* events;
    char const* errors;
  } const cases[] = {
      {"", "file:page.zt|eof:0", ""},
      {"plain text", "file:page.zt|text:plain text|eof:0", ""},
      {"a<b>c", "file:page.zt|text:a|html:<b>|text:c|eof:0", ""},
      {"a < b", "file:page.zt|text:a |text:< b|eof:0", ""},
      {"x<ZtIF expr=\"l.a\">y</ZtIF>z",
       "file:page.zt|text:x|tag:0:1:0:ztif|name:expr|value:l.a|end:0|text:y|tag:0/:1:0|end:0|text:z|eof:0", ""},
      {"<ZtELSE/>", "file:page.zt|tag:1:0:0:ztelse|end:1|end:0|eof:0", ""},
      {"<ZtIF a = 1.5 b=-2>", "file:page.zt|tag:0:1:0:ztif|name:a|value:1.5|name:b|value:-2|end:0|eof:0", ""},
      {"<ZtIF a='x\\'y'>", "file:page.zt|tag:0:1:0:ztif|name:a|value:x\\'y|end:0|eof:0", ""},
      {"<ZtIF a=\"\">", "file:page.zt|tag:0:1:0:ztif|name:a|value:|end:0|eof:0", ""},
      {"<ZtIF a b>", "file:page.zt|tag:0:1:0:ztif|name:a|name:b|end:0|eof:0", ""},
      {"<ZtIF a=\"{}\">", "file:page.zt|tag:0:1:0:ztif|name:a|sexpr|eexpr|end:0|eof:0", ""},
      {"<a b=\"{}\">", "file:page.zt|html:<a b=\"|sexpr|eexpr|html:\">|eof:0", ""},
      // An escaped quote inside the first word does not end the value.
      {"<ZtDO FILE=\"a\\\"b\" c>", "file:page.zt|tag:22:1:2:ztdo|name:FILE|value:a\\\"b|name:c|end:0|eof:0", ""},
      {"<ZtDO FILE=\"\\\"b\">", "file:page.zt|tag:22:1:2:ztdo|name:FILE|value:\\\"b|end:0|eof:0", ""},
      {"<a href=\"x\\\"y\" b=c>", "file:page.zt|html:<a href=\"x\\\"y\" b=c>|eof:0", ""},
      {"<!-- x -->y", "file:page.zt|html:<!--|html: x -->|text:y|eof:0", ""},
      {"<!DOCTYPE html>a", "file:page.zt|html:<!DOCTYPE|html: html>|text:a|eof:0", ""},
      {"<ZtCOMMENT>hi</ztcomment>z", "file:page.zt|comment:hi|text:z|eof:0", ""},
      {"<ztassembly>\n\tnop\n</ZtASSEMBLY>", "file:page.zt|asm:\n\tnop\n|eof:0", ""},
      {"<ZtFOO x>", "file:page.zt|html:<ZtFOO x>|eof:0",
       "page.zt:1: CW_8: Tag name 'ZtFOO' may be a misspelled or obsolete Oxel Script tag\n"},
      {"<ztt:x>", "file:page.zt|html:<ztt:x>|eof:0", ""},
      {"<Zt>", "file:page.zt|html:<Zt>|eof:0",
       "page.zt:1: CW_8: Tag name 'Zt' may be a misspelled or obsolete Oxel Script tag\n"},
      {"<ZtCOMMENT>a<ZtComment>b</ZtCOMMENT>", "file:page.zt|comment:a<ZtComment>b|eof:0",
       "page.zt:1: CW_15: Found nested <ZtCOMMENT> tags\n"},
      // An HTML tag cut off by the end of the input stays page text.
      {"<a b", "file:page.zt|html:<a b|eof:0", ""},
      {"<a b=x", "file:page.zt|html:<a b=x|eof:0", ""},
  };
  for (Case const& c : cases) {
    Parsed r = Parse(c.source);
    EXPECT_EQ(c.events, r.log) << c.source;
    EXPECT_EQ(c.errors, r.errors) << c.source;
    EXPECT_EQ(0, r.result) << c.source;
  }
  // A NUL byte is an error, reported once; parsing goes on past it, so that
  // the rest of the file is checked too.
  const std::string nul = "page.zt:1: CE_241: Found a NUL byte: source files are text without NUL bytes\n";
  // The length 9 counts the literal's own terminator, so this input has two NUL bytes, one after
  // "b" and one at the end, yet only one error. The first "reset" comes from that error, the last
  // from the end of the file.
  Parsed r = Parse(std::string("<a b\0c>x", 9));
  EXPECT_EQ(std::string("file:page.zt|reset|html:<a b\0c>|text:x|eof:1|reset", 50), r.log);
  EXPECT_EQ(nul, r.errors);
  EXPECT_EQ(std::string("file:page.zt|reset|html:<a b=1\0c>|text:x|eof:1|reset", 52),
            Parse(std::string("<a b=1\0c>x", 11)).log);
  // HTML comments and declarations are read past at once, NUL bytes and all.
  for (std::string source : {std::string("<!-- a\0b -->x", 14), std::string("<!DOCTYPE h\0tml>x", 18)}) {
    r = Parse(source);
    EXPECT_EQ(nul, r.errors) << r.log;
    EXPECT_EQ(1, r.result) << r.log;
  }
  // In page text a NUL splits the text and is dropped, giving "a" and "b" as separate events,
  // whereas inside an HTML tag it stays in the event. The second NUL causes no further reset.
  r = Parse(std::string("a\0b\0</ZtX>", 11));
  EXPECT_EQ("file:page.zt|text:a|reset|text:b|html:</ZtX>|eof:1|reset", r.log);
  EXPECT_EQ(nul + "page.zt:1: CW_8: Tag name 'ZtX' may be a misspelled or obsolete Oxel Script tag\n", r.errors);
}

// Most of these errors send the parser back to page text: in "<ZtIF a=b>x" the rest, ">x", is
// logged as text. The bad number "-x" is different, as the tag stays open and still gets its end
// event. Each case logs "reset" twice, once for the error and once for the end of the file.
TEST(Parser, SyntaxErrorsAreReportedAndParsingGoesOn) {
  struct Case {
    char const* source;
    char const* events;
    char const* errors;
  } const cases[] = {
      {"<ZtIF a=b>x", "file:page.zt|tag:0:1:0:ztif|name:a|reset|text:>x|eof:1|reset",
       "page.zt:1: CE_105: Found 'b' when looking for value\n"},
      {"</ZtIF >", "file:page.zt|tag:0/:1:0|reset|text:>|eof:1|reset",
       "page.zt:1: CE_110: Found ' ' when looking for close tag '>' symbol\n"},
      {"<ZtIF a=-x>", "file:page.zt|tag:0:1:0:ztif|name:a|reset|end:0|eof:1|reset",
       "page.zt:1: CE_182: \"-x\" is not a valid unquoted numeric constant\n"},
      {"<ZtIF a+>", "file:page.zt|tag:0:1:0:ztif|name:a|reset|text:>|eof:1|reset",
       "page.zt:1: CE_104: Found '+' when looking for equal sign\n"},
      {"<ZtIF (>", "file:page.zt|tag:0:1:0:ztif|reset|text:>|eof:1|reset",
       "page.zt:1: CE_102: Found '(' when looking for attribute name\n"},
      {"<a href=/x>", "file:page.zt|reset|html:<a href=/x>|eof:1|reset",
       "page.zt:1: CE_103: Found operator / when looking for attribute value\n"},
      {"</=", "file:page.zt|reset|text:</|eof:1|reset", "page.zt:1: CE_109: Found '=' when looking for close tag identifier\n"},
  };
  for (Case const& c : cases) {
    Parsed r = Parse(c.source);
    EXPECT_EQ(c.events, r.log) << c.source;
    EXPECT_EQ(c.errors, r.errors) << c.source;
    EXPECT_EQ(1, r.result) << c.source;
  }
}

TEST(Parser, UnterminatedConstructsStopAtTheLineWhereTheyOpened) {
  struct Case {
    char const* source;
    char const* events;
    char const* errors;
  } const cases[] = {
      {"\n<ZtCOMMENT>\nabc\n", "file:page.zt|text:\n",
       "page.zt:2: CE_101: Found end of file when looking for </ZtCOMMENT>\n"},
      {"<ZtASSEMBLY>\n", "file:page.zt", "page.zt:1: CE_101: Found end of file when looking for </ZtASSEMBLY>\n"},
      {"<ZtIF a=\"x\n\n", "file:page.zt|tag:0:1:0:ztif|name:a",
       "page.zt:1: CE_106: Found end of file when looking for close quote\n"},
      {"<ZtIF a=\"x\\", "file:page.zt|tag:0:1:0:ztif|name:a",
       "page.zt:1: CE_106: Found end of file when looking for close quote\n"},
      {"a\n<!-- x\n", "file:page.zt|text:a\n|html:<!--", "page.zt:2: CE_111: Found end of file while looking for -->\n"},
      {"<!x", "file:page.zt|html:<!x", "page.zt:1: CE_111: Found end of file while looking for >\n"},
      {"<ZtIF a=\"{\n", "file:page.zt|tag:0:1:0:ztif|name:a|sexpr",
       "page.zt:2: CE_107: Found end of file when looking for end of expression\n"},
      {"<ZtIF a=\"{}", "file:page.zt|tag:0:1:0:ztif|name:a|sexpr",
       "page.zt:1: CE_106: Found end of file while looking for close quote\n"},
  };
  for (Case const& c : cases) {
    Parsed r = Parse(c.source);
    EXPECT_EQ(c.events, r.log) << c.source;
    EXPECT_EQ(c.errors, r.errors) << c.source;
    EXPECT_EQ(1, r.result) << c.source;
  }
}

// With flags 0, blank text is dropped silently, while "x" and "<b>" each draw their own warning.
// Flags 7 add compression: a run of spaces becomes one space and a run containing a newline
// becomes one newline, so "a   b\n\n c" turns into "a b\nc".
TEST(Parser, OutputFlagsGateAndCompressPageText) {
  Parsed r = Parse("  \n\t ", 0);
  EXPECT_EQ("file:page.zt|eof:0", r.log);
  EXPECT_EQ("", r.errors);

  r = Parse("x<b>", 0);
  EXPECT_EQ("file:page.zt|eof:0", r.log);
  EXPECT_EQ("page.zt:1: CW_17: Text will not be output\npage.zt:1: CW_17: HTML will not be output\n", r.errors);

  r = Parse("a   b\n\n c<i>  x  </i>", 7);
  EXPECT_EQ("file:page.zt|text:a b\nc|html:<i>|text: x |html:</i>|eof:0", r.log);
}

TEST(Parser, IncludedFilesAreReadInPlaceWithTheirChainInDiagnostics) {
  TestApplication app;
  std::string outer = "a\n<ZtINCLUDE FILE=\"mid.zt\">b";
  Tokenizer* t = new Tokenizer(outer.data(), static_cast<int>(outer.size()), 0);
  t->name.assign("outer.zt", -1);
  RecordingParser p(t, &app);
  p.files["mid.zt"] = "m<ZtINCLUDE FILE=\"in.zt\">";
  p.files["in.zt"] = "\n<ZtX>";
  EXPECT_EQ(0, p.Start());
  // When in.zt ends, "file:mid.zt" appears again and is followed directly by "eof:0", as nothing
  // is left after its include tag. Only then does outer.zt go on with "b".
  EXPECT_EQ(
      "file:outer.zt|text:a\n|tag:54:1:0:ztinclude|name:FILE|value:mid.zt|end:0|file:mid.zt|text:m|"
      "tag:54:1:0:ztinclude|name:FILE|value:in.zt|end:0|file:in.zt|text:\n|html:<ZtX>|eof:0|file:mid.zt|eof:0|"
      "file:outer.zt|text:b|eof:0",
      p.log);
  EXPECT_EQ(
      "In file included from mid.zt at line 1\n"
      "In file included from outer.zt at line 2\n"
      "in.zt:2: CW_8: Tag name 'ZtX' may be a misspelled or obsolete Oxel Script tag\n",
      app.errors);
}

TEST(Parser, SelfClosingIncludeGoesOnAfterTheWholeTag) {
  TestApplication app;
  std::string outer = "a<ZtINCLUDE FILE=\"in.zt\"/>b<br/>";
  Tokenizer* t = new Tokenizer(outer.data(), static_cast<int>(outer.size()), 0);
  t->name.assign("outer.zt", -1);
  RecordingParser p(t, &app);
  p.files["in.zt"] = "inside";
  EXPECT_EQ(0, p.Start());
  // A "/>" gives two end events, 1 and then 0. The include opens on the first, so "file:in.zt"
  // lies between them, and the text of in.zt is read only after the second. The "end:1" before
  // "<br/>" shows that HTML tags raise this event too.
  EXPECT_EQ(
      "file:outer.zt|text:a|tag:54:1:0:ztinclude|name:FILE|value:in.zt|end:1|file:in.zt|end:0|text:inside|eof:0|"
      "file:outer.zt|text:b|end:1|html:<br/>|eof:0",
      p.log);
  EXPECT_EQ("", app.errors);
}

TEST(Parser, IncluderThatCannotBeReopenedIsReportedAndEnds) {
  ScratchDirectory dir;
  UNIXFileManager files(nullptr);
  std::string outer = dir / "outer.zt";
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before the tokenizer opens it.
  std::ofstream(outer) << "a\n<ZtINCLUDE FILE=\"in.zt\">b";
  TestApplication app;
  Tokenizer* t = new Tokenizer(&files);
  ASSERT_TRUE(t->Open(String(outer.c_str(), -1)));
  RecordingParser p(t, &app);
  p.files["in.zt"] = "x";
  p.remove_on_include = outer;
  EXPECT_EQ(1, p.Start());
  // in.zt ends normally with "eof:0". The failed reopening then gives a reset and "eof:1" for the
  // includer, whose remaining "b" is never read and whose name is not logged again.
  EXPECT_EQ("file:" + outer + "|text:a\n|tag:54:1:0:ztinclude|name:FILE|value:in.zt|end:0|file:in.zt|text:x|eof:0|reset|eof:1|reset",
            p.log);
  EXPECT_EQ(outer + ":2: CE_186: Unable to reopen file '" + outer + "': No such file or directory\n", app.errors);
}

// The chain is printed ahead of a diagnostic, so a suppressed warning inside an include must hold
// back the chain lines as well.
TEST(Parser, SuppressedWarningPrintsNoChain) {
  TestApplication app;
  app.CommandLine_Warning_Flags("8", WARNING_SUPPRESSED, true);
  std::string outer = "<ZtINCLUDE FILE=\"in.zt\">";
  Tokenizer* t = new Tokenizer(outer.data(), static_cast<int>(outer.size()), 0);
  t->name.assign("outer.zt", -1);
  RecordingParser p(t, &app);
  p.files["in.zt"] = "<ZtX>";
  EXPECT_EQ(0, p.Start());
  EXPECT_EQ("", app.errors);
}

// An event result of 1 resets the output without raising the error count, so Start() still returns
// 0. A result of 2 ends the parse at once, without even an "eof" event, and also returns 0.
TEST(Parser, EventResultsResetTheOutputOrStop) {
  TestApplication app;
  std::string text = "<ZtIF a=\"1\" b=2>x<ZtELSE>y";
  RecordingParser errors(new Tokenizer(text.data(), static_cast<int>(text.size()), 0), &app);
  errors.value_result = 1;
  EXPECT_EQ(0, errors.Start());  // the generator counted nothing itself
  EXPECT_EQ(
      "file:|tag:0:1:0:ztif|name:a|value:1|reset|name:b|value:2|reset|end:0|text:x|tag:1:0:0:ztelse|end:0|text:y|eof:0",
      errors.log);

  RecordingParser stop(new Tokenizer(text.data(), static_cast<int>(text.size()), 0), &app);
  stop.tag_result = 2;
  EXPECT_EQ(0, stop.Start());
  EXPECT_EQ("file:|tag:0:1:0:ztif", stop.log);
}

// With wrap 1 the text needs no braces and its end closes the expression; with wrap 0 it must
// bring both. An empty or unclosed expression ends in Reset_Expression, with no diagnostic and a
// result of 0. Operands and operators leave no trace, since the recorder does not override their
// events.
TEST(Parser, ExpressionStringsEndAtTheirBraceOrTheirText) {
  struct Case {
    char const* text;
    int wrap;
    char const* events;
  } const cases[] = {
      {"l.a + 1", 1, "file:|sexpr|eexpr"},
      {"", 1, "file:|sexpr|rexpr"},
      {"{l.a", 0, "file:|sexpr|rexpr"},
      {"{l.a} ignored", 0, "file:|sexpr|eexpr"},
  };
  for (Case const& c : cases) {
    TestApplication app;
    RecordingParser p(new Tokenizer(c.text, -1, c.wrap), &app, PARSER_START_EXPRESSION);
    EXPECT_EQ(0, p.Start()) << c.text;
    EXPECT_EQ(c.events, p.log) << c.text;
    EXPECT_EQ("", app.errors) << c.text;
  }
}

// The same warning leaves the result at 0 by default; raised to WARNING_ABORT, it counts as an
// error and Start() returns 1.
TEST(Parser, AbortingWarningCountsAsError) {
  TestApplication app;
  app.CommandLine_Warning_Flags("8", WARNING_ABORT, true);
  std::string text = "<ZtX>";
  RecordingParser p(new Tokenizer(text.data(), 5, 0), &app);
  EXPECT_EQ(1, p.Start());
  EXPECT_EQ(1, p.error_count());
}

}  // namespace
