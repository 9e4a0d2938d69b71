// Generated sources: tags, attributes, expressions, OXEL directives,
// conditional compilation, blocks (array and localized ones among them) and
// functions (inside localized texts too) mixed at random, well-formed or not.
// Whenever the compiler accepts one, the assembler must accept what it wrote;
// code in a false ZtIFDEF or ZtIFNDEF block changes nothing: without the
// block the source writes the same page; and cut into two inputs and
// included files, every piece of page text runs, on every path to it, under
// the `sourcefile` of the file it was written in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/compile_test_support.h"
#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"

// The assembler's diagnostics for a text, or empty when it accepts it (the
// assembler's own tokens clash with the compiler's, so it lives apart).
std::string Assemble_Text(std::string const& assembly);

namespace {

// Writes one random source from a seed: mostly well-formed blocks and
// functions, with now and then a tag missing, doubled or out of place. With
// marked false blocks it writes no loose tag syntax, and marks the false
// ZtIFDEF and ZtIFNDEF blocks it writes outside others so that they can be
// left out. With cut points it writes sources meant to compile: no loose tag
// syntax and none of the faults above; it notes where one tag ends and the
// next begins, so that the source can be cut into files there, and writes a
// page-text mark ('@') at most of those places.
class SourceGenerator {
 public:
  explicit SourceGenerator(unsigned seed, bool mark_false_blocks = false, bool cut_points = false)
      : random_(seed), mark_false_blocks_(mark_false_blocks), cut_points_(cut_points) {}

  // The source without its marked false blocks.
  std::string Without_False_Blocks() const {
    std::string rest;
    size_t at = 0;
    for (auto const& [start, end] : false_blocks_) {
      rest += out_.substr(at, start - at);
      at = end;
    }
    return rest + out_.substr(at);
  }
  bool Has_False_Blocks() const { return !false_blocks_.empty(); }
  // A place between two tags, and the item whose tags stand around it (0 for
  // none): a piece of the source between two places of one item holds whole
  // items, and maybe the branch tags of that item.
  struct CutPoint {
    size_t at;
    int item;
  };
  // Where the source may be cut, ascending.
  std::vector<CutPoint> const& Cut_Points() const { return cut_points_at_; }

  std::string Source() {
    out_.clear();
    cut_points_at_.clear();
    item_ = items_ = 0;
    functions_ = 0;
    false_blocks_.clear();
    false_depth_ = 0;
    // Fewer items with false blocks, so that more of the sources compile.
    int items = mark_false_blocks_ ? Pick(1, 5) : Pick(1, 8);
    for (int i = 0; i < items; i++) {
      if (mark_false_blocks_ && Chance(40))
        False_Block(0, false);
      else if (Chance(25))
        Function();
      else
        Item(0, false);
    }
    Boundary();
    // The functions the expressions call, with the argument counts they use.
    if (Usually(85))
      out_ += "<ZtFUNCTION NAME=\"f\"></ZtFUNCTION><ZtFUNCTION NAME=\"g\" PARAMETERS=\"p\"></ZtFUNCTION>";
    // Without plug-ins the functions a ZtFOREACH head calls come from the program.
    if (Usually(85))
      out_ += "<ZtFUNCTION NAME=\"oxel_array_max\" PARAMETERS=\"a\"></ZtFUNCTION>"
              "<ZtFUNCTION NAME=\"oxel_array_min\" PARAMETERS=\"a\"></ZtFUNCTION>"
              "<ZtFUNCTION NAME=\"oxel_array_next\" PARAMETERS=\"a, i\"></ZtFUNCTION>";
    // The names inline calls use are looked for among the program's functions too.
    if (Usually(70)) out_ += "<ZtFUNCTION NAME=\"fn\"></ZtFUNCTION><ZtFUNCTION NAME=\"h\"></ZtFUNCTION>"
                            "<ZtFUNCTION NAME=\"inner\"></ZtFUNCTION>";
    return out_;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }
  // A fault made on purpose; none in sources with cut points, which are meant to compile.
  bool Fault(int percent) { return !cut_points_ && Chance(percent); }
  // What is usually there is always there in sources with cut points.
  bool Usually(int percent) { return cut_points_ || Chance(percent); }
  std::string const& One(std::vector<std::string> const& choices) {
    return choices[Pick(0, static_cast<int>(choices.size()) - 1)];
  }

  std::string Variable() {
    // A system variable cannot be made a reference.
    if (cut_points_) return One({"l.a", "l.b", "g.c", "l.x[1]", "l.x[2]:m", "g.y:n", "l.i"});
    return One({"l.a", "l.b", "g.c", "s.d", "l.x[1]", "l.x[2]:m", "g.y:n", "l.i"});
  }

