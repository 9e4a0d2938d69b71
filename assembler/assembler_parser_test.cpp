/*
 * Runs the assembler from source text to written file and compares the diagnostics, tables,
 * emitted bytes and file contents with expected values. A small helper struct runs the two steps
 * in the order they need, Start and then Resolve, and keeps the application object whose collected
 * error text the tests read. After that the tests look into the parser's tables, and call Write
 * only once both steps have given 0. The tests that write use a scratch directory, and one reads
 * each table back in file order and compares it with the parser that wrote it.
 */
#include "assembler/assembler_parser.h"

#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assembler/localized_index.h"
#include "assembler/quiet_assembler_application.h"
#include "assembler/unix_assembler_application.h"
#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"
#include "program/section_test_support.h"
#include "program/tagged_file.h"

namespace {

using QuietApplication = QuietAssemblerApplication;

// One source text taken through both steps. The parser is handed pointers to application and text,
// so both are declared before it and are destroyed after it, and the object has to stay where it
// was built.
struct Assembled {
  QuietApplication application;
  std::string text;
  std::unique_ptr<AssemblerParser> parser;
  int result = 0;

  explicit Assembled(std::string const& input) : text(input) {
    parser = std::make_unique<AssemblerParser>(&application, text.data(), static_cast<long>(text.size()), "t.zta");
    result = parser->Start();
    // Resolve runs only after a clean Start, so result holds the code of the first step that
    // failed, or 0.
    if (result == 0) result = parser->Resolve();
  }
  std::string Code(int segment) {
    Segment* s = parser->segments().segment(segment);
    return s ? std::string(s->data(), s->used()) : "<none>";
  }
};

// An operation code as it stands in the code: two bytes, where LE without a width gives the four
// bytes of an operand.
std::string W(unsigned int word) { return LE(word, 2); }

TEST(AssemblerParserTest, Diagnostics) {
  struct Case {
    std::string input;
    // The whole collected output, line end included, so a second diagnostic after the first would
    // also fail the case.
    std::string error;
  } cases[] = {
      {".function e external\nnoop\n",
       "t.zta:2: AE_301: Only parameter directives are valid inside an external function declaration\n"},
      {"pushc nope\n", "t.zta:1: AE_302: String constant identifier nope not found\n"},
      {".string c \"x\"\npushs c\n", "t.zta:2: AE_303: System variable identifier c not found\n"},
      {".system s \"x\"\npushg s\n", "t.zta:2: AE_304: Global variable identifier s not found\n"},
      {".function e external\n.function f\n",
       "t.zta:2: AE_306: Only parameter directives are valid inside an external function declaration\n"},
      {".function f\n.function g\n", "t.zta:2: AE_307: Nested internal function declarations are not allowed\n"},
      {".function foo\n.endfunction\n.function Foo external\n", "t.zta:3: AE_308: Duplicate function: Foo\n"},
      {"noop\n.endfunction\n", "t.zta:2: AE_309: Found .endfunction without matching .function\n"},
      {".parameter p \"x\"\n",
       "t.zta:1: AE_310: Parameter directive must be between .function and .endfunction directives\n"},
      {".function f\n.endfunction\n.parameter p \"x\"\n",
       "t.zta:3: AE_310: Parameter directive must be between .function and .endfunction directives\n"},
      {".string s \"a\"\n.string s \"b\"\n", "t.zta:2: AE_311: Duplicate string identifier \"s\"\n"},
      {".version 1.13\n.version 1.14\n", "t.zta:2: AE_312: Unsupported file version 1.14\n"},
      {".version 2\n", "t.zta:1: AE_312: Unsupported file version 2\n"},
      {".function f\nnoop\n", "t.zta:3: AE_313: Found end of file inside a .function declaration\n"},
      {"call nothing\nnoop\n", "t.zta:3: AE_313: Unable to resolve function \"nothing\"\n"},
      {".function foo\n.endfunction\ncall Foo", "t.zta:3: AE_313: Unable to resolve function \"Foo\"\n"},
      {"\n? x\n", "t.zta:2: AE_314: Unrecognized directive or punctuation mark: ? x\n"},
      {"retn\nfoo 1\n", "t.zta:2: AE_315: unrecognized operation code: foo\n"},
      {"a:\nnoop\na: noop\n", "t.zta:3: AE_316: Duplicate label: a\n"},
      {".function f\n.parameter p \"x\"\n.parameter p \"y\"\n",
       "t.zta:3: AE_329: Duplicate parameter identifier: p\n"},
      {".global a \"X\"\n.global b \"x\"\n", "t.zta:2: AE_330: Duplicate variable x\n"},
      {".function f\n.parameter p \"x\"\n.local l \"X\"\n", "t.zta:3: AE_330: Duplicate variable X\n"},
      {".global a \"x\"\n.local a \"y\"\n", "t.zta:2: AE_331: Duplicate variable identifier a\n"},
      {".global g \"x\"\n.function f\npushl g\n", "t.zta:3: AE_332: Reference to local g not resolvable\n"},
      {"jmp nowhere\n", "t.zta:2: AE_333: Label nowhere not defined\n"},
      {".function f\njmp x\n\n.endfunction\n", "t.zta:4: AE_333: Label x not defined\n"},
      {".function f\nx:\n.endfunction\n.function g\njmp x\n.endfunction\n", "t.zta:6: AE_333: Label x not defined\n"},
      // A .parameter without a type word is declared on its own line.
      {".function f\n.parameter p \"x\"\n.parameter p \"y\"\nnoop\n",
       "t.zta:3: AE_329: Duplicate parameter identifier: p\n"},
  };
  for (Case const& c : cases) {
    Assembled a(c.input);
    // EXPECT and not ASSERT, so one failing case does not hide those after it; the input is
    // printed to tell them apart.
    EXPECT_EQ(a.result, 1) << c.input;
    EXPECT_EQ(a.application.errors, c.error) << c.input;
  }
}

TEST(AssemblerParserTest, SymbolsAndNumbers) {
  Assembled a(
      ".global g_0 \"a\"\n"
      ".global g_1 \"\"\n"
      ".global g_2 \"\"\n"     // empty names may repeat
      ".local g_3 \"b\"\n"     // outside a function: a global
      ".system s_0 \"a\"\n"    // its own table: no clash with the global a
      ".string g_0 \"text\"\n" // its own name space
      "pushg g_3 pushl g_3 pushs s_0 pushc g_0 pushi -5 pushi 0x1f pushi 4294967297 pushi junk\n");
  ASSERT_EQ(a.result, 0) << a.application.errors;
  // The three .global lines and the .local outside a function, which therefore has index 3.
  EXPECT_EQ(a.parser->globals().Entries(), 4);
  EXPECT_EQ(a.parser->systems().Entries(), 1);
  // Six texts went into the pool, numbered 0 to 5. Equal texts keep separate entries, or the last
  // one would have a lower number.
  int length = 0;
  char const* text = a.parser->pool().Entry(5, &length);  // a b "" "" a text: the string is entry 5
  EXPECT_EQ(std::string(text, length), "text");
  // Outside a function pushl finds the global too and gives the same index 3 as pushg. Numbers are
  // cut to 32 bits: 4294967297 is 2^32 + 1 and leaves 1. A word that is not a number, junk,
  // becomes 0 without a diagnostic.
  EXPECT_EQ(a.Code(0), W(OP_pushg) + LE(3) + W(OP_pushl) + LE(3) + W(OP_pushs) + LE(0) + W(OP_pushc) + LE(5) +
                           W(OP_pushi) + LE(-5) + W(OP_pushi) + LE(31) + W(OP_pushi) + LE(1) + W(OP_pushi) + LE(0));
}

TEST(AssemblerParserTest, FunctionsLabelsAndCalls) {
  Assembled a(
      "call late\n"                          // forward call, top level
      ".function early\n"
      ".parameter p_0 \"x\"\n"
      ".parameter p_1 \"X\" reference\n"     // parameter names are never checked
      ".local l_0 \"tmp\"\n"
      "back: noop noop noop noop noop\n"    // 10 bytes before the jump
      "jmp back\n"                           // -16
      "jmp next\n"                           // 0
      "next: pushl p_1 popl l_0\n"
      ".function ext external\n"             // nested external declaration
      ".parameter a \"a\" reference\n"
      ".endfunction\n"
      "call ext\n"
      ".endfunction\n"
      ".function late private\n"
      "httpn done, 7\n"                      // label measured from the end of 10 bytes
      "done: call early\n"
      "httpn done, 8\n"                      // back, also from the end of the instruction
      ".endfunction\n");
  ASSERT_EQ(a.result, 0) << a.application.errors;
  FunctionManager& functions = a.parser->functions();
  // Checked with ASSERT, as the pointers fetched next are used without a null test.
  ASSERT_EQ(functions.Entries(), 3);
  Function* early = functions.Function_Get("early", -1);
  Function* ext = functions.Function_Get("ext", -1);
  Function* late = functions.Function_Get("late", -1);
  // Indexes follow the order of declaration: early is 0 although late was called first.
  EXPECT_EQ(early->index(), 0);
  // Segment 0 holds the top level code, so the first function with a body gets segment 1.
  EXPECT_EQ(early->segment(), 1);
  EXPECT_EQ(early->parameters().Entries(), 2);
  // Parameters count as locals and come first: p_0 is 0, p_1 is 1 and l_0 is 2, the numbers pushl
  // and popl carry below.
  EXPECT_EQ(early->locals().Entries(), 3);
  EXPECT_EQ(ext->index(), 1);
  // The flag values are those of the qualifier words: 0x01 for external here, 0x20 for private
  // further down.
  EXPECT_EQ(ext->flags(), 0x01);
  // An external function has no code, so it takes an index but no segment; that is why late has
  // index 2 and also segment 2.
  EXPECT_EQ(ext->segment(), -1);
  EXPECT_EQ(ext->parameters().Entries(), 1);
  EXPECT_EQ(ext->parameters().First()->by_reference(), 1);
  EXPECT_EQ(late->index(), 2);
  EXPECT_EQ(late->segment(), 2);
  EXPECT_EQ(late->flags(), 0x20);

  // The forward call carries the function's index, filled in although late was declared after it.
  EXPECT_EQ(a.Code(0), W(OP_call) + LE(2));
  std::string noops = W(OP_noop) + W(OP_noop) + W(OP_noop) + W(OP_noop) + W(OP_noop);
  // Offsets count from the end of the jump. Five noops take 10 bytes and a jmp 2 + 4 = 6, so the
  // first ends at 16 and reaches back at 0 with -16; the second ends at 22, where next stands,
  // which gives 0. The closing retn comes from .endfunction, as the source has none.
  EXPECT_EQ(a.Code(1), noops + W(OP_jmp) + LE(-16) + W(OP_jmp) + LE(0) + W(OP_pushl) + LE(1) + W(OP_popl) + LE(2) +
                           W(OP_call) + LE(1) + W(OP_retn));
  // An httpn takes 2 + 4 + 4 = 10 bytes. The first ends at 10, where done stands, hence 0. The
  // call ends at 16 and the second httpn at 26, so its offset is 10 - 26 = -16, measured past its
  // second operand as well.
  EXPECT_EQ(a.Code(2), W(OP_httpn) + LE(0) + LE(7) + W(OP_call) + LE(0) + W(OP_httpn) + LE(-16) + LE(8) + W(OP_retn));
}

TEST(AssemblerParserTest, VersionAndLogging) {
  Assembled a(".version 1.8\n.version 1.5\n.version 1.2.3\n.version -1\n.version junk\n.disable_logging\n");
  ASSERT_EQ(a.result, 0) << a.application.errors;
  // The major number is in the upper 16 bits and the minor in the lower, so 1.8 is 0x10008. The
  // lower 1.5 does not take it back, and 1.2.3, -1 and junk are passed over without an error.
  EXPECT_EQ(a.parser->version(), 0x10008);
  EXPECT_EQ(a.parser->pool().flags(), 1);
  Assembled b(".version 1.12\n.version 1.9\n");
  // Minor numbers compare as numbers and not as text: 12 is above 9 and is kept as 0x0C.
  EXPECT_EQ(b.parser->version(), 0x1000C);
  Assembled c("noop\n");
  // Without a .version line the version is 1.1.
  EXPECT_EQ(c.parser->version(), 0x10001);
  EXPECT_EQ(c.parser->pool().flags(), 0);
}

// The pieces of a localized text in chain order, tokens in braces.
std::string Pieces(Assembled& a, int head) {
  std::string out;
  // A chain ends at -1. The limit of 100 steps ends the loop even if faulty links form a circle.
  for (int n = head, steps = 0; n != -1 && steps < 100; ++steps) {
    LocalizedPiece const* piece = a.parser->pieces().Entry(n);
    if (piece == nullptr) return out + "<bad link>";
    int length = 0;
    char const* text = a.parser->pool().Entry(piece->string, &length);
    out += piece->type == LOCALIZED_TOKEN ? "{" + std::string(text, length) + "}" : "[" + std::string(text, length) + "]";
    n = piece->next;
  }
  return out;
}

// Percent signs pair up from the end of the text. In "a%b%c%d" the last two enclose the token c,
// and the first, left without a partner, stays with the text before it.
TEST(AssemblerParserTest, LocalizedTexts) {
  struct Case {
    std::string text;
    std::string pieces;
  } cases[] = {
      {"Hello %name%!", "[Hello ]{name}[!]"},
      {"abc%%", "[abc%]"},
      {"a%%b", "[a%][b]"},
      {"%x%%y%", "{x}{y}"},
      {"100%% %what%", "[100%][ ]{what}"},
      {"50% off", "[50%][ off]"},          // an unpaired '%' stays text
      {"a%b%c%d", "[a%][b]{c}[d]"},
      {"", ""},
  };
  for (Case const& c : cases) {
    Assembled a(".localized \"en\" \"k\" \"" + c.text + "\"\n");
    ASSERT_EQ(a.result, 0) << a.application.errors;
    Dictionary& pool = a.parser->pool();
    // The entry is looked up in capitals although the source has lower case, so language and key
    // match regardless of case.
    LocalizedIndexEntry const* entry = a.parser->languages().Get_Entry(pool.Entry_Add("EN", 2), pool.Entry_Add("K", 1));
    ASSERT_NE(entry, nullptr) << c.text;
    EXPECT_EQ(Pieces(a, entry->value), c.pieces) << c.text;
    if (c.text.empty()) {
      // An empty text has no pieces; its entry exists, with the end mark as its head.
      EXPECT_EQ(entry->value, -1);
    }
  }
  // Pieces are made from the end: numbers run backwards, the chain forwards.
  Assembled a(".localized \"en\" \"k\" \"Hi %n%!\"\n");
  // "!" is piece 0, the token n is 1 and "Hi " is 2, so following the links from 2 to 1 to 0 gives
  // the text in reading order.
  EXPECT_EQ(a.parser->pieces().Entries(), 3);
  EXPECT_EQ(a.parser->pieces().Entry(2)->next, 1);
  EXPECT_EQ(a.parser->pieces().Entry(1)->next, 0);
}

TEST(AssemblerParserTest, WritesNothingOnFailureAndKeepsAnEarlierFile) {
  ScratchDirectory dir;
  std::string out = dir / "out.ztc";
  { std::ofstream(out) << "earlier"; }
  // Built by hand and not with Assembled, since the collected errors are cleared between the three
  // writes of one parser.
  QuietApplication application;
  std::string text = "noop\n";
  AssemblerParser parser(&application, text.data(), static_cast<long>(text.size()), "t.zta");
  ASSERT_EQ(parser.Start(), 0);
  ASSERT_EQ(parser.Resolve(), 0);
  // A directory that does not exist: nothing can be created.
  EXPECT_EQ(parser.Write((dir / "missing/out.ztc").c_str(), nullptr), 1);
  // The message names the path asked for, not that of a temporary file.
  EXPECT_EQ(application.errors, "ztasm: Unable to create '" + dir.path() + "/missing/out.ztc': No such file or directory\n");
  // A device that takes nothing: written in place, whole at the end, and
  // the failure reported.
  application.errors.clear();
  // On Linux this device can be opened but refuses each write with "No space left on device",
  // which reaches the failure after a successful open.
  EXPECT_EQ(parser.Write("/dev/full", nullptr), 1);
  EXPECT_EQ(application.errors, "ztasm: Unable to write '/dev/full': No space left on device\n");
  // Success replaces the earlier file and leaves no temporary file behind.
  application.errors.clear();
  EXPECT_EQ(parser.Write(out.c_str(), nullptr), 0);
  EXPECT_EQ(application.errors, "");
  std::ifstream in(out, std::ios::binary);
  std::string head(4, '\0');
  in.read(&head[0], 4);
  // The file now starts with its own mark in place of the word "earlier".
  EXPECT_EQ(head, "Oxel");
  // The temporary file would carry the target's name with ".0" added.
  EXPECT_FALSE(std::ifstream(out + ".0").good());
}

// Every table of a written file reads back through the model's readers as
// the assembler built it.
TEST(AssemblerParserTest, WrittenFilesReadBack) {
  ScratchDirectory dir;
  // The text puts something in each table, and f calls e before e is declared, so the written code
  // includes a call settled in Resolve.
  Assembled a(
      ".version 1.9\n.disable_logging\n.global g_0 \"alpha\"\n.global g_1 \"Beta\"\n.system s_0 \"gamma\"\n"
      ".string c_0 \"some text\"\n.ident \"one\"\n.ident \"two\"\n"
      ".localized \"en\" \"k\" \"a %b% c\"\n.localized \"fr\" \"k\" \"d\"\n"
      ".function f\n.parameter p \"x\" reference\n.local l \"y\"\npushl p popl l call e\n.endfunction\n"
      ".function e external\n.parameter q \"z\"\n.endfunction\n"
      "pushc c_0 pushg g_1 pushs s_0 call f pushf 2.5\n");
  ASSERT_EQ(a.result, 0) << a.application.errors;
  std::string path = dir / "r.ztc";
  ASSERT_EQ(a.parser->Write(path.c_str(), nullptr), 0);

  UNIXFileManager files{nullptr};
  TaggedFile file(&files);
  // From here the tables are read one after another from the same file, in the order they were
  // written; moving a read would put it at the wrong table.
  ASSERT_TRUE(file.Open(path.c_str(), FILE_MODE_READ));
  EXPECT_EQ(file.version(), 0x10009);
  Dictionary pool;
  // The pool comes first because the tables after it refer to their texts by pool number.
  ASSERT_TRUE(pool.Read(&file));
  EXPECT_EQ(pool.flags(), 1);
  ASSERT_EQ(pool.Entries(), a.parser->pool().Entries());
  for (int i = 0; i < pool.Entries(); ++i) {
    int l1 = 0, l2 = 0;
    char const* t1 = pool.Entry(i, &l1);
    char const* t2 = a.parser->pool().Entry(i, &l2);
    EXPECT_EQ(std::string(t1, l1), std::string(t2, l2)) << i;
  }
  // Joins the names of a table, looked up in the pool that belongs to it, so tables on two
  // different pools can be compared.
  auto names = [](VariableHash& table, Dictionary& p) {
    std::string out;
    for (int i = 0; i < table.Entries(); ++i) {
      int length = 0;
      char const* text = p.Entry(table.Entry(i)->name, &length);
      out += std::string(text, length) + ",";
    }
    return out;
  };
  VariableHash globals(&pool, 4, 4, 0), systems(&pool, 4, 4, 0);
  ASSERT_TRUE(globals.Read(&file, TaggedFile_Tag("glbl")));
  ASSERT_TRUE(systems.Read(&file, TaggedFile_Tag("syst")));
  EXPECT_EQ(names(globals, pool), "alpha,Beta,");
  EXPECT_EQ(names(systems, pool), "gamma,");
  // The search ignores case: "BETA" finds "Beta", the second global.
  EXPECT_EQ(globals.Seek(-1, "BETA", 4, nullptr), 1);

  FunctionManager functions(&pool, 4);
  ASSERT_TRUE(functions.Read(&file)) << functions.error().buffer;
  ASSERT_EQ(functions.Entries(), 2);
  for (int i = 0; i < 2; ++i) {
    Function* written = a.parser->functions().Function_Index(i);
    // Fetched by name and then compared by index, so both ways to a function are checked against
    // each other.
    Function* read = functions.Function_Get(written->name().buffer, written->name().length);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->index(), i);
    EXPECT_EQ(read->flags(), written->flags());
    EXPECT_EQ(read->segment(), written->segment());
    EXPECT_EQ(read->offset(), written->offset());
    EXPECT_EQ(read->parameters().Entries(), written->parameters().Entries());
    EXPECT_EQ(names(read->locals(), pool), names(written->locals(), a.parser->pool()));
  }
  EXPECT_EQ(functions.Function_Get("f", 1)->parameters().First()->by_reference(), 1);

