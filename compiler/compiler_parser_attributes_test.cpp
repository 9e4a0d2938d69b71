// Attribute names and literal values of script tags.

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "compiler/compiler_output.h"
#include "compiler/file_compiler_parser.h"
#include "compiler/opcode_queue.h"
#include "compiler/test_application.h"
#include "compiler/tokenizer.h"

namespace {

// Checks how attribute names and literal values are resolved, stored and reported, by comparing
// the generated text, the collected messages and the parser's state with what is expected.
// Generator exposes the parser's inner state and sets up an open tag or array block directly, so
// no script has to be parsed. A test calls Open before its attributes, since Open sets the tag
// that names are resolved against and resets the stored values. Fixture joins a generator to the
// output and application it writes to.
class Generator : public FileCompilerParser {
 public:
  Generator(CompilerOutput* output, CompilerApplication* application)
      : FileCompilerParser(new Tokenizer("", 0, 0), output, nullptr, application, -1, -1, PARSER_START_SOURCE, nullptr,
                           nullptr, nullptr) {}
  // Opens a tag as the tag parser would, without its code.
  void Open(int id, const char* name, int count) {
    tag_id = id;
    tag_name = String(name);
    // Drops a flag left waiting by the tag before, which the next name would otherwise complete
    // inside this tag.
    attribute_code = 0;
    tag_attributes->Reset(count);
  }
  // Array_Block_Element needs both a nonzero kind and an array; with either missing it reports
  // E146.
  void Block() {
    array_block_kind = 1;
    array_block_count = 0;
    array_block_attributes = new AttributeValueArray(this, 10, 10);
  }
  int Code() const { return attribute_code; }
  int Html_Expressions() const { return html_expressions; }
  int Output_Flags() const { return current_output_flags; }
  int Include() const { return include_interpret; }
  AttributeValue* Value(int i) { return tag_attributes->Element(i); }
  AttributeValue* Block_Value(int i) { return array_block_attributes->Element(i); }
  // Name and value; a null value gives the name alone.
  int Attribute(const char* name, const char* value = nullptr) {
    int result = Attribute_Name(name, static_cast<int>(strlen(name)));
    // The value is passed on even when the name was refused, and a failure of either call shows in
    // the result.
    if (value) result |= Attribute_Value(value, static_cast<int>(strlen(value)));
    return result;
  }
};

// The order of the members matters: the generator takes the addresses of the other two, so it is
// declared last, built last and destroyed first.
struct Fixture {
  TestApplication application;
  StringOutput output;
  Generator generator{&output, &application};

