/*
 * Checks the expression parser by comparing the events it raises with an expected log, one line of
 * text per event. Parse tokenizes a short source, feeds it token by token to an ExpressionParser
 * and returns an Outcome with the log, the final state and the text left unread. RecordingParser
 * takes the place of the code generator behind the parser, and RecordingQueue writes into the same
 * log, so variable instructions keep their place among the other events. The tests then compare
 * these outcomes with literal text, which makes the order and spelling of each logged line part of
 * the check.
 */
#include "compiler/expression_parser.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "compiler/opcode_queue.h"
#include "compiler/parser.h"
#include "compiler/tokenizer.h"

namespace {

// A null pointer gives an empty string whatever the length says, so an argument passed as null
// prints as nothing.
std::string Text(const char* text, int length) { return text ? std::string(text, length) : std::string(); }

// Records every event of the expression parser as one line of text.
class RecordingParser : public Parser {
 public:
  explicit RecordingParser(Tokenizer* tokenizer) : Parser(tokenizer, nullptr, PARSER_START_SOURCE) {}

  // Codes below 100 count as warnings and return 0, so the caller goes on; the rest return 1. Code
  // 175 is logged as "CE_175 " plus the message. The line number is left out of the log, so
  // expected texts do not depend on it.
  int CompileError(ErrorCode code, String const& message, int, String*) override {
    log += (code < 100 ? "CW_" : "CE_") + std::to_string(code) + " " + Text(message.buffer, message.length) + "\n";
    return code < 100 ? 0 : 1;
  }
  int Reset_Expression() override { return Add("reset-expression"); }
  int Reset_Output() override { return Add("reset-output"); }
  int Expression_Variable(char const* name, int length, Variable_Scope scope, char const* alias, int alias_length,
                          char const* text, int text_length) override {
    return Add("var " + Text(name, length) + " scope " + std::to_string(scope) + " alias " +
               Text(alias, alias_length) + " text " + Text(text, text_length));
  }
  // Operator 5 with precedence 4, two operands, type 1 and no flags is logged as "op 5 p4 n2 t1
  // f0". In the last field 1 is FLAG_INLINE_CALL and 2 is FLAG_PREFIX.
  int Expression_Operator(int id, int precedence, int operands, int type, int flags) override {
    return Add("op " + std::to_string(id) + " p" + std::to_string(precedence) + " n" + std::to_string(operands) +
               " t" + std::to_string(type) + " f" + std::to_string(flags));
  }
  int Expression_StartParen() override { return Add("("); }
  int Expression_StartFunctionCall(char const* text, int length, int inline_call) override {
    return Add("call " + Text(text, length) + (inline_call ? " inline" : ""));
  }
  int Expression_CloseParen() override { return Add(")"); }
  int Expression_StringLiteral(char const* text, int length) override { return Add("string " + Text(text, length)); }
  int Expression_NumericLiteral(char const* text, int length) override { return Add("int " + Text(text, length)); }
  int Expression_FloatLiteral(char const* text, int length) override { return Add("float " + Text(text, length)); }
  int Expression_Member(char const* text, int length) override { return Add("member " + Text(text, length)); }
  // Has no return value, so the answer from Add is dropped and a matching `reject` line has no
  // effect here; the same holds for the "find" line below.
  void Capture_Expression_Text(int capture) override { Add("capture " + std::to_string(capture)); }
  // The fixed ident 7 turns up again in the log when the parser pops into the variable it looked
  // up, as "pop 7 scope 0".
  int Find_Variable_Ident(char const* name, int length, Variable_Scope scope) override {
    Add("find " + Text(name, length) + " scope " + std::to_string(scope));
    return 7;
  }
  // A constant in place of a generated ident keeps scratch names predictable, as in
  // __scratch_funcdo_0_ID.
  String ScratchVariable_Ident() override { return String("ID"); }
  int Decrement_Stackcount() override { return Add("decrement"); }
  OpcodeQueue* Opcode_Queue() override;

