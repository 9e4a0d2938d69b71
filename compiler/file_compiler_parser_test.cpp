/*
 * Calls the assembly writer one method at a time and compares the exact text each call adds, its
 * return value and the diagnostics the application collected. The fixture keeps a parser writing
 * to a string output and hands back only what is new since the last read, so each table row is
 * checked apart from the one before. Rows share one parser and run in order. Separate tests cover
 * the target version, refused names, the ends of included files, fragments and the flush on
 * deletion.
 */
#include "compiler/file_compiler_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "assembler/opcode_lookup.h"
#include "compiler/compiler_output.h"
#include "compiler/test_application.h"

namespace {

// A writer over a string output, with the line marker held so that items
// come without line directives.
struct Writer {
  TestApplication app;
  StringOutput out;
  FileCompilerParser* parser;

  explicit Writer(double target = 5.51) {
    app.target_version = target;
    Tokenizer* t = new Tokenizer("", 0, 0);
    // The diagnostics start with this name, which is where the "page.zt:1:" in the expected errors
    // comes from.
    t->name.assign("page.zt", -1);
    parser = new FileCompilerParser(t, &out, nullptr, &app, -1, -1, PARSER_START_SOURCE, nullptr, nullptr, nullptr);
    parser->Force_LineNo(1);
    // Drops whatever setup wrote, so that a test's first read holds only its own output.
    Text();
  }
  // The destructor body runs before the members are destroyed, so the parser's last flush still
  // finds `out` and `app` alive.
  ~Writer() { delete parser; }

  // What was written since the last call.
  std::string Text() {
    int length = 0;
    char const* text = out.Contents(&length);
    std::string all(text ? text : "", length);
    // Contents gives everything since the start, so the part already seen is cut off: with 10
    // characters seen and 14 now, the last 4 come back. When nothing was added, the result is
    // empty.
    std::string added = all.substr(seen_);
    seen_ = all.size();
    return added;
  }