  std::string Text() {
    // Flushed first, so that opcodes still waiting in the queue are part of the text compared.
    generator.Flush_Opcode_Queue();
    int length;
    const char* text = output.Contents(&length);
    return std::string(text ? text : "", length);
  }
};

TEST(TagAttributeTest, NamesTagsDoNotList) {
  Fixture f;
  f.generator.Open(5, "ZtAssign", 4);
  f.generator.Attribute("USERNAME");
  EXPECT_EQ(f.generator.Code(), 6);  // the INDEX attribute of ZtASSIGN
  // FILE is a known name that this tag does not take, which gives W6, while Frobnicate is unknown
  // everywhere and gives W1. Both leave the same ignored code.
  f.generator.Attribute("FILE");
  EXPECT_EQ(f.generator.Code(), 1);
  f.generator.Attribute("Frobnicate");
  EXPECT_EQ(f.generator.Code(), 1);
  // A tag with no attributes and no elements still gets the W6 message.
  f.generator.Open(1, "ZtElse", 0);
  f.generator.Attribute("EXPR");
  EXPECT_EQ(f.generator.Code(), 1);
  EXPECT_EQ(f.application.errors,
            ":1: CW_6: Tag ZTASSIGN does not use attribute FILE\n"
            ":1: CW_1: Unknown attribute name Frobnicate\n"
            ":1: CW_6: Tag ZTELSE does not use attribute EXPR\n");
}

TEST(TagAttributeTest, LiteralForms) {
  Fixture f;
  f.generator.Open(31, "ZtGo", 3);  // ZtGO
  f.generator.Attribute("ROW", "BOTTOM");
  // The parser receives a backslash before the quote; the escape is resolved and the quote comes
  // out as \22 in string s_1.
  f.generator.Attribute("VIEW", "v\\\"w");
  f.generator.Open(14, "ZtCall", 20);  // ZtCALL
  f.generator.Attribute("CERTTYPE", "PEM");
  EXPECT_NE(f.generator.Value(6)->ident, -1);
  // The form check refuses "der" before anything is stored, so E184 is reported and not E171,
  // although CERTTYPE already has a value.
  f.generator.Attribute("CERTTYPE", "der");
  f.generator.Open(33, "ZtFind", 4);  // ZtFIND: EXACT without a value is "1"
  f.generator.Attribute("EXACT");
  // This name completes the waiting EXACT, which is why "1" is s_3 and comes before "db" as s_4.
  f.generator.Attribute("NAME", "db");
  f.generator.Open(5, "ZtAssign", 4);
  f.generator.Attribute("VALUE", "1");
  // The first VALUE adds no string, since "1" already exists as s_3. The second is refused as a
  // duplicate, but only after "2" has become s_5.
  f.generator.Attribute("VALUE", "2");
  f.generator.Attribute("MEMBER", "a[1]");
  EXPECT_EQ(f.generator.Value(3)->mode, ATTREXPR_MEMBER);
  f.generator.Open(54, "ZtInclude", 1);
  f.generator.Attribute("INTERPRET", "Off");
  EXPECT_EQ(f.generator.Include(), 0);
  f.generator.Attribute("INTERPRET", "maybe");
  EXPECT_EQ(f.Text(),
            "\n.string\ts_0\t\"-2\"\n.string\ts_1\t\"v\\22w\"\n.string\ts_2\t\"PEM\"\n.string\ts_3\t\"1\""
            "\n.string\ts_4\t\"db\"\n.string\ts_5\t\"2\"");
  EXPECT_EQ(f.application.errors,
            ":1: CE_184: ZtCALL CERTTYPE must be \"pem\" or \"asn1\", not \"der\".\n"
            ":1: CE_171: Attribute is used more than once\n"
            ":1: CE_217: ZtINCLUDE INTERPRET must be \"on\" or \"off\", not \"maybe\".\n");
}

TEST(TagAttributeTest, ArrayBlockElements) {
  Fixture f;
  f.generator.Open(50, "ZtDimension", -1);
  // No block is open yet, so this is the source of the E146 message and stores nothing.
  f.generator.Attribute("INDEX", "3");
  f.generator.Block();
  f.generator.Attribute("INDEX", "0");  // reported, and stored all the same
  f.generator.Open(51, "ZtMember", -1);
  // Lands in element 1, because the INDEX of the tag before took element 0 and opening a tag does
  // not restart the block's count.
  f.generator.Attribute("NAME", "x");
  EXPECT_NE(f.generator.Block_Value(0)->ident, -1);
  EXPECT_EQ(f.generator.Block_Value(1)->mode, ATTREXPR_MEMBER);
  EXPECT_EQ(f.application.errors,
            ":1: CE_146: ZtDIMENSION found outside of <ZtASSIGNARRAY> or <ZtREFERENCEARRAY> block\n"
            ":1: CE_118: Literal array index is not a positive integer\n");
}

TEST(TagAttributeTest, KeywordLists) {
  Fixture f;
  f.generator.Open(48, "OXEL", 6);
  // The expected masks fit html as 1, text as 2 and compresswhitespace as 4, so this list gives 1
  // + 2 = 3.
  f.generator.Attribute("STANDARDOUTPUTLEVEL", "html, text");
  EXPECT_EQ(f.generator.Output_Flags(), 3);
  // The repeated word is only a warning here, so the list is still accepted and the flags become 2
  // + 4 = 6.
  f.generator.Attribute("STANDARDOUTPUTLEVEL", "text,text,compresswhitespace");
  EXPECT_EQ(f.generator.Output_Flags(), 6);
  // An empty list is valid and clears all the flags.
  f.generator.Attribute("STANDARDOUTPUTLEVEL", "");
  EXPECT_EQ(f.generator.Output_Flags(), 0);
  // Both bogus words are reported, because a plain warning does not silence the ones after it.
  f.generator.Attribute("ERROROUTPUTLEVEL", "runtime bogus bogus");
  f.generator.Attribute("ZTCALL_ERROR", "nonfatal, nodisplay");
  // Tag names and the _ERROR ending match in any case; the two words set both bits, giving
  // "tagerror 8, 3".
  f.generator.Attribute("ztpop_error", "fatal,display");
  f.generator.Attribute("INTERPRET", "tags");
  EXPECT_EQ(f.generator.Html_Expressions(), 0);
  f.generator.Attribute("INTERPRET", "HTML_EXPRESSIONS");
  EXPECT_EQ(f.generator.Html_Expressions(), 1);
  // NOPE is not a tag, so the name gets W1 and its value leaves no opcode in the text below.
  f.generator.Attribute("NOPE_ERROR", "fatal");
  EXPECT_EQ(f.Text(),
            "\n\tlineno\t1\n\tstdoutput\t0\n\tstdoutput\t1\n\tstdoutput\t0\n\terroutput\t1\n\ttagerror\t14, 0"
            "\n\ttagerror\t8, 3");
  EXPECT_EQ(f.application.errors,
            ":1: CW_5: Value \"text\" is used more than once in the \"STANDARDOUTPUTLEVEL\" attribute\n"
            ":1: CW_4: Unrecognized parameter \"bogus\" to \"ERROROUTPUTLEVEL\" attribute\n"
            ":1: CW_4: Unrecognized parameter \"bogus\" to \"ERROROUTPUTLEVEL\" attribute\n"
            ":1: CW_1: Unknown attribute name NOPE_ERROR\n");
}

TEST(TagAttributeTest, AWarningMadeFatalSilencesTheRestOfTheList) {
  Fixture f;
  // Makes the report of warning 4 return 1 instead of 0, which is what stops the later messages.
  f.application.CommandLine_Warning_Flags("4", 2, true);
  f.generator.Open(48, "OXEL", 6);
  int bits = 0;
  // The 20 is the length of the whole list. Neither the second html nor the unknown "more" is
  // reported after bogus, but html still sets bit 1 in the mask.
  EXPECT_EQ(f.generator.Parse_StandardOutputLevel(&bits, "bogus html html more", 20), 1);
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(f.application.errors, ":1: CW_4: Unrecognized parameter \"bogus\" to \"STANDARDOUTPUTLEVEL\" attribute\n");
}

}  // namespace