  // The line is logged before it is compared, so a rejected event still appears in the log.
  // `reject` must equal the whole line, without its line break.
  int Add(std::string const& line) {
    log += line + "\n";
    return reject == line ? 1 : 0;
  }

  std::string log;
  std::string reject;  // an event answered with an error
};

// Records the instructions the expression parser queues itself.
class RecordingQueue : public OpcodeQueue {
 public:
  // There is no parser behind this queue, hence the null. The overrides below answer 0 without
  // logging, except for variable instructions, which go to the recorder's log.
  explicit RecordingQueue(RecordingParser* recorder) : OpcodeQueue(nullptr, OPCODEQUEUE_OUTPUT), recorder(recorder) {}
  void Clear_RHS() override {}
  int Queue_Generated_Label(ParserLabelType, int) override { return 0; }
  int Queue_Opcode_With_Label(int, ParserLabelType, int) override { return 0; }
  int Queue_Opcode_With_Label_and_Immediate(int, ParserLabelType, int, int) override { return 0; }
  int Queue_Opcode(int, double) override { return 0; }
  int Queue_Opcode(int, int, int) override { return 0; }
  int Queue_Opcode(int, const char*, int, int) override { return 0; }
  // A nonzero operation is logged as "pop", zero as "push"; the last two arguments do not reach
  // the log.
  int Queue_Variable_Instruction(int operation, int ident, Variable_Scope scope, int, int) override {
    return recorder->Add((operation ? "pop " : "push ") + std::to_string(ident) + " scope " + std::to_string(scope));
  }
  void Flush() override {}
  RecordingParser* recorder;
};

// Stands after RecordingQueue because it needs the complete class. Each call deletes the queue
// handed out before, even one made for another RecordingParser, so a caller may use the pointer
// only until the next call.
OpcodeQueue* RecordingParser::Opcode_Queue() {
  static RecordingQueue* queue = nullptr;
  delete queue;
  queue = new RecordingQueue(this);
  return queue;
}

struct Outcome {
  std::string log;
  ParserState state = PARSER_IN_EXPRESSION;
  std::string rest;  // what the tag parser reads next
};

// Feeds the tokens of an expression (the text between the braces, then the
// rest of the attribute) as the tag parser does, then the final flush.
Outcome Parse(const char* source, const char* reject = "") {
  Tokenizer* tokenizer = new Tokenizer(source, static_cast<int>(strlen(source)), 0);
  RecordingParser parser(tokenizer);
  parser.reject = reject;
  ExpressionParser expression(&parser);
  expression.Start_Of_Expression();
  tokenizer->in_expression = 1;
  Outcome run;
  for (;;) {
    const char* text;
    int length;
    int token = tokenizer->Get_Next_Token(&text, length);
    // The closing brace is consumed but not passed to the expression parser; the flush after the
    // loop ends the expression instead.
    if (token == TOKEN_END || token == TOKEN_CLOSE_BRACE) break;
    int result = expression.Process_Expression_Fragment(static_cast<Tokenizer_TokenType>(token), text, length,
                                                        tokenizer, &run.state);
    // Only nonzero results are logged. A result of 1 does not end the loop by itself: the next
    // token is still fed unless the state has changed, while 2 stops at once.
    if (result) parser.log += "result " + std::to_string(result) + "\n";
    if (result == 2 || run.state != PARSER_IN_EXPRESSION) break;
  }
  // Brings out a name or number still buffered when the tokens end. It also runs after an error,
  // so the expected logs prove that nothing of an abandoned expression is left in the buffer.
  expression.Process_Expression_Fragment(TOKEN_DATA_RAN_OUT, nullptr, 0, nullptr, nullptr);
  // The same tokenizer reads on from where the expression parser stopped, so `rest` shows how much
  // input an abandoned expression used up.
  const char* text;
  int length;
  while (tokenizer->Get_Next_Token(&text, length) != TOKEN_END) run.rest += Text(text, length);
  run.log = parser.log;
  return run;
}

struct Case {
  const char* expression;
  const char* events;
};

TEST(ExpressionParserTest, TokensBecomeEvents) {
  // Whether a minus belongs to the number depends on what surrounds it: "-5" is one literal, "- 5"
  // is operator 6 followed by 5, and after a complete operand, as in 'a'-1, it is operator 6 too.
  // Brackets come out as a pair, operator 22 to open and 3 to close.
  const Case cases[] = {
      {"l.a + 1", "var a scope 0 alias  text l.a\nop 5 p4 n2 t1 f0\nint 1\n"},
      {"-2 * l.x", "int -2\nop 18 p5 n2 t1 f0\nvar x scope 0 alias  text l.x\n"},
      {".5", "float 0.5\n"},
      {"-.5", "float -0.5\n"},
      {"-5", "int -5\n"},
      {"0x1F", "int 0x1F\n"},
      {"- 5", "op 6 p4 n2 t1 f0\nint 5\n"},
      {"l.a++", "var a scope 0 alias  text l.a\nop 29 p8 n1 t1 f0\n"},
      {"++l.a", "op 29 p8 n1 t1 f2\nvar a scope 0 alias  text l.a\n"},
      {"l.my\\-var", "var my-var scope 0 alias  text l.my-var\n"},
      {"g.a.b", "var a.b scope 1 alias  text g.a.b\n"},
      {"cust.d.f", "var f scope 3 alias cust text cust.d.f\n"},
      {"x", "var x scope 5 alias  text x\n"},
      {"l.mod mod 2", "var mod scope 0 alias  text l.mod\nop 0 p6 n2 t1 f0\nint 2\n"},
      {"not l.a", "op 30 p7 n1 t3 f0\nvar a scope 0 alias  text l.a\n"},
      {"'a\\'b' $ 'c'", "string a\\'b\nop 14 p4 n2 t2 f0\nstring c\n"},
      {"f(l.a, 2)",
       "call f\nvar a scope 0 alias  text l.a\nop 9 p1 n0 t0 f0\nint 2\n)\n"},
      {"(l.a)", "(\nvar a scope 0 alias  text l.a\n)\n"},
      {"l.x[1]:name",
       "var x scope 0 alias  text l.x\nop 22 p8 n1 t0 f0\nint 1\nop 3 p2 n1 t0 f0\nop 37 p8 n1 t0 f0\n"
       "member name\n"},
      // An element and a literal complete an operand: postfix increment, binary minus.
      {"l.x[1]++",
       "var x scope 0 alias  text l.x\nop 22 p8 n1 t0 f0\nint 1\nop 3 p2 n1 t0 f0\nop 29 p8 n1 t1 f0\n"},
      {"l.x[1]-1",
       "var x scope 0 alias  text l.x\nop 22 p8 n1 t0 f0\nint 1\nop 3 p2 n1 t0 f0\nop 6 p4 n2 t1 f0\nint 1\n"},
      {"'a'-1", "string a\nop 6 p4 n2 t1 f0\nint 1\n"},
      // A number directly before a parenthesis is not lost.
      {"2(3)", "int 2\n(\nint 3\n)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.expression).log, c.events) << c.expression;
}

TEST(ExpressionParserTest, Diagnostics) {
  // An event can precede its error: "1.2.3" is first raised as a float and then refused. The
  // unclosed quote is the one row with result 2, which ends the loop in Parse.
  const Case cases[] = {
      {"1.2.3", "float 1.2.3\nCE_212 Invalid float value \"1.2.3\"\nresult 1\n"},
      {"fmt", "CE_177 Operator \"fmt\" is obsolete\nresult 1\n"},
      {"l.a:(", "var a scope 0 alias  text l.a\nop 37 p8 n1 t0 f0\nCE_172 Expected member name, found '('\n"
                "result 1\n"},
      {"'abc", "CE_106 Found end of file when looking for single quote\nresult 2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.expression).log, c.events) << c.expression;
}

TEST(ExpressionParserTest, MinusWithoutANumberIsRefused) {
  // No one-operand minus: a sign before a name, a parenthesis or a literal
  // is reported and the rest of the value is skipped.
  for (const char* expression : {"-l.a}\" NAME=\"x\"", "-(l.a)}\" NAME=\"x\"", "-'a'}\" NAME=\"x\"",
                                 "-[g.f].fn()}\" NAME=\"x\""}) {
    Outcome run = Parse(expression);
    EXPECT_EQ(run.log, "reset-expression\nreset-output\nCE_175 Found unexpected \"-\" in expression\n") << expression;
    // The text after the brace plays the rest of the tag. Both the brace and the double quote
    // after it must be consumed, leaving the attribute with its leading space.
    EXPECT_EQ(run.state, PARSER_IN_TAG);
    EXPECT_EQ(run.rest, " NAME=\"x\"");
  }
}

TEST(ExpressionParserTest, UnexpectedTokenSkipsToTheEndOfTheValue) {
  Outcome run = Parse("l.a < 2}\" X");
  EXPECT_EQ(run.log,
            "var a scope 0 alias  text l.a\nreset-expression\nreset-output\nCE_175 Found unexpected \"<\" in expression\n");
  EXPECT_EQ(run.state, PARSER_IN_TAG);
  EXPECT_EQ(run.rest, " X");

  // Here no double quote follows the brace, so the skip reports a second error. Its message names
  // the "=" that started the skip, not the token found in place of the quote.
  run = Parse("l.a = 2} X");
  EXPECT_EQ(run.log,
            "var a scope 0 alias  text l.a\nreset-expression\nreset-output\nCE_175 Found unexpected \"=\" in expression\n"
            "CE_175 Found unexpected \"=\" in expression on scan for end of expression.\n");
}

TEST(ExpressionParserTest, InlineCallWithNestedInlineCall) {
  // The nested call is compiled first and its result popped into a scratch variable. The outer
  // call's text then holds l.__scratch_funcdo_0_ID where "[ g.f2 ].inner( 1 )" stood. Operators 22
  // and 3 are logged for the outer brackets only.
  Outcome run = Parse("[ g.file ].fn( l.x, [ g.f2 ].inner( 1 ) )");
  EXPECT_EQ(run.log,
            "op 22 p8 n1 t0 f2\n"
            "var file scope 1 alias  text g.file\n"
            "op 3 p2 n1 t0 f1\n"
            "var f2 scope 1 alias  text g.f2\n"
            "decrement\n"
            "call inner( 1 ) inline\n"
            "find __scratch_funcdo_0_ID scope 0\n"
            "pop 7 scope 0\n"
            "decrement\n"
            "call fn( l.x, l.__scratch_funcdo_0_ID ) inline\n");
}

// An error in an inline call gives up the rest of the expression: nothing
// after it is compiled or reported.
TEST(ExpressionParserTest, InlineCallErrors) {
  // Input that ends inside the argument list gives CE_112; input that ends before any parenthesis
  // gives CE_175. Both then reset the expression and the output.
  EXPECT_EQ(Parse("[ g.f ].fn( 1").log,
            "op 22 p8 n1 t0 f2\nvar f scope 1 alias  text g.f\nop 3 p2 n1 t0 f1\n"
            "CE_112 Missing close parenthesis in inline ZtDO expression.\nreset-expression\nreset-output\nresult 1\n");
  EXPECT_EQ(Parse("[ g.f ].fn").log,
            "op 22 p8 n1 t0 f2\nvar f scope 1 alias  text g.f\nop 3 p2 n1 t0 f1\n"
            "CE_175 Found unexpected end of file in inline ZtDO expression.\nreset-expression\nreset-output\n"
            "result 1\n");
  // A rejected inline bracket leaves no call to read.
  EXPECT_EQ(Parse("[ g.f ].fn(1)", "op 3 p2 n1 t0 f1").log,
            "op 22 p8 n1 t0 f2\nvar f scope 1 alias  text g.f\nop 3 p2 n1 t0 f1\nreset-expression\n"
            "reset-output\nresult 1\n");
}

}  // namespace