 private:
  size_t seen_ = 0;
};

// In raw text a double quote becomes \22 and a backslash \5c. Escaped text is unescaped first: a
// pair of backslashes gives one \5c, and a lone one is dropped, even at the very end. Dynamic text
// keeps its backslash as \5c and lets tabs, line breaks and high bytes through as they are. A mode
// outside these drops every backslash, so a\\b becomes ab. Variable names lose a lone backslash,
// while parameter names keep it.
TEST(FileCompilerParser, DirectivesAndTheirQuoting) {
  Writer w;
  FileCompilerParser* p = w.parser;
  struct Case {
    std::function<void()> write;
    char const* text;
  } const cases[] = {
      {[&] { p->Output_String_Directive(nullptr, "a\"b\\c", 5, 3, EXPRESSIONSTATE_RAW); },
       "\n.string\ts_3\t\"a\\22b\\5cc\""},
      {[&] { p->Output_String_Directive(nullptr, "a\\\\b\\c\\\"", 8, 0, EXPRESSIONSTATE_ESCAPED); },
       "\n.string\ts_0\t\"a\\5cbc\\22\""},
      {[&] { p->Output_String_Directive(nullptr, "\"\\\\\"\\", 5, 4, EXPRESSIONSTATE_ESCAPED); },
       "\n.string\ts_4\t\"\\22\\5c\\22\""},
      {[&] { p->Output_String_Directive(nullptr, "\"\"\\\\", 4, 5, EXPRESSIONSTATE_RAW); },
       "\n.string\ts_5\t\"\\22\\22\\5c\\5c\""},
      {[&] { p->Output_String_Directive(nullptr, "\\x\t\xe9\n", 5, 1, EXPRESSIONSTATE_DYNAMIC); },
       "\n.string\ts_1\t\"\\5cx\t\xe9\n\""},
      {[&] { p->Output_String_Directive(nullptr, "a\\\\b", 4, 2, static_cast<ExpressionState>(5)); },
       "\n.string\ts_2\t\"ab\""},
      {[&] { p->Output_Variable_Directive(nullptr, "x\\.y", 4, 2, VARIABLE_SCOPE_GLOBAL); },
       "\n.global\tl_2\t\"x.y\""},
      {[&] { p->Output_Variable_Directive(nullptr, "a", 1, 0, VARIABLE_SCOPE_LOCAL); }, "\n.local\tl_0\t\"a\""},
      {[&] { p->Output_Variable_Directive(nullptr, "cgi", 3, 4, VARIABLE_SCOPE_SYSTEM); },
       "\n.system\tsys_4\t\"cgi\""},
      {[&] { p->Output_Variable_Directive(nullptr, "f", 1, 9, VARIABLE_SCOPE_DATABASE); }, ""},
      {[&] { p->Output_Variable_Directive(nullptr, "n", 1, 7, VARIABLE_SCOPE_NONE); },
       "\n; variable directive not done yet7\t\"n\""},
      {[&] { p->Output_Parameter_Directive("p\\q", 3, 1, 0); }, "\n.parameter\tl_1\t\"p\\q\"\treference"},
      {[&] { p->Output_Parameter_Directive("v", 1, 2, 1); }, "\n.parameter\tl_2\t\"v\""},
      {[&] { p->Output_Function_Directive("MyFunc", 6, 3, -1, 1, -1); },
       "\n\n.function myfunc\texternal\tunresolved\terroroutputlevelon\tstdoutinherit"},
      {[&] { p->Output_Function_Directive("F", 1, 0, 7, 0, 1); },
       "\n\n.function f\terroroutputleveloff\tcompresswhitespace"},
      {[&] { p->Output_Function_Directive("G", 1, 0, 3, -1, 2); }, "\n\n.function g\tprivate\n.version\t1.12"},
      {[&] { p->Output_End_Function_Directive(); }, "\n.endfunction"},
      {[&] { p->Output_Localized_Directive("en", 2, "id\\\\x", 5, "t\"\\", 3); },
       "\n.localized\t\"en\"\t\"id\\5cx\"\t\"t\\22\\5c\""},
      {[&] { p->Output_Ident_Directive(nullptr, "v1", 2); }, "\n.ident\t\"v1\""},
      {[&] { p->Output_DisableLogging_Directive(); }, "\n.disable_logging"},
      {[&] { p->Output_Version(1, 9); }, "\n.version\t1.9"},
      {[&] { p->Output_Generated_Label(LABEL_LOOP, 5); }, "\nL_loop_5:"},
      {[&] { p->Output_Generated_Label(LABEL_VERSIONTEST_B_LOOP, 6); }, "\nL_versiontest_b_loop_6:"},
      {[&] { p->Output_Generated_Label(static_cast<ParserLabelType>(9), 8); }, "\n8:"},
      {[&] { p->Generate_Label(LABEL_START, 2); }, "L_start_2"},
      {[&] { p->Output_End_Of_File(); }, "\n; end of compiled file\n"},
  };
  // Reading after each row also consumes its text; a row left unread would spill into the next
  // comparison.
  for (Case const& c : cases) {
    c.write();
    EXPECT_EQ(c.text, w.Text());
  }
  // The rows ignore the return values, so an unexpected refusal shows up here.
  EXPECT_EQ("", w.app.errors);
}

// The opcode decides how an operand is written: s_4 for a constant, l_9 for a variable, a bare
// number for an immediate. For variable instructions, pop, scope and by_reference pick the
// mnemonic, so pop 1, global, by reference gives poprg. Operand order differs too: swapn keeps the
// order given, but pushdc called with 1, 2 writes s_2, s_1.
TEST(FileCompilerParser, Instructions) {
  Writer w;
  FileCompilerParser* p = w.parser;
  struct Case {
    std::function<void()> write;
    char const* text;
  } const cases[] = {
      {[&] { p->Output_Opcode(OP_pushc, 4, 0); }, "\n\tpushc\ts_4"},
      {[&] { p->Output_Opcode(OP_out, 0, 0); }, "\n\tout"},
      {[&] { p->Output_Opcode(OP_pushdc, 1, 2); }, "\n\tpushdc\ts_2, s_1"},
      {[&] { p->Output_Opcode(OP_pushi, -5, 0); }, "\n\tpushi\t-5"},
      {[&] { p->Output_Opcode(OP_pushi, INT_MIN, 0); }, "\n\tpushi\t-2147483648"},
      {[&] { p->Output_Opcode(OP_swapn, INT_MAX, 10); }, "\n\tswapn\t2147483647, 10"},
      {[&] { p->Output_Opcode(OP_cmpgi, 9, 0); }, "\n\tcmpgi\tl_9, 0"},
      {[&] { p->Output_Opcode(OP_call, "MyF", 3, 1); }, "\n\tcall\tmyf"},
      {[&] { p->Output_Opcode(OP_pushf, "1.50", 4, 0); }, "\n\tpushf\t1.50"},
      {[&] { p->Output_Opcode(OP_pushf, 0.5); }, "\n\tpushf\t0.5"},
      {[&] { p->Output_Opcode(OP_pushf, 1e20); }, "\n\tpushf\t100000000000000000000"},
      {[&] { p->Output_Opcode_With_Label(OP_jmp, LABEL_END, 4); }, "\n\tjmp\tL_end_4"},
      {[&] { p->Output_Opcode_With_Label_and_Immediate(OP_httpn, LABEL_START, 3, 7); }, "\n\thttpn\tL_start_3, 7"},
      {[&] { p->Output_Variable_Instruction(0, 3, VARIABLE_SCOPE_LOCAL, 0, 0); }, "\n\tpushl\tl_3"},
      {[&] { p->Output_Variable_Instruction(1, 3, VARIABLE_SCOPE_GLOBAL, 0, 1); }, "\n\tpoprg\tl_3"},
      {[&] { p->Output_Variable_Instruction(1, 2, VARIABLE_SCOPE_SYSTEM, 0, 0); }, "\n\tpops\tsys_2"},
      {[&] { p->Output_Variable_Instruction(0, 1, VARIABLE_SCOPE_DATABASE, 2, 0); }, "\n\tpushdc\ts_2, s_1"},
      {[&] { p->Output_Variable_Instruction(0, 6, static_cast<Variable_Scope>(4), 0, 0); }, "\n\tpushlvnc\ts_6"},
      {[&] { p->Output_Variable_Instruction(1, 6, VARIABLE_SCOPE_NONE, 0, 0); }, "\n\tpopnc\ts_6"},
      {[&] { p->Output_Opcode(OP_elem_ro, 0, 0); }, "\n\telem_ro\n.version\t1.3"},
      {[&] { p->Output_Opcode(OP_memb_ro, 0, 0); }, "\n\tmemb_ro\n.version\t1.3"},
  };
  for (Case const& c : cases) {
    c.write();
    EXPECT_EQ(c.text, w.Text());
  }
  EXPECT_EQ("", w.app.errors);
}

TEST(FileCompilerParser, TargetVersionGatesElementsAndWarns) {
  // For a target this old, the _ro opcodes fall back to plain elem and memb, and no .version line
  // follows.
  Writer old(4.06);
  old.parser->Output_Opcode(OP_elem_ro, 0, 0);
  old.parser->Output_Opcode(OP_memb_ro, 0, 0);
  EXPECT_EQ("\n\telem\n\tmemb", old.Text());

  Writer w(5.24);
  // A feature newer than the target is only a warning: the call returns 0 and the text is still
  // written.
  EXPECT_EQ(0, w.parser->Output_Function_Directive("G", 1, 0, 3, -1, 2));
  EXPECT_EQ("\n\n.function g\tprivate\n.version\t1.12", w.Text());
  EXPECT_EQ(
      "page.zt:1: CW_13: Tag implements features that are not supported by Oxel Drumbel version v5.24\n",
      w.app.errors);

  // File version 1.12 warns at 5.24 and passes at 5.35, so its lowest engine version lies above
  // the first and no higher than the second.
  Writer ok(5.35);
  ok.parser->Output_Version(1, 12);
  EXPECT_EQ("", ok.app.errors);
}

TEST(FileCompilerParser, InternalErrorsAndNamesThatWouldBreakALine) {
  Writer w;
  // The version table has 14 entries, for minors 0 to 13, so 14 is the first one out of range.
  EXPECT_EQ(1, w.parser->Output_Version(1, 14));
  EXPECT_EQ(1, w.parser->Output_Opcode(0x7777, 0, 0));
  EXPECT_EQ("", w.Text());
  // Unlike the two calls before it, this one reports the wrong opcode and still writes a pushf of
  // the value.
  EXPECT_EQ(1, w.parser->Output_Opcode(OP_out, 1.5));
  EXPECT_EQ("\n\tpushf\t1.5", w.Text());
  // The backslash before the quote does not save the name: any double quote or line break in it is
  // refused, and nothing is written.
  EXPECT_EQ(1, w.parser->Output_Variable_Directive(nullptr, "a\\\"b", 4, 0, VARIABLE_SCOPE_LOCAL));
  EXPECT_EQ(1, w.parser->Output_Function_Directive("f\nx", 3, 0, -1, -1, -1));
  EXPECT_EQ(1, w.parser->Output_Opcode(OP_call, "f\"", 2, 1));
  EXPECT_EQ("", w.Text());
  EXPECT_EQ(
      "page.zt:1: CE_113: Internal error: Minor file version 14 exceeds engine version array size\n"
      "page.zt:1: CE_113: Internal error: Opcode not implemented\n"
      "page.zt:1: CE_113: Internal error: Opcode not implemented in File output( int, double )\n"
      "page.zt:1: CE_188: Name \"a\\\"b\" contains a double quote or a line break\n"
      "page.zt:1: CE_188: Name \"f\nx\" contains a double quote or a line break\n"
      "page.zt:1: CE_188: Name \"f\"\" contains a double quote or a line break\n",
      w.app.errors);

  // The end of an included file names it on a comment line.
  Writer inc;
  Tokenizer* includer = new Tokenizer("", 0, 0);
  includer->name.assign("page.zt", -1);
  // With an includer on the stack, the end of the input is written as the end of an included file,
  // not of the compiled one.
  inc.parser->include_stack().Push(includer);
  inc.parser->tokenizer()->name.assign("in.zt", -1);
  EXPECT_EQ(0, inc.parser->Output_End_Of_File());
  EXPECT_EQ("\n; end of included file in.zt\n", inc.Text());
  // A line break in the name would end the comment early and leave "b.zt" standing as assembly
  // text.
  inc.parser->tokenizer()->name.assign("a\nb.zt", -1);
  EXPECT_EQ(1, inc.parser->Output_End_Of_File());
  EXPECT_EQ("", inc.Text());
  // The includer is still on the stack, so the message opens with the chain of includes.
  EXPECT_EQ("In file included from page.zt at line 1\na\nb.zt:1: CE_188: Name \"a\nb.zt\" contains a double quote or a line break\n", inc.app.errors);
}

TEST(FileCompilerParser, FragmentsKeepTheirOrderAndTheWriterFlushesOnDeletion) {
  StringOutput fragment;
  fragment.Write(std::string(1500, 'a').c_str(), 1500);  // one flush, the rest pending
  fragment.Write("b", 1);
  Writer w;
  w.parser->Output_Fragment(&fragment);
  std::string moved = w.Text();
  EXPECT_EQ(std::string(1500, 'a') + "b", moved);
  int length = -1;
  fragment.Contents(&length);
  // Handing over a fragment empties it, pending part included, so its text cannot be written
  // twice.
  EXPECT_EQ(0, length);

  // Declared outside the block so that it outlives the parser and can be read after the parser's
  // destructor has flushed.
  StringOutput out;
  TestApplication app;
  {
    FileCompilerParser p(new Tokenizer("", 0, 0), &out, nullptr, &app, -1, -1, PARSER_START_SOURCE, nullptr, nullptr,
                         nullptr);
    p.Output_End_Function_Directive();
    StringOutput other;
    EXPECT_EQ(&out, p.Set_Output(&other));
    p.Output_DisableLogging_Directive();
    // `other` is declared after the parser and so destroyed before it; without this switch back,
    // the parser's destructor would flush into a dead object.
    EXPECT_EQ(&other, p.Set_Output(&out));
  }
  char const* text = out.Contents(&length);
  // The .disable_logging line went to `other`, so only the directive written before the switch is
  // here.
  EXPECT_EQ("\n.endfunction", std::string(text, length));
}

}  // namespace