namespace {

TEST(TagAttributeTest, UnscopedAndSpacedVariableNames) {
  struct Case {
    const char* levels;  // -p, then -P
    const char* errors;
  };
  // W16 appears in each case, even without a flag. Scope as a warning gives CW_10 and as an error
  // CE_189; when both are given, the warning is the one reported.
  const Case cases[] = {
      {"", ":1: CW_16: Variable name contains spaces \"my x\"\n"},
      {"scope", ":1: CW_16: Variable name contains spaces \"my x\"\n:1: CW_10: Unscoped variable \"my x\"\n"},
      {"/scope", ":1: CW_16: Variable name contains spaces \"my x\"\n:1: CE_189: Unscoped variable \"my x\"\n"},
      {"scope/scope", ":1: CW_16: Variable name contains spaces \"my x\"\n:1: CW_10: Unscoped variable \"my x\"\n"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case keeps flags and messages from carrying over to the next.
    Fixture f;
    std::string levels = c.levels;
    size_t slash = levels.find('/');
    // Without a slash the whole text is the warning part: "scope" gives warn "scope" and no error,
    // while "/scope" gives an empty warn and error "scope".
    std::string warn = levels.substr(0, slash), error = slash == std::string::npos ? "" : levels.substr(slash + 1);
    if (!warn.empty()) f.application.CommandLine_Pedantic_Flags(warn.c_str(), 0);
    if (!error.empty()) f.application.CommandLine_Pedantic_Flags(error.c_str(), 1);
    f.generator.Open(5, "ZtAssign", 4);
    f.generator.Attribute("NAME", "my x");
    EXPECT_EQ(f.application.errors, c.errors) << c.levels;
    // However the name is reported, the stored value ends up without a scope.
    EXPECT_EQ(f.generator.Value(1)->scope, SCOPE_NONE);
  }
}

}  // namespace