  // A random expression; now and then malformed.
  std::string Expression(int depth = 0) {
    if (Fault(2))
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
        return "[ " + One({"'lib'", "g.f", "l.a $ 'x'"}) + " ]." + One({"fn", cut_points_ ? "h" : "g", "h"}) + "( " +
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
    // The functions the program defines for inline calls take no arguments.
    if (cut_points_) return "";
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
    if (Fault(2)) text += " " + name + "=" + Value(variable);
    return text;
  }

  std::string Tail() { return Fault(3) ? " NOPE=\"1\">" : ">"; }

  // A place between two tags.
  void Boundary() {
    if (!cut_points_) return;
    cut_points_at_.push_back(CutPoint{out_.size(), item_});
    if (Chance(80)) out_ += "@";
  }

  // A closing tag, now and then left out or doubled.
  void Close(std::string const& tag) {
    Boundary();
    if (Fault(3)) return;
    out_ += tag;
    if (Fault(2)) out_ += tag;
  }

  void Body(int depth, bool in_function) {
    int items = depth > 3 ? 0 : Pick(0, 4);
    for (int i = 0; i < items; i++) Item(depth + 1, in_function);
  }

  // Numbers the places inside an item or function as its own while it lasts.
  class Within {
   public:
    explicit Within(SourceGenerator* generator) : generator_(generator), outer_(generator->item_) {
      generator->item_ = ++generator->items_;
    }
    ~Within() { generator_->item_ = outer_; }

   private:
    SourceGenerator* generator_;
    int outer_;
  };

  void Function() {
    Boundary();
    Within function(this);
    // Now and then a name defined before.
    out_ += "<ZtFUNCTION NAME=\"f" + std::to_string(Fault(5) ? 0 : ++functions_) + "\"" +
            One({"", " PARAMETERS=\"p\"", " PARAMETERS=\"p, q var\""}) + ">";
    // The loops around the function are not the function's.
    std::vector<int> outer_loops;
    outer_loops.swap(open_loops_);
    Body(0, true);
    open_loops_.swap(outer_loops);
    // A block or a jump across the function's own tags.
    int crossing = Fault(25) ? Pick(0, 9) : -1;
    static const std::vector<std::string> opened = {
        "<ZtIF EXPR=\"1\">", "<ZtWHILE EXPR=\"1\">", "<ZtFOR COUNT=\"2\">", "<ZtASYNC>",
        "<ZtSMTP TO=\"a\" FROM=\"b\" MAILHOST=\"c\">", "<ZtASSIGNARRAY NAME=\"l.a\" VALUE=\"1\">",
        "<ZtREFERENCEARRAY NAME=\"l.a\" VARIABLE=\"l.b\">", "<ZtLOCALIZED ID=\"x\">",
        "<ZtLOCALIZED ID=\"x\"><ZtLOCALIZED-TEXT LANGUAGE=\"en\">", "<ZtLOCALIZED-TEXT LANGUAGE=\"en\">"};
    static const std::vector<std::string> closed = {"</ZtIF>",          "</ZtWHILE>",          "</ZtFOR>",
                                                    "</ZtASYNC>",       "</ZtSMTP>",           "</ZtASSIGNARRAY>",
                                                    "</ZtREFERENCEARRAY>", "</ZtLOCALIZED>",
                                                    "</ZtLOCALIZED-TEXT></ZtLOCALIZED>", "</ZtLOCALIZED-TEXT>"};
    if (crossing >= 0 && Chance(50)) {
      out_ += opened[crossing] + "a";
      Close("</ZtFUNCTION>");
      out_ += "b" + closed[crossing];
      return;
    }
    if (crossing >= 0) out_ += Chance(50) ? Jump() : closed[crossing];
    Close("</ZtFUNCTION>");
  }

  // The loops whose STOP and CONTINUE tags Jump writes in sources with cut points.
  enum LoopKind { kWhile, kFor, kForeach, kCall, kPop, kImport, kCommerce };

  // A body inside a loop of the kind.
  void Loop_Body(LoopKind kind, int depth, bool in_function) {
    open_loops_.push_back(kind);
    Body(depth, in_function);
    open_loops_.pop_back();
  }