  SegmentManager segments;
  ASSERT_TRUE(segments.Read(&file));
  // One for the top level and one for f; the external e has none.
  ASSERT_EQ(segments.count(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(std::string(segments.segment(i)->data(), segments.segment(i)->used()), a.Code(i)) << i;
  double x = 0;
  // The pushf comes last, so its operand, a double of 8 bytes, is the end of segment 0.
  EXPECT_GT(segments.segment(0)->Read_Double(a.Code(0).size() - 8, &x), 0);
  EXPECT_EQ(x, 2.5);

  IdentList idents;
  ASSERT_TRUE(idents.Read(&file));
  int length = 0;
  // Each call moves on to the next entry, so the order of these two lines matters.
  EXPECT_STREQ(idents.Entry(&length), "one");
  EXPECT_STREQ(idents.Entry(&length), "two");

  LocalizedDictionary pieces;
  ASSERT_TRUE(pieces.Read(&file));
  EXPECT_EQ(pieces.Entries(), a.parser->pieces().Entries());
  LocalizedLanguages languages(&a.application, &pool, &file, 12, 8);
  ASSERT_TRUE(languages.Read());
  EXPECT_EQ(languages.Entries(), 2);
  int k = pool.Entry_Add("k", 1);
  // The pieces of "a %b% c" are numbered 0 to 2, so the single piece of "d" is 3.
  EXPECT_EQ(languages.Get_Entry(pool.Entry_Add("fr", 2), k)->value, 3);
  LocalizedIndexEntry const* en = languages.Get_Entry(pool.Entry_Add("en", 2), k);
  ASSERT_NE(en, nullptr);
  LocalizedPiece const* first = pieces.Entry(en->value);
  ASSERT_NE(first, nullptr);
  char const* text = pool.Entry(first->string, &length);
  EXPECT_EQ(std::string(text, length), "a ");
}

// The pool's bytes depend on its texts alone: the same texts in an input
// that holds many comment lines besides take the same offsets. (The texts
// are those searches of the placed text find hard: a document, a run of
// one letter and texts that end in it but are not in it, then many cuts of
// the document.)
TEST(AssemblerParserTest, CommentsDoNotChangeThePool) {
  // A fixed start value gives the same texts on each run. The upper bits of the state are used
  // because the low bits of such a generator repeat after short cycles.
  unsigned long state = 53;
  auto next = [&state](unsigned range) {
    state = state * 6364136223846793005ul + 1442695040888963407ul;
    return static_cast<unsigned>((state >> 33) % range);
  };
  std::string document;
  for (int i = 0; i < (1 << 20); i++) document += static_cast<char>('a' + next(26));
  std::string texts = ".string s_0 \"" + document + "\"\n.string s_1 \"" + std::string(1600000, 'a') + "\"\n";
  for (int i = 0; i < 8; i++) texts += ".string x_" + std::to_string(i) + " \"X" + std::string(40 + i, 'a') + "\"\n";
  for (int i = 0; i < 60000; i++) {
    // Cuts of 20 to 49 letters. The start stays below document.size() - length, so each cut lies
    // wholly inside the document.
    size_t length = 20 + next(30);
    texts += ".string c_" + std::to_string(i) + " \"" + document.substr(next(static_cast<unsigned>(document.size() - length)), length) + "\"\n";
  }
  std::string comments;
  while (comments.size() < (30u << 20)) comments += "; a line that says nothing the pool needs to know\n";
  ScratchDirectory dir;
  std::vector<int> offsets[2];
  for (int commented = 0; commented < 2; commented++) {
    Assembled a(commented ? comments + texts : texts);
    ASSERT_EQ(a.result, 0) << a.application.errors;
    std::string path = dir / "pool.ztc";
    ASSERT_EQ(a.parser->Write(path.c_str(), nullptr), 0);
    Dictionary& pool = a.parser->pool();
    // Distances from the first text are kept and not addresses, as the two pools lie in different
    // memory.
    for (int i = 0; i < pool.Entries(); i++) offsets[commented].push_back(static_cast<int>(pool.Entry(i, nullptr) - pool.Entry(0, nullptr)));
  }
  // Equal counts first, since the loop below indexes both lists by the size of one.
  ASSERT_EQ(offsets[0].size(), offsets[1].size());
  for (size_t i = 0; i < offsets[0].size(); i++) ASSERT_EQ(offsets[0][i], offsets[1][i]) << i;
}

}  // namespace
