/*
 * Turns the tokens of an expression into calls on the Parser for operators, literals, variables
 * and function calls. Process_Expression_Fragment takes one token at a time; an unfinished operand
 * gathers in buffer, state tells what it is so far, and Expression_Flush hands it over once a
 * later token ends it. operand_seen then decides whether a minus is a sign or a subtraction. A "]"
 * followed by a dot starts an inline call, for which Parse_Funcdo pulls tokens itself and feeds
 * nested file parts back through Process_Expression_Fragment. Start_Of_Expression has to run
 * before each new expression, because the operand flag and nesting count outlive single tokens.
 */
#include "compiler/expression_parser.h"

#include <cstring>
#include <vector>

#include "compiler/compiler_application.h"
#include "compiler/compiler_parser_types.h"
#include "compiler/opcode_queue.h"
#include "program/variable_hash.h"

namespace {

// Token codes of the tokenizer.
enum {
  // Compared directly with what the tokenizer returns, so these values have to stay equal to its
  // own numbering.
  TK_WORD = 3,
  TK_DOUBLE_QUOTE = 5,
  TK_QUOTE = 6,
  TK_OPERATOR = 7,
  TK_NUMBER = 8,
  TK_CLOSE_BRACE = 11,
  TK_OPEN_PAREN = 12,
  TK_CLOSE_PAREN = 13,
  TK_DOT = 14,
  TK_WHITESPACE = 15,
  TK_FLUSH = 16,
  TK_END = 17,
  // Success from Read_Until; any other value is taken as the input ending before the closing
  // quote.
  TK_FOUND = 19
};

// Buffer states.
enum {
  EMPTY = 0,
  // A name that ends in a dot for now, such as "l."; the next word turns it back into NAME.
  NAME_AFTER_DOT = 1,
  NUMBER = 2,
  // The buffer holds a minus whose meaning is still open: a number makes it a negative literal, a
  // blank makes it the operator.
  SIGN = 3,
  // Set by the member operator. The next word is not looked up as an operator in this state, so a
  // member may share an operator's name.
  MEMBER = 4,
  NAME = 5,
  INLINE_BRACKET = 6,
  INLINE_DOT = 7,
  INLINE_NAME = 8
};

// Operator ids with a meaning of their own here.
enum { OP_ID_FMT = 2, OP_ID_CLOSE_BRACKET = 3, OP_ID_DECREMENT = 10, OP_ID_OPEN_BRACKET = 22, OP_ID_SUBSTR = 23,
       OP_ID_INCREMENT = 29, OP_ID_CALL = 35, OP_ID_MEMBER = 37 };



}  // namespace

ExpressionParser::ExpressionParser(Parser* parser)
    : parser(parser), minus_operator(nullptr), operand_seen(0), state(EMPTY), paren_depth(0) {
  minus_operator = operators.Lookup("-", 1);
  if (!minus_operator)
    Report(Diagnostic::E113_InternalErrorExpressionparserFailedIdentify, {"-"});
}

ExpressionParser::~ExpressionParser() {}

// The nesting count is cleared here because an abandoned expression leaves its open levels
// counted.
void ExpressionParser::Start_Of_Expression() {
  operand_seen = 0;
  nesting = 0;
  Reset();
}

// Leaves operand_seen alone, since an operand that has just been flushed must still be known to
// the next operator.
void ExpressionParser::Reset() {
  buffer.clear();
  state = EMPTY;
}

// Passes on the result of CompileError, which callers return as their own: zero lets the
// expression go on, anything else stops it.
int ExpressionParser::Report(Diagnostic id, std::initializer_list<DiagnosticArg> args, int line) {
  return parser->CompileError(Diagnostic_Code(id), Diagnostic_Text(id, args), line, nullptr);
}