  // A loop-control tag of any kind, usually inside its own loop; with cut
  // points, always inside one.
  std::string Jump() {
    if (cut_points_) {
      static const std::vector<std::string> jumps[] = {
          {"<ZtWHILESTOP>", "<ZtWHILECONTINUE/>"}, {"<ZtFORSTOP>", "<ZtFORCONTINUE>"},
          {"<ZtFOREACHSTOP>", "<ZtFOREACHCONTINUE>"}, {"<ZtCALLSTOP>", "<ZtCALLCONTINUE>"},
          {"<ZtPOPSTOP>", "<ZtPOPDELETE>", "<ZtPOPCONTINUE>"}, {"<ZtIMPORTSTOP>", "<ZtIMPORTCONTINUE>"},
          {"<ZtCOMMERCESTOP>", "<ZtCOMMERCECONTINUE>"}};
      if (open_loops_.empty()) return "";
      return One(jumps[open_loops_[Pick(0, static_cast<int>(open_loops_.size()) - 1)]]);
    }
    return One({"<ZtWHILESTOP>", "<ZtWHILECONTINUE/>", "<ZtFORSTOP>", "<ZtFORCONTINUE>", "<ZtFOREACHSTOP>",
                "<ZtFOREACHCONTINUE>", "<ZtCALLSTOP>", "<ZtCALLCONTINUE>", "<ZtPOPSTOP>", "<ZtPOPDELETE>",
                "<ZtPOPCONTINUE>", "<ZtIMPORTSTOP>", "<ZtIMPORTCONTINUE>", "<ZtCOMMERCESTOP>",
                "<ZtCOMMERCECONTINUE>"});
  }

  // An OXEL tag: mostly one that sets how the page after it is written.
  std::string Oxel_Directive() {
    switch (Pick(0, 5)) {
      case 0:
      case 1:
        return "<OXEL STANDARDOUTPUTLEVEL=\"" +
               One({"", "text", "html", "html,text", "text,compresswhitespace", "html,text,compresswhitespace"}) +
               "\">";
      case 2:
        return "<OXEL INTERPRET=\"" + One({"tags", "html_expressions", "macros"}) + "\">";
      case 3:
        return "<OXEL ERROROUTPUTLEVEL=\"runtime\" ZTCALL_ERROR=\"" + One({"fatal", "nonfatal,display"}) + "\">";
      case 4:
        return One({"<OXEL DISABLE-LOGGING>", "<OXEL IDENT=\"v1\">", "<OXEL ERRORMESSAGE=\"e\">"});
      default:
        return "<OXEL STANDARDOUTPUTLEVEL=\"html,text\" INTERPRET=\"html_expressions\">";
    }
  }

  // A ZtIFDEF or ZtIFNDEF block that -D YES makes false, with directives that
  // would change how the page after it is written. Page text of its own on
  // both sides keeps the text around it in pieces that do not depend on it.
  void False_Block(int depth, bool in_function) {
    bool negated = Chance(50);
    out_ += "[";
    size_t start = out_.size();
    false_depth_++;
    out_ += negated ? "<ZtIFNDEF NAME=\"YES\">" : "<ZtIFDEF NAME=\"NO\">";
    if (Chance(70)) out_ += Oxel_Directive();
    Body(depth, in_function);
    if (Chance(40)) out_ += Oxel_Directive();
    out_ += negated ? "</ZtIFNDEF>" : "</ZtIFDEF>";
    false_depth_--;
    if (mark_false_blocks_ && false_depth_ == 0) false_blocks_.emplace_back(start, out_.size());
    out_ += "]" + One({"", " a  b <i>c</i>  d ", "x\n\n<a href=\"{l.a}\">y  z</a>", "<b> e  f </b>"});
  }

