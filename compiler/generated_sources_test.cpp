// Generated sources: tags, attributes, expressions, conditional compilation,
// blocks (array and localized ones among them) and functions mixed at random,
// well-formed or not. Whenever the compiler accepts one, the assembler must
// accept what it wrote.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "compiler/compile_test_support.h"

// The assembler's diagnostics for a text, or empty when it accepts it (the
// assembler's own tokens clash with the compiler's, so it lives apart).
std::string Assemble_Text(std::string const& assembly);

namespace {

// Writes one random source from a seed: mostly well-formed blocks and
// functions, with now and then a tag missing, doubled or out of place.
class SourceGenerator {
 public:
  explicit SourceGenerator(unsigned seed) : random_(seed) {}

  std::string Source() {
    out_.clear();
    functions_ = 0;
    int items = Pick(1, 8);
    for (int i = 0; i < items; i++) {
      if (Chance(25))
        Function();
      else
        Item(0, false);
    }
    // The functions the expressions call, with the argument counts they use.
    if (Chance(85)) out_ += "<ZtFUNCTION NAME=\"f\"></ZtFUNCTION><ZtFUNCTION NAME=\"g\" PARAMETERS=\"p\"></ZtFUNCTION>";
    // Without plug-ins the functions a ZtFOREACH head calls come from the program.
    if (Chance(85))
      out_ += "<ZtFUNCTION NAME=\"oxel_array_max\" PARAMETERS=\"a\"></ZtFUNCTION>"
              "<ZtFUNCTION NAME=\"oxel_array_min\" PARAMETERS=\"a\"></ZtFUNCTION>"
              "<ZtFUNCTION NAME=\"oxel_array_next\" PARAMETERS=\"a, i\"></ZtFUNCTION>";
    // The names inline calls use are looked for among the program's functions too.
    if (Chance(70)) out_ += "<ZtFUNCTION NAME=\"fn\"></ZtFUNCTION><ZtFUNCTION NAME=\"h\"></ZtFUNCTION>"
                            "<ZtFUNCTION NAME=\"inner\"></ZtFUNCTION>";
    return out_;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  std::string const& One(std::vector<std::string> const& choices) {
    return choices[Pick(0, static_cast<int>(choices.size()) - 1)];
  }

  std::string Variable() {
    return One({"l.a", "l.b", "g.c", "s.d", "l.x[1]", "l.x[2]:m", "g.y:n", "l.i"});
  }

  // A random expression; now and then malformed.
  std::string Expression(int depth = 0) {
    if (Chance(2))
      return One({"",          "-",         "-1e5",       "-1.5e",         "call",      "].",       "[",
                  ")",         "(",         "l.a +",      "1.2.3",         "'open",     "l.a < 2",  "f(,1)",
                  ",",         "l.a ++ l.b", "fmt",       "-l.a",          "[ 1 < 2 ].g(1)", "]].x()", "l.a:(",
                  "[ 'f' ].",  "[ 'f' ].g(", "[ 'f' ].g(1", "2(3)",       "l.(3)",     "- (1)",    "--l.a",
                  "g(1, 2)",   "f(1)",      "[ 'f' ].g(1) ]", "[ g.f ].fn( [ 1 < 2 ].g(1) )"});
    if (depth > 3) return Operand();
    switch (Pick(0, 9)) {
      case 0:
        return "(" + Expression(depth + 1) + ")";
      case 1:
        return Expression(depth + 1) + " " +
               One({"+", "-", "*", "/", "$", "eq", "ne", "lt", "and", "or", "mod", "in", "bitand"}) + " " +
               Expression(depth + 1);
      case 2:
        return One({"not ", "isnull "}) + Expression(depth + 1);
      case 3:
        return Chance(50) ? "f()" : "g(" + Expression(depth + 1) + ")";
      case 4:
        return "[ " + One({"'lib'", "g.f", "l.a $ 'x'"}) + " ]." + One({"fn", "g", "h"}) + "( " +
               Inline_Arguments(depth) + " )";
      case 5:
        return Variable() + One({"++", "--", "", ""});
      case 6:
        return One({"++", "--"}) + Variable();
      default:
        return Operand();
    }
  }

  std::string Inline_Arguments(int depth) {
    switch (Pick(0, 3)) {
      case 0:
        return "";
      case 1:
        return Operand();
      case 2:
        return "[ g.f ].inner( " + Operand() + " )";
      default:
        return Operand() + ", " + (depth < 2 ? Expression(depth + 2) : Operand());
    }
  }

  std::string Operand() {
    switch (Pick(0, 5)) {
      case 0:
        return std::to_string(Pick(-3, 300));
      case 1:
        return One({"1.5", ".5", "-.5", "0.25"});
      case 2:
        return One({"'text'", "'it\\'s'", "''"});
      default:
        return Variable();
    }
  }

  // An attribute value: literal, or an expression in braces.
  std::string Value(bool variable = false) {
    if (Chance(45)) return "\"{" + Expression() + "}\"";
    if (variable) return "\"" + Variable() + "\"";
    return One({"\"1\"", "\"x\"", "\"l.a\"", "\"\"", "\"0\"", "\"2\"", "\"g.c\""});
  }

  // An attribute, now and then given twice.
  std::string Attribute(std::string const& name, bool variable = false) {
    std::string text = " " + name + "=" + Value(variable);
    if (Chance(2)) text += " " + name + "=" + Value(variable);
    return text;
  }

  std::string Tail() { return Chance(3) ? " NOPE=\"1\">" : ">"; }

  // A closing tag, now and then left out or doubled.
  void Close(std::string const& tag) {
    if (Chance(3)) return;
    out_ += tag;
    if (Chance(2)) out_ += tag;
  }

  void Body(int depth, bool in_function) {
    int items = depth > 3 ? 0 : Pick(0, 4);
    for (int i = 0; i < items; i++) Item(depth + 1, in_function);
  }

  void Function() {
    // Now and then a name defined before.
    out_ += "<ZtFUNCTION NAME=\"f" + std::to_string(Chance(5) ? 0 : ++functions_) + "\"" +
            One({"", " PARAMETERS=\"p\"", " PARAMETERS=\"p, q var\""}) + ">";
    Body(0, true);
    // A block or a jump across the function's own tags.
    int crossing = Chance(25) ? Pick(0, 8) : -1;
    static const std::vector<std::string> opened = {
        "<ZtIF EXPR=\"1\">", "<ZtWHILE EXPR=\"1\">", "<ZtFOR COUNT=\"2\">", "<ZtASYNC>",
        "<ZtSMTP TO=\"a\" FROM=\"b\" MAILHOST=\"c\">", "<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"1\">",
        "<ZtREFERENCEARRAY NAME=\"l.a\" VARIABLE=\"l.b\">", "<ZtLOCALIZED ID=\"x\">",
        "<ZtLOCALIZED ID=\"x\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">"};
    static const std::vector<std::string> closed = {"</ZtIF>",          "</ZtWHILE>",          "</ZtFOR>",
                                                    "</ZtASYNC>",       "</ZtSMTP>",           "</ZtASSIGNARRAY>",
                                                    "</ZtREFERENCEARRAY>", "</ZtLOCALIZED>",
                                                    "</ZtLOCALIZED-TEXT></ZtLOCALIZED>"};
    if (crossing >= 0 && Chance(50)) {
      out_ += opened[crossing];
      Close("</ZtFUNCTION>");
      out_ += closed[crossing];
      return;
    }
    if (crossing >= 0) out_ += Chance(50) ? Jump() : closed[crossing];
    Close("</ZtFUNCTION>");
  }

  // A loop-control tag of any kind, usually inside its own loop.
  std::string Jump() {
    return One({"<ZtWHILESTOP>", "<ZtWHILECONTINUE/>", "<ZtFORSTOP>", "<ZtFORCONTINUE>", "<ZtFOREACHSTOP>",
                "<ZtFOREACHCONTINUE>", "<ZtCALLSTOP>", "<ZtCALLCONTINUE>", "<ZtPOPSTOP>", "<ZtPOPDELETE>",
                "<ZtPOPCONTINUE>", "<ZtIMPORTSTOP>", "<ZtIMPORTCONTINUE>", "<ZtCOMMERCESTOP>",
                "<ZtCOMMERCECONTINUE>"});
  }

  // One tag or a whole block.
  void Item(int depth, bool in_function) {
    switch (Pick(0, 36)) {
      case 0:
      case 1:
        out_ += One({"text ", "<p>page</p>\n", "\n", "<a href=\"{l.a}\">x</a>"});
        break;
      case 2:
      case 3:
        out_ += "<ZtASSIGN" + Attribute("NAME", true) + Attribute("VALUE") +
                (Chance(20) ? Attribute(One({"INDEX", "MEMBER"})) : "") + Tail();
        break;
      case 4:
        out_ += "<ZtEVAL" + Attribute("EXPR") + ">";
        break;
      case 5:
        out_ += "<ZtIF" + Attribute("EXPR") + ">";
        Body(depth, in_function);
        if (Chance(30)) {
          out_ += "<ZtELSEIF" + Attribute("EXPR") + ">";
          Body(depth, in_function);
        }
        if (Chance(40)) {
          out_ += One({"<ZtELSE>", "<ZtELSE/>", "<ZtELSE EXPR=\"1\">"});
          Body(depth, in_function);
        }
        Close("</ZtIF>");
        break;
      case 6:
        out_ += "<ZtWHILE" + Attribute("EXPR") + ">";
        Body(depth, in_function);
        Close("</ZtWHILE>");
        break;
      case 7:
        out_ += "<ZtFOR INDEX=\"l.i\"" + Attribute(One({"COUNT", "LAST", "EXPR"})) + ">";
        Body(depth, in_function);
        Close("</ZtFOR>");
        break;
      case 8:
        out_ += "<ZtFOREACH ITERATOR=\"l.it\"" + Attribute("ARRAY", true) + ">";
        Body(depth, in_function);
        Close("</ZtFOREACH>");
        break;
      case 9:
        out_ += Jump();
        break;
      case 10:
        // A function inside a block: its tags may cross the block's.
        if (!in_function && Chance(30)) Function();
        break;
      case 11:
        if (in_function) out_ += One({"<ZtFUNCTIONRETURN>", "<ZtFUNCTIONRETURN VALUE=\"{l.a + 1}\">"});
        break;
      case 12:
      case 13:
      {
        bool negated = Chance(50);
        out_ += std::string(negated ? "<ZtIFNDEF" : "<ZtIFDEF") + " NAME=\"" + One({"YES", "NO"}) + "\">";
        Body(depth, in_function);
        if (Chance(10) && !in_function) Function();
        Close(negated != Chance(3) ? "</ZtIFNDEF>" : "</ZtIFDEF>");
      }
        break;
      case 14:
        out_ += "<ZtCAPTURE" + Attribute("VARIABLE", true) + ">";
        Body(depth, in_function);
        Close("</ZtCAPTURE>");
        break;
      case 15:
        out_ += "<ZtLOCKFILE" + Attribute("FILE") + ">";
        Body(depth, in_function);
        Close("</ZtLOCKFILE>");
        break;
      case 16:
        out_ += One({"<ZtASYNC>", "<ZtASYNCHRONOUS ISOLATION=\"1\">"});
        Body(depth, in_function);
        Close("</ZtASYNC>");
        break;
      case 17:
        out_ += "<ZtSMTP TO=\"a\" FROM=\"b\"" + Attribute("MAILHOST") + (Chance(30) ? Attribute("PORT") : "") + ">";
        Body(depth, in_function);
        Close("</ZtSMTP>");
        break;
      case 18:
        out_ += "<ZtREVEALSTRUCTURE" + Attribute("NAME") + Attribute("VIEW") +
                (Chance(70) ? Attribute("DATABASE") : "") + (Chance(70) ? Attribute("VARIABLE", true) : "") + ">";
        break;
      case 19:
        out_ += "<ZtDO FILE=\"x\"" + (Chance(50) ? Attribute("NAME", true) : "") + ">";
        break;
      case 20:
        out_ += "<ZtREFERENCE" + Attribute("VARIABLE", true) + Attribute("NAME", true) + Tail();
        break;
      case 21:
        out_ += "<ZtCALL ACTION=\"a\" METHOD=\"get\">";
        Body(depth, in_function);
        Close("</ZtCALL>");
        break;
      case 22:
        out_ += "<ZtPOP MAILHOST=\"m\" LOGIN=\"l\" PASSWORD=\"p\" DIRECTORY=\"d\">";
        Body(depth, in_function);
        Close("</ZtPOP>");
        break;
      case 23:
        out_ += "<ZtOPEN" + Attribute("NAME") + Attribute("DATABASE") + ">";
        break;
      case 24:
        out_ += "<ZtSKIP" + Attribute("NAME") + (Chance(50) ? Attribute("ROWS") : "") + ">";
        break;
      case 25:
        out_ += "<ZtHIDE" + Attribute("FIELDS") + "><ZtEXIT>";
        break;
      case 26:
        out_ += "<ZtCOMMENT>note</ZtCOMMENT>";
        break;
      case 27:
        out_ += "<OXEL ERRORMESSAGE=\"e\">";
        break;
      case 28:
        out_ += "<ZtIMPORT FILE=\"f\" DELIMITER=\",\" FIELDS=\"l.a\">";
        Body(depth, in_function);
        Close("</ZtIMPORT>");
        break;
      case 29:
        out_ += "<ZtCOMMERCE METHOD=\"m\">";
        Body(depth, in_function);
        Close("</ZtCOMMERCE>");
        break;
      case 30:
        out_ += "<ZtCALL ACTION=\"a\" METHOD=\"get\">";
        Body(depth, in_function);
        Close("</ZtCALL>");
        break;
      case 31:
        // A stray closing tag.
        out_ += One({"</ZtIF>", "</ZtWHILE>", "</ZtFUNCTION>", "</ZtFOR>", "<ZtELSE>", "</ZtCAPTURE>"});
        break;
      case 32:
      case 33:
        Array_Block(depth, in_function);
        break;
      case 34:
      case 35:
        Localized_Block(depth, in_function);
        break;
      case 36:
        // Parts of array and localized blocks on their own.
        out_ += One({"<ZtDIMENSION INDEX=\"1\">", "<ZtMEMBER NAME=\"m\">", "</ZtASSIGNARRAY>",
                     "</ZtREFERENCEARRAY>", "</ZtDIMENSION>", "<ZtLOCALIZED-TEXT LANGUAGE=\"en\">t",
                     "</ZtLOCALIZED-TEXT>", "<ZtLOCALIZED-TOKEN NAME=\"l.a\" VALUE=\"1\">", "</ZtLOCALIZED>",
                     "</ZtLOCALIZED-TOKEN>", "<ZtLOCALIZED ID=\"x\"/>"});
        break;
      default:
        // Pieces of tag syntax in any order.
        for (int i = Pick(1, 8); i > 0; i--)
          out_ += One({"<", "</", ">", "/>", "ZtIF", "ZtWHILE", "ZtFUNCTION", "ZtIFDEF", " NAME=", " EXPR=", "\"",
                       "{", "}", "'", "l.a", "[", "]", ".", "(", ")", "-", " ", "\n", "ZtELSE", "ZtASSIGN", "="});
        break;
    }
  }

  // A conditional around what the callback writes; now and then the
  // conditional is closed after the enclosing block instead.
  template <typename Inside>
  void Conditional(Inside inside, std::string const& enclosing_close = "") {
    bool negated = Chance(50);
    out_ += std::string(negated ? "<ZtIFNDEF" : "<ZtIFDEF") + " NAME=\"" + One({"YES", "NO"}) + "\">";
    inside();
    std::string close = negated ? "</ZtIFNDEF>" : "</ZtIFDEF>";
    if (!enclosing_close.empty() && Chance(10)) {
      out_ += enclosing_close + close;
      crossed_ = true;
      return;
    }
    Close(close);
  }

  // An array index: mostly a number, or an expression in braces.
  std::string Index() {
    if (Chance(10)) return Attribute("INDEX");
    return " INDEX=" + (Chance(40) ? Value() : "\"" + std::to_string(Pick(1, 3)) + "\"");
  }

  // ZtASSIGNARRAY or ZtREFERENCEARRAY with dimensions and members, some
  // of them conditional.
  void Array_Block(int depth, bool in_function) {
    bool assign = Chance(60);
    std::string close = assign ? "</ZtASSIGNARRAY>" : "</ZtREFERENCEARRAY>";
    if (assign)
      out_ += "<ZtASSIGNARRAY" + (Chance(95) ? Attribute("NAME", true) : "") +
              (Chance(85) ? Attribute("VALUE") : "") + Tail();
    else
      out_ += "<ZtREFERENCEARRAY" + (Chance(95) ? Attribute("NAME", true) : "") +
              (Chance(90) ? Attribute("VARIABLE", true) : "") + (Chance(10) ? " COPY=\"1\"" : "") + Tail();
    crossed_ = false;
    for (int i = Pick(0, 4); i > 0 && !crossed_; i--) {
      switch (Pick(0, 4)) {
        case 0:
        case 1:
          out_ += "<ZtDIMENSION" + Index() + (Chance(5) ? "/>" : ">");
          break;
        case 2:
          out_ += "<ZtMEMBER" + Attribute("NAME") + ">";
          break;
        case 3:
          Conditional([&] {
            out_ += Chance(50) ? "<ZtDIMENSION" + Index() + ">" : "<ZtMEMBER" + Attribute("NAME") + ">";
          }, close);
          break;
        default:
          // Most tags are refused inside the block.
          if (Chance(85)) break;
          if (!in_function && Chance(30))
            Function();
          else if (depth < 3)
            Item(depth + 1, in_function);
          break;
      }
    }
    if (!crossed_) Close(close);
    crossed_ = false;
  }

  // ZtLOCALIZED with texts in some languages and the tokens they use,
  // some of them conditional.
  void Localized_Block(int depth, bool in_function) {
    out_ += "<ZtLOCALIZED" + (Chance(70) ? " ID=\"" + One({"x", "y", "X"}) + "\"" : "") +
            (Chance(25) ? Attribute("NAME", true) : "") + (Chance(5) ? " STANDARDOUTPUTLEVEL=\"3\"" : "") + Tail();
    crossed_ = false;
    for (int i = Pick(0, 4); i > 0 && !crossed_; i--) {
      switch (Pick(0, 6)) {
        case 0:
        case 1:
        case 2:
        {
          out_ += "<ZtLOCALIZED-TEXT" + (Chance(90) ? " LANGUAGE=" + One({"\"en\"", "\"fr\"", "\"{l.a}\""}) : "") +
                  ">" + One({"Hello", "", "a <b>c</b>", "{l.a}"});
          if (Chance(5)) out_ += "<ZtLOCALIZED-TOKEN NAME=\"l.t\" VALUE=\"1\">";
          if (Chance(5)) Item(depth + 1, in_function);
          Close("</ZtLOCALIZED-TEXT>");
        }
          break;
        case 3:
          out_ += "<ZtLOCALIZED-TOKEN" +
                  (Chance(95) ? One({" NAME=\"l.t\"", " NAME=\"l.t\"", " NAME=\"g.c\"", " NAME=\"{l.a}\""}) : "") +
                  Attribute("VALUE") + (Chance(5) ? "></ZtLOCALIZED-TOKEN>" : ">");
          break;
        case 4:
          Conditional([&] {
            if (Chance(50))
              out_ += "<ZtLOCALIZED-TEXT LANGUAGE=\"" + One({"en", "de"}) + "\">text</ZtLOCALIZED-TEXT>";
            else
              out_ += "<ZtLOCALIZED-TOKEN NAME=\"l.t\"" + Attribute("VALUE") + ">";
          }, "</ZtLOCALIZED>");
          break;
        case 5:
          if (!in_function && Chance(30)) Function();
          break;
        default:
          if (depth < 3) Item(depth + 1, in_function);
          break;
      }
    }
    if (!crossed_) Close("</ZtLOCALIZED>");
    crossed_ = false;
  }

  std::mt19937 random_;
  std::string out_;
  int functions_ = 0;
  bool crossed_ = false;
};

// How many sources to try: a few hundred, or OXEL_GENERATED_SOURCES by hand.
unsigned Source_Count() {
  char const* count = std::getenv("OXEL_GENERATED_SOURCES");
  return count && std::atoi(count) > 0 ? static_cast<unsigned>(std::atoi(count)) : 300;
}

TEST(GeneratedSourcesTest, WhatTheCompilerAcceptsTheAssemblerAccepts) {
  int accepted = 0;
  int failures = 0;
  unsigned const count = Source_Count();
  for (unsigned seed = 1; seed <= count && failures < 5; seed++) {
    std::string source = SourceGenerator(seed).Source();
    TestApplication application;
    application.CommandLine_Process_Option('D', "YES");
    std::string assembly;
    int status = compile_test::Compile_Text(source, application, &assembly);
    if (application.errors.find("Internal error") != std::string::npos) {
      failures++;
      ADD_FAILURE() << "seed " << seed << "\nsource:\n" << source << "\ncompiler:\n" << application.errors;
    }
    if (status != 0) continue;
    accepted++;
    std::string refused = Assemble_Text(assembly);
    if (!refused.empty()) {
      failures++;
      ADD_FAILURE() << "seed " << seed << "\nsource:\n" << source << "\nassembler:\n" << refused
                    << "\nassembly:\n" << assembly;
    }
  }
  // The generator must give the property something to hold on.
  EXPECT_GT(accepted, 30);
}

}  // namespace