// Returns 0 once the rest of the expression has been skipped, because the tokenizer then stands
// where tag parsing can resume. Without a tokenizer, or inside a file part, the result is forced
// to be nonzero so that the caller stops.
int ExpressionParser::Unexpected(const char* text, int length, Tokenizer* tokenizer, ParserState* parser_state) {
  String token(text, length);
  parser->Reset_Expression();
  parser->Reset_Output();
  Reset();
  int result = Report(Diagnostic::E175_UnexpectedExpression, {DiagnosticArg(text, length)});
  // Inside the file part of an inline call the enclosing expression is given up instead.
  if (!tokenizer || file_part) return result ? result : 1;
  if (Skip_To_End(tokenizer, parser_state, parser_state != nullptr))
    Report(Diagnostic::E175_UnexpectedExpressionScanEndExpression, {token});
  return 0;
}

// Reads past the closing brace and the double quote after it. Returns 1 if some other token stood
// in the quote's place; that token is consumed all the same.
int ExpressionParser::Skip_To_End(Tokenizer* tokenizer, ParserState* parser_state, bool stay_at_end) {
  const char* t = nullptr;
  int n;
  for (;;) {
    int code = tokenizer->Get_Next_Token(&t, n);
    if (code == TK_END && stay_at_end) return 0;
    if (code == TK_CLOSE_BRACE || code == TK_END) break;
  }
  // The end of the input where the closing quote belongs: the tag parser
  // reports it after the brace, as the end of the file.
  t = nullptr;
  if (stay_at_end && parser_state && tokenizer->Peek(&t, n) == TK_END && !t) {
    tokenizer->in_expression = 0;
    *parser_state = PARSER_AFTER_CLOSE_BRACE;
    return 0;
  }
  int missing = tokenizer->Get_Next_Token(&t, n) != TK_DOUBLE_QUOTE;
  // The rest of the tag is read as tag syntax again.
  tokenizer->in_expression = 0;
  if (parser_state) *parser_state = PARSER_IN_TAG;
  return missing;
}

// Inside a file part the tokenizer covers only the text between the brackets, so nothing is
// skipped there. The 1 travels up to the "]" case of the outermost expression, which abandons
// again with the real tokenizer.
int ExpressionParser::Abandon(Tokenizer* tokenizer, ParserState* parser_state) {
  parser->Reset_Expression();
  parser->Reset_Output();
  Reset();
  operand_seen = 0;
  if (tokenizer && !file_part) Skip_To_End(tokenizer, parser_state, true);
  return 1;
}

// Parentheses, brackets and inline calls share this count. Level kMaxNesting is still accepted,
// the next one is refused.
int ExpressionParser::Nest(Tokenizer* tokenizer, ParserState* parser_state) {
  if (++nesting <= kMaxNesting) return 0;
  Report(Diagnostic::E236_ExpressionNestedTooDeeply, {kMaxNesting});
  return Abandon(tokenizer, parser_state);
}