  // One tag or a whole block.
  void Item(int depth, bool in_function) {
    Boundary();
    Within item(this);
    switch (Pick(0, 39)) {
      case 0:
      case 1:
        out_ += One({"text ", "<p>page</p>\n", "\n", "<a href=\"{l.a}\">x</a>"});
        break;
      case 2:
      case 3:
        out_ += "<ZtASSIGN" + Attribute("NAME", true) + Attribute("VALUE") +
                (Chance(20) ? Index_Or_Member() : "") + Tail();
        break;
      case 4:
        out_ += "<ZtEVAL" + Attribute("EXPR") + ">";
        break;
      case 5:
        out_ += "<ZtIF" + Attribute("EXPR") + ">";
        Body(depth, in_function);
        if (Chance(30)) {
          Boundary();
          out_ += "<ZtELSEIF" + Attribute("EXPR") + ">";
          Body(depth, in_function);
        }
        if (Chance(40)) {
          Boundary();
          out_ += One({"<ZtELSE>", "<ZtELSE/>", "<ZtELSE EXPR=\"1\">"});
          Body(depth, in_function);
        }
        Close("</ZtIF>");
        break;
      case 6:
        out_ += "<ZtWHILE" + Attribute("EXPR") + ">";
        Loop_Body(kWhile, depth, in_function);
        Close("</ZtWHILE>");
        break;
      case 7:
        out_ += "<ZtFOR INDEX=\"l.i\"" + Attribute(One({"COUNT", "LAST", "EXPR"})) + ">";
        Loop_Body(kFor, depth, in_function);
        Close("</ZtFOR>");
        break;
      case 8:
        out_ += "<ZtFOREACH ITERATOR=\"l.it\"" + Attribute("ARRAY", true) + ">";
        Loop_Body(kForeach, depth, in_function);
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
        Close(negated != Fault(3) ? "</ZtIFNDEF>" : "</ZtIFDEF>");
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
        // Asynchronous and SMTP blocks do not nest.
        if (cut_points_ && open_async_) break;
        out_ += One({"<ZtASYNC>", "<ZtASYNCHRONOUS ISOLATION=\"1\">"});
        open_async_ = true;
        Body(depth, in_function);
        open_async_ = false;
        Close("</ZtASYNC>");
        break;
      case 17:
        if (cut_points_ && open_smtp_) break;
        out_ += "<ZtSMTP TO=\"a\" FROM=\"b\"" + Attribute("MAILHOST") + (Chance(30) ? Attribute("PORT") : "") + ">";
        open_smtp_ = true;
        Body(depth, in_function);
        open_smtp_ = false;
        Close("</ZtSMTP>");
        break;
      case 18:
        out_ += "<ZtREVEALSTRUCTURE" + Attribute("NAME") + Attribute("VIEW") +
                (Usually(70) ? Attribute("DATABASE") : "") + (Usually(70) ? Attribute("VARIABLE", true) : "") + ">";
        break;
      case 19:
        out_ += "<ZtDO FILE=\"x\"" + (Chance(50) ? Attribute("NAME", true) : "") + ">";
        break;
      case 20:
        out_ += "<ZtREFERENCE" + Attribute("VARIABLE", true) + Attribute("NAME", true) + Tail();
        break;
      case 21:
        out_ += "<ZtCALL ACTION=\"a\" METHOD=\"get\">";
        Loop_Body(kCall, depth, in_function);
        Close("</ZtCALL>");
        break;
      case 22:
        out_ += "<ZtPOP MAILHOST=\"m\" LOGIN=\"l\" PASSWORD=\"p\" DIRECTORY=\"d\">";
        Loop_Body(kPop, depth, in_function);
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
        Loop_Body(kImport, depth, in_function);
        Close("</ZtIMPORT>");
        break;
      case 29:
        out_ += "<ZtCOMMERCE METHOD=\"m\">";
        Loop_Body(kCommerce, depth, in_function);
        Close("</ZtCOMMERCE>");
        break;
      case 30:
        out_ += "<ZtCALL ACTION=\"a\" METHOD=\"get\">";
        Loop_Body(kCall, depth, in_function);
        Close("</ZtCALL>");
        break;
      case 31:
        // A stray closing tag.
        if (cut_points_) break;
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
        if (cut_points_) break;
        out_ += One({"<ZtDIMENSION INDEX=\"1\">", "<ZtMEMBER NAME=\"m\">", "</ZtASSIGNARRAY>",
                     "</ZtREFERENCEARRAY>", "</ZtDIMENSION>", "<ZtLOCALIZED-TEXT LANGUAGE=\"en\">t",
                     "</ZtLOCALIZED-TEXT>", "<ZtLOCALIZED-TOKEN NAME=\"l.a\" VALUE=\"1\">", "</ZtLOCALIZED>",
                     "</ZtLOCALIZED-TOKEN>", "<ZtLOCALIZED ID=\"x\"/>"});
        break;
      case 37:
      case 38:
        out_ += Oxel_Directive();
        break;
      case 39:
        if (depth < 4) False_Block(depth, in_function);
        break;
      default:
        if (cut_points_) break;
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
    if (!enclosing_close.empty() && Fault(10)) {
      out_ += enclosing_close + close;
      crossed_ = true;
      return;
    }
    Close(close);
  }

  // An INDEX or a MEMBER of an element.
  std::string Index_Or_Member() {
    std::string name = One({"INDEX", "MEMBER"});
    return cut_points_ && name == "INDEX" ? Index() : Attribute(name);
  }

  // An array index: mostly a number, or an expression in braces.
  std::string Index() {
    if (cut_points_) return " INDEX=\"" + std::to_string(Pick(1, 3)) + "\"";
    if (Chance(10)) return Attribute("INDEX");
    return " INDEX=" + (Chance(40) ? Value() : "\"" + std::to_string(Pick(1, 3)) + "\"");
  }

  // ZtASSIGNARRAY or ZtREFERENCEARRAY with dimensions and members, some
  // of them conditional.
  void Array_Block(int depth, bool in_function) {
    bool assign = Chance(60);
    std::string close = assign ? "</ZtASSIGNARRAY>" : "</ZtREFERENCEARRAY>";
    if (assign)
      out_ += "<ZtASSIGNARRAY" + (Usually(95) ? Attribute("NAME", true) : "") +
              (Usually(85) ? Attribute("VALUE") : "") + Tail();
    else
      out_ += "<ZtREFERENCEARRAY" + (Usually(95) ? Attribute("NAME", true) : "") +
              (Usually(90) ? Attribute("VARIABLE", true) : "") + (Chance(10) ? " COPY=\"1\"" : "") + Tail();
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
          if (cut_points_ || Chance(85)) break;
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
    // Localized blocks do not nest.
    if (cut_points_ && open_localized_) return;
    open_localized_ = true;
    out_ += "<ZtLOCALIZED" + (Chance(70) ? " ID=\"" + One({"x", "y", "X"}) + "\"" : "") +
            (Chance(25) ? Attribute("NAME", true) : "") + (Chance(5) ? " STANDARDOUTPUTLEVEL=\"3\"" : "") + Tail();
    crossed_ = false;
    for (int i = Pick(0, 4); i > 0 && !crossed_; i--) {
      switch (Pick(0, 6)) {
        case 0:
        case 1:
        case 2:
        {
          // A LANGUAGE that is an expression is refused.
          std::string third = cut_points_ ? "\"en\"" : "\"{l.a}\"";
          out_ += "<ZtLOCALIZED-TEXT" + (Usually(90) ? " LANGUAGE=" + One({"\"en\"", "\"fr\"", third}) : "") +
                  ">" + One({"Hello", "", "a <b>c</b>", "{l.a}"});
          // A function defined inside the text: its page text is its own.
          if (!in_function && Chance(15)) Function();
          if (Fault(5)) out_ += "<ZtLOCALIZED-TOKEN NAME=\"l.t\" VALUE=\"1\">";
          if (Chance(5)) Item(depth + 1, in_function);
          Close("</ZtLOCALIZED-TEXT>");
        }
          break;
        case 3: {
          // A NAME that is an expression is refused.
          std::string fourth = cut_points_ ? " NAME=\"l.t\"" : " NAME=\"{l.a}\"";
          out_ += "<ZtLOCALIZED-TOKEN" +
                  (Usually(95) ? One({" NAME=\"l.t\"", " NAME=\"l.t\"", " NAME=\"g.c\"", fourth}) : "") +
                  Attribute("VALUE") + (Chance(5) ? "></ZtLOCALIZED-TOKEN>" : ">");
        }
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
    open_localized_ = false;
  }

  std::mt19937 random_;
  bool mark_false_blocks_;
  bool cut_points_;
  std::vector<CutPoint> cut_points_at_;
  int item_ = 0;   // the item being written
  int items_ = 0;  // items numbered so far
  // With cut points: the loops open around the current item (innermost
  // last), and whether an asynchronous, SMTP or localized block is open.
  std::vector<int> open_loops_;
  bool open_async_ = false;
  bool open_smtp_ = false;
  bool open_localized_ = false;
  std::string out_;
  int functions_ = 0;
  bool crossed_ = false;
  int false_depth_ = 0;
  // Where each marked false block begins and ends in out_, in source order.
  std::vector<std::pair<size_t, size_t>> false_blocks_;
};

// What a compiled program writes to the page, in order: the text of each
// string constant it outputs (as the assembly text quotes it), a mark for each
// computed value it outputs, and its localized texts. Texts are written one
// after the other, so a text cut in two pieces reads as the whole.
std::string Page_Output(std::string const& assembly) {
  std::unordered_map<std::string, std::string> constants;
  std::string page;
  std::string pushed;  // the constant the last instruction pushed, if it was one
  size_t at = 0;
  size_t const size = assembly.size();
  // The quoted text at `at` without its quotes (quotes inside are escaped); `at` moves past it.
  auto quoted = [&]() {
    size_t open = assembly.find('"', at);
    size_t close = open == std::string::npos ? std::string::npos : assembly.find('"', open + 1);
    if (close == std::string::npos) {
      at = size;
      return std::string();
    }
    at = close + 1;
    return assembly.substr(open + 1, close - open - 1);
  };
  // The rest of the line, with any quoted text in it.
  auto skip_line = [&]() {
    while (at < size && assembly[at] != '\n') {
      if (assembly[at] == '"')
        quoted();
      else
        at++;
    }
  };
  auto starts = [&](char const* text) { return assembly.compare(at, strlen(text), text) == 0; };
  while (at < size) {
    if (assembly[at] == '\n') {
      at++;
    } else if (starts(".string\t")) {
      size_t name = at + 8;
      size_t tab = assembly.find('\t', name);
      std::string key = assembly.substr(name, tab - name);
      at = tab;
      constants[key] = quoted();
    } else if (starts(".localized\t")) {
      page += "\x02" + quoted() + "|";
      page += quoted() + "|";
      page += quoted() + "\x02";
    } else if (starts("\tpushc\t")) {
      size_t end = assembly.find('\n', at);
      if (end == std::string::npos) end = size;
      pushed = assembly.substr(at + 7, end - at - 7);
      at = end;
    } else if (starts("\tout\n") || starts("\tout_comp\n")) {
      page += pushed.empty() ? std::string("\x01") : constants[pushed];
      pushed.clear();
      skip_line();
    } else {
      // Another instruction leaves a computed value; directives and labels leave the stack alone.
      if (assembly[at] == '\t') pushed.clear();
      skip_line();
    }
  }
  return page;
}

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

TEST(GeneratedSourcesTest, FalseConditionalBlocksChangeNothing) {
  int compared = 0;
  int failures = 0;
  unsigned const count = Source_Count();
  for (unsigned seed = 1; seed <= count && failures < 5; seed++) {
    SourceGenerator generator(seed, true);
    std::string source = generator.Source();
    if (!generator.Has_False_Blocks()) continue;
    TestApplication with_blocks;
    with_blocks.CommandLine_Process_Option('D', "YES");
    std::string assembly;
    if (compile_test::Compile_Text(source, with_blocks, &assembly) != 0) continue;
    std::string rest = generator.Without_False_Blocks();
    TestApplication without_blocks;
    without_blocks.CommandLine_Process_Option('D', "YES");
    std::string rest_assembly;
    int status = compile_test::Compile_Text(rest, without_blocks, &rest_assembly);
    compared++;
    if (status != 0 || Page_Output(assembly) != Page_Output(rest_assembly)) {
      failures++;
      ADD_FAILURE() << "seed " << seed << "\nsource:\n" << source << "\nwithout its false blocks:\n" << rest
                    << "\nstatus " << status << ", diagnostics:\n" << without_blocks.errors << "\nassembly:\n"
                    << assembly << "\nwithout its false blocks:\n" << rest_assembly;
    }
  }
  EXPECT_GT(compared, 30);
}

// A compiler application whose includes and inputs are files on disk.
class FilesApplication : public TestApplication {
 public:
  FileManager* filemanager() override { return &files_; }

 private:
  UNIXFileManager files_{this};
};

// Compiles the files as the inputs of one run, as ztc1 does; its status.
int Compile_Inputs(std::vector<std::string> const& inputs, FilesApplication& application, std::string* assembly) {
  StringOutput out;
  FileCompilerParser* parser = new FileCompilerParser(nullptr, &out, nullptr, &application, -1, -1,
                                                      PARSER_START_SOURCE, nullptr, nullptr, nullptr);
  int status = 0;
  for (size_t i = 0; i < inputs.size() && status == 0; i++) {
    Tokenizer* tokenizer = new Tokenizer(application.filemanager());
    if (!tokenizer->Open(String(inputs[i].c_str(), -1))) {
      delete tokenizer;
      status = 1;
      break;
    }
    delete parser->Set_Tokenizer(tokenizer);
    if (i + 1 == inputs.size()) parser->Last_File();
    status = parser->Start();
  }
  delete parser;
  int length = 0;
  char const* text = out.Contents(&length);
  assembly->assign(text ? text : "", static_cast<size_t>(length));
  return status;
}

// A source cut into files: two inputs, and included files (up to four deep)
// that stand for pieces of them. Page-text marks become "@n@" for file n.
struct SourceFiles {
  std::vector<std::string> paths;  // the inputs first
  std::vector<std::string> texts;
};

class SourceCutter {
 public:
  using CutPoint = SourceGenerator::CutPoint;

  SourceCutter(unsigned seed, std::string const& directory) : random_(seed), directory_(directory) {}

  SourceFiles Cut(std::string const& source, std::vector<CutPoint> const& cut_points) {
    source_ = &source;
    cut_points_ = &cut_points;
    files_ = SourceFiles();
    size_t middle = cut_points.empty() ? 0 : cut_points[Pick(0, static_cast<int>(cut_points.size()) - 1)].at;
    Add_File("first.zt");
    Add_File("second.zt");
    files_.texts[0] = Text_Of(0, 0, middle, 0);
    files_.texts[1] = Text_Of(1, middle, source.size(), 0);
    return files_;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  size_t Add_File(std::string const& name) {
    files_.paths.push_back(directory_ + "/" + name);
    files_.texts.emplace_back();
    return files_.paths.size() - 1;
  }

  // The source from begin to end, with its marks, as file number `file`
  // holds it: now and then a piece of it, between two places of one item, in
  // an included file.
  std::string Text_Of(size_t file, size_t begin, size_t end, int depth) {
    std::vector<CutPoint> inside;
    for (CutPoint const& point : *cut_points_)
      if (point.at >= begin && point.at <= end) inside.push_back(point);
    std::string text;
    size_t at = begin;
    int includes = depth < 4 && inside.size() > 2 ? Pick(0, 2) : 0;
    for (int i = 0, tries = 0; i < includes && tries < 8; tries++) {
      int from = Pick(0, static_cast<int>(inside.size()) - 1);
      if (inside[from].at < at) continue;
      std::vector<size_t> ends;
      for (size_t to = from + 1; to < inside.size(); to++)
        if (inside[to].item == inside[from].item && inside[to].at > inside[from].at) ends.push_back(inside[to].at);
      if (ends.empty()) continue;
      size_t stop = ends[Pick(0, static_cast<int>(ends.size()) - 1)];
      size_t included = Add_File("inc" + std::to_string(files_.paths.size()) + ".zt");
      text += Marked(file, at, inside[from].at) + "<ZtINCLUDE FILE=\"" + files_.paths[included] + "\">";
      files_.texts[included] = Text_Of(included, inside[from].at, stop, depth + 1);
      at = stop;
      i++;
    }
    return text + Marked(file, at, end);
  }

  std::string Marked(size_t file, size_t begin, size_t end) {
    std::string text;
    for (size_t i = begin; i < end; i++) {
      char c = (*source_)[i];
      if (c == '@')
        text += "@" + std::to_string(file) + "@";
      else
        text += c;
    }
    return text;
  }

  std::mt19937 random_;
  std::string directory_;
  std::string const* source_ = nullptr;
  std::vector<CutPoint> const* cut_points_ = nullptr;
  SourceFiles files_;
};

// Follows every path through the compiled code, jumps taken and not taken,
// with the files whose `sourcefile` may be in force, and reports each page
// text marked "@n@" that some path reaches under another file than n. A call
// of one of the program's functions leaves the callee's file in force; at a
// function's entry the caller's is.
class FileInForce {
 public:
  explicit FileInForce(std::vector<std::string> const& paths) : paths_(paths) {}

  // The faults found, one a line; empty when there is none.
  std::string Faults(std::string const& assembly) {
    Read(assembly);
    std::string faults;
    for (Segment const& segment : segments_) faults += Follow(segment);
    return faults;
  }

 private:
  static constexpr uint64_t kNothing = uint64_t{1} << 62;  // no `sourcefile` yet
  static constexpr uint64_t kOther = uint64_t{1} << 63;    // a caller's, a callee's, or another name

  struct Op {
    std::string mnemonic;
    std::string operand;
  };
  struct Segment {
    std::string name;
    bool function;
    std::vector<Op> ops;  // labels are ops without a mnemonic
    std::unordered_map<std::string, size_t> labels;
  };

  void Read(std::string const& text) {
    segments_.assign(1, Segment{"the code outside functions", false, {}, {}});
    constants_.clear();
    script_functions_.clear();
    size_t current = 0;
    size_t at = 0;
    auto line_end = [&]() {
      // To the end of the line; a quoted text may hold line breaks.
      while (at < text.size() && text[at] != '\n') {
        if (text[at] == '"') {
          size_t close = text.find('"', at + 1);
          at = close == std::string::npos ? text.size() : close + 1;
        } else {
          at++;
        }
      }
    };
    while (at < text.size()) {
      if (text[at] == '\n') {
        at++;
        continue;
      }
      size_t start = at;
      line_end();
      std::string item = text.substr(start, at - start);
      if (item[0] == '\t') {
        size_t tab = item.find('\t', 1);
        Op op{item.substr(1, tab == std::string::npos ? std::string::npos : tab - 1),
              tab == std::string::npos ? "" : item.substr(tab + 1)};
        segments_[current].ops.push_back(op);
      } else if (item.compare(0, 8, ".string\t") == 0) {
        size_t tab = item.find('\t', 8);
        size_t open = item.find('"', tab);
        constants_[item.substr(8, tab - 8)] = item.substr(open + 1, item.size() - open - 2);
      } else if (item.compare(0, 10, ".function ") == 0) {
        size_t tab = item.find('\t', 10);
        std::string name = item.substr(10, tab == std::string::npos ? std::string::npos : tab - 10);
        if (item.find("\texternal") == std::string::npos) script_functions_.insert(name);
        segments_.push_back(Segment{"function " + name, true, {}, {}});
        current = segments_.size() - 1;
      } else if (item == ".endfunction") {
        current = 0;
      } else if (item.size() > 2 && item.compare(0, 2, "L_") == 0 && item.back() == ':') {
        Segment& segment = segments_[current];
        segment.labels[item.substr(0, item.size() - 1)] = segment.ops.size();
        segment.ops.push_back(Op{"", item});
      }
    }
  }

  uint64_t File_Bit(std::string const& constant) const {
    auto text = constants_.find(constant);
    if (text != constants_.end())
      for (size_t i = 0; i < paths_.size(); i++)
        if (paths_[i] == text->second) return uint64_t{1} << i;
    return kOther;
  }

  std::string Names(uint64_t files) const {
    std::string names;
    for (size_t i = 0; i < paths_.size(); i++)
      if (files & (uint64_t{1} << i)) names += " " + paths_[i].substr(paths_[i].rfind('/') + 1);
    if (files & kNothing) names += " (none yet)";
    if (files & kOther) names += " (another)";
    return names;
  }

  // The file whose marks a pushed text holds; -1 for none.
  int Marked_File(std::string const& constant) const {
    auto text = constants_.find(constant);
    if (text == constants_.end()) return -1;
    size_t at = text->second.find('@');
    if (at == std::string::npos) return -1;
    return std::atoi(text->second.c_str() + at + 1);
  }

  std::string Follow(Segment const& segment) {
    size_t const count = segment.ops.size();
    std::vector<uint64_t> in(count, 0);
    std::vector<size_t> work;
    auto reach = [&](size_t op, uint64_t files) {
      if (op >= count || (in[op] | files) == in[op]) return;
      in[op] |= files;
      work.push_back(op);
    };
    reach(0, segment.function ? kOther : kNothing);
    while (!work.empty()) {
      size_t i = work.back();
      work.pop_back();
      Op const& op = segment.ops[i];
      uint64_t files = in[i];
      if (op.mnemonic == "sourcefile") files = File_Bit(op.operand);
      if (op.mnemonic == "call" && script_functions_.count(op.operand)) files = kOther;
      if (op.mnemonic == "ret" || op.mnemonic == "retn" || op.mnemonic == "exit") continue;
      if (!op.mnemonic.empty() && op.operand.compare(0, 2, "L_") == 0) {
        auto target = segment.labels.find(op.operand.substr(0, op.operand.find(',')));
        if (target != segment.labels.end()) reach(target->second, files);
        if (op.mnemonic == "jmp") continue;
      }
      reach(i + 1, files);
    }
    std::string faults;
    for (size_t i = 1; i < count; i++) {
      Op const& op = segment.ops[i];
      if ((op.mnemonic != "out" && op.mnemonic != "out_comp") || !in[i]) continue;
      Op const& pushed = segment.ops[i - 1];
      int file = pushed.mnemonic == "pushc" ? Marked_File(pushed.operand) : -1;
      if (file < 0 || in[i] == uint64_t{1} << file) continue;
      faults += "in " + segment.name + ", text " + pushed.operand + " of" + Names(uint64_t{1} << file) +
                " runs under" + Names(in[i]) + "\n";
    }
    return faults;
  }

  std::vector<std::string> const& paths_;
  std::vector<Segment> segments_;
  std::unordered_map<std::string, std::string> constants_;
  std::unordered_set<std::string> script_functions_;
};

TEST(GeneratedSourcesTest, CodeRunsUnderTheFileItCameFrom) {
  ScratchDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  int checked = 0;
  int failures = 0;
  unsigned const count = Source_Count();
  for (unsigned seed = 1; seed <= count && failures < 5; seed++) {
    SourceGenerator generator(seed, false, true);
    std::string source = generator.Source();
    SourceFiles files = SourceCutter(seed, directory.path()).Cut(source, generator.Cut_Points());
    for (size_t i = 0; i < files.paths.size(); i++) std::ofstream(files.paths[i], std::ios::binary) << files.texts[i];
    FilesApplication application;
    application.CommandLine_Process_Option('D', "YES");
    std::string assembly;
    if (Compile_Inputs({files.paths[0], files.paths[1]}, application, &assembly) != 0) continue;
    checked++;
    std::string faults = FileInForce(files.paths).Faults(assembly);
    std::string refused = Assemble_Text(assembly);
    if (!refused.empty()) faults += "the assembler refuses it:\n" + refused;
    if (faults.empty()) continue;
    failures++;
    std::string listing;
    for (size_t i = 0; i < files.paths.size(); i++) listing += files.paths[i] + ":\n" + files.texts[i] + "\n";
    ADD_FAILURE() << "seed " << seed << "\n" << faults << "files:\n" << listing << "assembly:\n" << assembly;
  }
  EXPECT_GT(checked, 30);
}

TEST(GeneratedSourcesTest, PageOutputReadsTheTextsTheProgramWrites) {
  std::string const assembly =
      "\n.string\ts_0\t\"t.zt\"\n\tsourcefile\ts_0\n.string\ts_1\t\"a\n b\"\n\tpushc\ts_1\n\tout_comp"
      "\n.local\tl_0\t\"v\"\n\tpushl\tl_0\n\tout\n.string\ts_2\t\"\\22>\"\n\tpushc\ts_2\n\tout"
      "\n.localized\t\"en\"\t\"x\"\t\"t\"\n\tpushc\ts_1\n\tlocalize\n; end of compiled file\n";
  EXPECT_EQ("a\n b\x01\\22>\x02" "en|x|t\x02", Page_Output(assembly));
}

}  // namespace