// Zero asks for the next token. A 2, as from a string cut off by the end of input, is passed up
// through inline calls without the skipping that a 1 sets off.
int ExpressionParser::Process_Expression_Fragment(Tokenizer_TokenType token, const char* text, int length,
                                                  Tokenizer* tokenizer, ParserState* parser_state) {
  int result = 0;
  switch (token) {
    case TK_WORD:
      if (state == EMPTY) {
        const _OperatorLookup* op = operators.Lookup(text, length);
        if (op) {
          if (op->id == OP_ID_FMT || op->id == OP_ID_SUBSTR)
            return Report(Diagnostic::E177_OperatorObsolete, {DiagnosticArg(text, length)});
          // The call operator stands only for the calls the parser makes itself.
          if (op->id == OP_ID_CALL) return Unexpected(text, length, tokenizer, parser_state);
          operand_seen = 0;
          return parser->Expression_Operator(op->id, op->precedence, op->operands, op->type, 0);
        }
        // Held back because the next token decides: "(" makes it a function call, a dot extends
        // it, an operator or blank makes it a variable.
        buffer.assign(text, length);
        state = NAME;
        return 0;
      }
      // There is no one-operand minus: a sign cannot start a name, nor a
      // number that goes on in word characters (-1e5).
      if (state == SIGN || (state == NUMBER && !buffer.empty() && buffer[0] == '-'))
        return Unexpected("-", 1, tokenizer, parser_state);
      // A word after buffered digits makes the whole a name: 2 followed by x becomes the NAME 2x.
      buffer.append(text, length);
      if (state == INLINE_DOT)
        state = INLINE_NAME;
      else if (state != MEMBER && state != INLINE_NAME)
        state = NAME;
      return 0;

    case TK_QUOTE: {
      if (state == SIGN) return Unexpected("-", 1, tokenizer, parser_state);
      // Taken before reading, so that an unclosed string is reported at its opening quote.
      int line = parser->Linenumber();
      const char* s = nullptr;
      int n = 0;
      int code = tokenizer ? tokenizer->Read_Until(&s, n, '\'', '\\') : parser->Read_Until(&s, n, '\'');
      if (code != TK_FOUND) {
        Report(Diagnostic::E106_EndFileLookingSingleQuote, {}, line);
        return 2;
      }
      if (tokenizer && n > 0 && memchr(s, 0, static_cast<size_t>(n))) parser->Report_Nul(line);
      // The length read includes the closing quote: 'ab' gives n = 3 and a literal of 2
      // characters.
      result = parser->Expression_StringLiteral(s, n - 1);
      // A literal completes an operand, so that a following "-" is the operator.
      operand_seen = 1;
      return result;
    }

    case TK_OPERATOR: {
      // In 3*-1 the "*" has cleared operand_seen, so the minus is kept as a sign. In 3-1 the state
      // is still NUMBER, so it goes on as the operator.
      if (!operand_seen && state == EMPTY && length == 1 && text[0] == '-') {
        buffer.assign(text, 1);
        state = SIGN;
        return 0;
      }
      // A sign before a bracket would vanish with the flush below.
      if (state == SIGN && length == 1 && text[0] == '[') return Unexpected("-", 1, tokenizer, parser_state);
      result = Expression_Flush();
      if (result) return result;
      // Read after the flush, which may just have completed the left operand: l.x++ gets no prefix
      // flag, ++l.x does.
      int flags = operand_seen ? 0 : FLAG_PREFIX;
      if (length == 1 && text[0] == ']' && tokenizer) {
        const char* s;
        int n;
        // Only peeked at, because Parse_Funcdo expects to read the dot itself.
        if (tokenizer->Peek(&s, n) == TK_DOT) {
          state = INLINE_BRACKET;
          flags |= FLAG_INLINE_CALL;
        }
      }
      const _OperatorLookup* op = operators.Lookup(text, length);
      if (!op)
        return Report(Diagnostic::E113_InternalErrorExpressionparserFailedIdentify, {DiagnosticArg(text, length)});
      if (op->id == OP_ID_OPEN_BRACKET && (result = Nest(tokenizer, parser_state))) return result;
      if (op->id == OP_ID_CLOSE_BRACKET && nesting > 0) nesting--;
      result = parser->Expression_Operator(op->id, op->precedence, op->operands, op->type, flags);
      // A refused "]" of an inline call leaves no call to read.
      if (result && state == INLINE_BRACKET) return result == 2 ? result : Abandon(tokenizer, parser_state);
      if (result) return result;
      if (state == INLINE_BRACKET) {
        result = Parse_Funcdo(tokenizer, 0, parser_state);
        state = EMPTY;
        operand_seen = 1;
        // An error inside the call leaves the rest of the expression without sense.
        if (result == 1) return Abandon(tokenizer, parser_state);
        return result;
      }
      if (op->id == OP_ID_MEMBER) state = MEMBER;
      // An increment or decrement leaves operand_seen as it was: after l.x++ a minus subtracts,
      // while after a leading ++ an operand is still due.
      if (op->id == OP_ID_CLOSE_BRACKET)
        operand_seen = 1;  // an element is an operand: l.x[1]++ is postfix, l.x[1]-1 a subtraction
      else if (op->id != OP_ID_INCREMENT && op->id != OP_ID_DECREMENT)
        operand_seen = 0;
      return 0;
    }

    case TK_NUMBER:
      // The digits after a point complete the number at once: 1, a dot and 5 build "1.5", which is
      // flushed here. A first group of digits waits, as a dot may follow.
      buffer.append(text, length);
      if (state == EMPTY || state == SIGN)
        state = NUMBER;
      else if (state == NUMBER)
        return Expression_Flush();
      return 0;

    case TK_OPEN_PAREN:
      if (state != INLINE_NAME && (result = Nest(tokenizer, parser_state))) return result;
      switch (state) {
        case NAME:
          result = parser->Expression_StartFunctionCall(buffer.c_str(), static_cast<int>(buffer.size()), 0);
          Reset();
          return result;
        case INLINE_NAME:
          buffer += '(';
          paren_depth++;
          return 0;
        case MEMBER:
          result = Report(Diagnostic::E172_ExpectedMemberName);
          Reset();
          return result;
        case SIGN:
          return Unexpected("-", 1, tokenizer, parser_state);
        case NUMBER:
        case NAME_AFTER_DOT:
          // The buffered operand stands before the parenthesis as if a blank
          // separated them, rather than vanishing.
          result = Expression_Flush();
          if (result) return result;
          break;
        default:
          break;
      }
      result = parser->Expression_StartParen();
      Reset();
      return result;

    case TK_CLOSE_PAREN:
      if (state == INLINE_NAME) {
        buffer += ')';
        paren_depth--;
        if (paren_depth < 0) return Report(Diagnostic::E173_CloseParenExpectingOpen);
        if (paren_depth == 0) {
          parser->Capture_Expression_Text(0);
          return Expression_Flush();
        }
        return 0;
      }
      if (nesting > 0) nesting--;
      result = Expression_Flush();
      if (result == 0) result = parser->Expression_CloseParen();
      // The closed group is an operand. For f()-1 the flush finds an empty buffer and sets
      // nothing, so without this the minus would be taken as a sign.
      operand_seen = 1;
      return result;

    case TK_DOT:
      switch (state) {
        case EMPTY:
          state = NUMBER;
          break;
        case NAME_AFTER_DOT:
        case NAME:
          state = NAME_AFTER_DOT;
          break;
        case INLINE_BRACKET:
          state = INLINE_DOT;
          parser->Capture_Expression_Text(1);
          paren_depth = 0;
          break;
        case INLINE_DOT:
          result = Report(Diagnostic::E173_ExpectingFunctionName);
          break;
        default:
          break;
      }
      buffer += '.';
      return result;

    case TK_WHITESPACE:
      if (state == SIGN) {
        result = parser->Expression_Operator(minus_operator->id, minus_operator->precedence,
                                             minus_operator->operands, minus_operator->type, 0);
        if (result) return result;
      }
      if (state != INLINE_NAME) return Expression_Flush();
      return 0;

    case TK_FLUSH:
      return Expression_Flush();

    default:
      return Unexpected(text, length, tokenizer, parser_state);
  }
}

// With nothing buffered this does nothing and returns 0, so it may be called at any token
// boundary. The buffer is cleared even when the parser refuses the operand.
int ExpressionParser::Expression_Flush() {
  int result = 0;
  switch (state) {
    case NAME_AFTER_DOT:
    case NAME: {
      std::string stripped;
      stripped.reserve(buffer.size());
      for (char c : buffer)
        if (c != '\\') stripped += c;
      const char* name = stripped.c_str();
      int name_length = static_cast<int>(stripped.size());
      const char* rest = name;
      int rest_length = name_length;
      const char* alias = "";
      int alias_length = 0;
      int scope = VariableHash::Scope(name, name_length, &rest, &rest_length, &alias, &alias_length);
      result = parser->Expression_Variable(rest, rest_length, static_cast<Variable_Scope>(scope), alias, alias_length,
                                           name, name_length);
      // If both options are set, only the warning is given.
      if (result == 0 && scope == SCOPE_NONE && parser->app()) {
        if (parser->app()->Pedantic_Warn() & PEDANTIC_SCOPE)
          result = Report(Diagnostic::W10_UnscopedVariable, {DiagnosticArg(name, name_length)});
        else if (parser->app()->Pedantic_Error() & PEDANTIC_SCOPE)
          result = Report(Diagnostic::E189_UnscopedVariable, {DiagnosticArg(name, name_length)});
      }
      operand_seen = 1;
      break;
    }
    case NUMBER: {
      int dots = 0;
      for (char c : buffer)
        if (c == '.') dots++;
      if (dots == 0) {
        result = parser->Expression_NumericLiteral(buffer.c_str(), static_cast<int>(buffer.size()));
      } else {
        // Supplies the missing zero: .5 becomes 0.5 and -.5 becomes -0.5. Something like 1..2 also
        // gets this far and is reported by its count of dots.
        if (buffer[0] == '.')
          buffer.insert(0, "0");
        else if (buffer.size() > 1 && buffer[0] == '-' && buffer[1] == '.')
          buffer.insert(1, "0");
        int size = static_cast<int>(buffer.size());
        result = parser->Expression_FloatLiteral(buffer.c_str(), size);
        if (dots > 1) result = Report(Diagnostic::E212_InvalidFloatValue, {DiagnosticArg(buffer.c_str(), size)});
      }
      operand_seen = 1;
      break;
    }
    case SIGN:
      operand_seen = 1;
      break;
    case MEMBER:
      result = parser->Expression_Member(buffer.c_str(), static_cast<int>(buffer.size()));
      operand_seen = 1;
      break;
    case INLINE_DOT:
      result = Report(Diagnostic::E113_InternalErrorUnparseableExternalFunction);
      break;
    case INLINE_NAME:
      result = parser->Expression_StartFunctionCall(buffer.c_str(), static_cast<int>(buffer.size()), 1);
      break;
    default:
      break;
  }
  Reset();
  return result;
}

int ExpressionParser::Parse_Funcdo(Tokenizer* tokenizer, int counter, ParserState* parser_state) {
  const char* t;
  int n;
  if (!tokenizer || tokenizer->Get_Next_Token(&t, n) != TK_DOT)
    return Report(Diagnostic::E113_InternalErrorFailedParseFunc);
  // Each nested call is read one level deeper.
  if (++nesting > kMaxNesting) return Report(Diagnostic::E236_ExpressionNestedTooDeeply, {kMaxNesting});
  int result = Read_Funcdo(tokenizer, counter, parser_state);
  nesting--;
  return result;
}

// Gathers the call as text and replaces each nested inline call with a scratch local. For
// f([x].g()) the text grows to "f([x", is cut back to "f(" at the "]", and ends as
// "f(l.__scratch_funcdo_0_N)", N being the parser's number. The code for g is queued before f is
// started.
int ExpressionParser::Read_Funcdo(Tokenizer* tokenizer, int counter, ParserState* parser_state) {
  const char* t;
  int n;

  std::string call;
  for (;;) {
    // Peeking leaves a closing brace unread, so that Abandon can still find the end of the
    // expression.
    int code = tokenizer->Peek(&t, n);
    if (code == TK_CLOSE_BRACE || code == TK_END) {
      if (n > 0) return Report(Diagnostic::E175_UnexpectedInlineZtdoExpression, {DiagnosticArg(t, n)});
      return Report(Diagnostic::E175_UnexpectedEndFileInlineZtdo);
    }
    code = tokenizer->Get_Next_Token(&t, n);
    call.append(t, n);
    if (code == TK_OPEN_PAREN) break;
  }

  int depth = 1;
  std::vector<int> saved;  // call-text lengths at each "["
  int open = -1;           // call-text position of the open "[", or -1
  for (;;) {
    int code = tokenizer->Peek(&t, n);
    if (code == TK_CLOSE_BRACE || code == TK_END)
      return Report(Diagnostic::E112_MissingCloseParenthesisInlineZtdo);
    code = tokenizer->Get_Next_Token(&t, n);
    // Strings are copied whole, so a parenthesis or bracket inside one does not affect the counts.
    if (code == TK_QUOTE) {
      call += '\'';
      int line = parser->Linenumber();
      if (tokenizer->Read_Until(&t, n, '\'', '\\') != TK_FOUND) {
        Report(Diagnostic::E106_EndFileLookingSingleQuote, {}, line);
        return 2;
      }
      call.append(t, n);
      continue;
    }
    if (code == TK_OPERATOR && n == 1 && t[0] == '[') {
      saved.push_back(static_cast<int>(call.size()));
      open = static_cast<int>(call.size());
      call.append(t, n);
      continue;
    }
    if (code == TK_OPERATOR && n == 1 && t[0] == ']') {
      const char* p;
      int pn;
      // Without a dot this is an ordinary array index, and its text stays in the call.
      if (tokenizer->Peek(&p, pn) != TK_DOT) {
        if (!saved.empty()) saved.pop_back();
        open = -1;
        call.append(t, n);
        continue;
      }
      int result = 0;
      if (open >= 0) {
        // The file part is compiled where it stands; its value stays on the
        // run-time stack for the nested call.
        String file(call.data() + open + 1, static_cast<int>(call.size()) - open - 1);
        Tokenizer* inner = new Tokenizer(file.buffer, file.length, 0);
        inner->in_expression = 1;
        // The inner tokens run through the same state machine, so the outer state has to be put
        // back afterwards.
        int saved_state = state;
        // While this is above zero, errors return to this loop instead of skipping ahead in the
        // inner text.
        file_part++;
        for (;;) {
          const char* it;
          int in;
          int icode = inner->Get_Next_Token(&it, in);
          if (icode == TK_END) break;
          result = Process_Expression_Fragment(static_cast<Tokenizer_TokenType>(icode), it, in, inner, parser_state);
          if (result) break;
        }
        // After an error the expression's counts are gone with it.
        if (!result) result = Expression_Flush();
        file_part--;
        state = saved_state;
        if (!result) parser->Decrement_Stackcount();
        delete inner;
        if (result) return result;
      }
      if (saved.empty()) {
        Report(Diagnostic::E175_ClosingBracketWithoutOpeningBracket);
        return 2;
      }
      call.resize(saved.back());
      saved.pop_back();
      String scratch("__scratch_funcdo_");
      scratch += counter;
      scratch += "_";
      scratch += parser->ScratchVariable_Ident();
      call += "l.";
      call.append(scratch.buffer, scratch.length);
      // Raised before the nested call is read, so that scratch names inside it differ from the one
      // awaiting its result.
      counter++;
      result = Parse_Funcdo(tokenizer, counter, parser_state);
      if (result) return result;
      int ident = parser->Find_Variable_Ident(scratch.buffer, scratch.length, SCOPE_LOCAL);
      parser->Opcode_Queue()->Queue_Variable_Instruction(1, ident, SCOPE_LOCAL, 0, 0);
      parser->Decrement_Stackcount();
      open = -1;
      continue;
    }
    call.append(t, n);
    if (code == TK_OPEN_PAREN) {
      depth++;
    } else if (code == TK_CLOSE_PAREN) {
      // The closing parenthesis is already in the text, so the parser gets the complete call.
      if (depth == 1) return parser->Expression_StartFunctionCall(call.data(), static_cast<int>(call.size()), 1);
      depth--;
    }
  }
}
