/*
 * Splits source text into page text, HTML tags, language tags and expressions, and raises an event
 * for each piece. Start pulls tokens from the current tokenizer and runs them through a state
 * machine; the event methods defined here do nothing and leave the work to a derived class.
 * Pending text and values are spans into the tokenizer's text, not copies. Step results share one
 * code: 0 goes on, 1 is an error after which the output is reset and parsing continues, 2 stops
 * the run. An event may switch to another tokenizer, and the end of that file brings back the
 * includer from the include stack.
 */
#include "compiler/parser.h"

#include <cstring>

#include "compiler/compiler_application.h"
#include "compiler/expression_parser.h"
#include "core/app/oxel_application.h"
#include "core/files/mapping_guard.h"
#include "core/strings/hashing.h"
#include "core/strings/search.h"

namespace {

// Tags whose body is read in one piece up to the closing tag instead of passing through the state
// machine.
const int kTagComment = 21;
const int kTagAssembly = 74;
const int kBruteForceLimit = 300;

// What may be reported about code that conditional compilation leaves out:
// the tag syntax, comment blocks, NUL bytes and files, which decide where
// the left-out text ends, and the conditional blocks themselves.
bool Reported_In_Left_Out_Code(ErrorCode code) {
  switch (code) {
    case 14:   // the conditional blocks' own trace
    case 15:   // a nested comment block
    case 113:  // a conditional block closed by the other kind or by none
    case 186:  // the including file cannot be read again
    case 241:  // a NUL byte or an unread encoding
    case 242:  // a conditional block ending in another file
      return true;
    default:
      return code >= 101 && code <= 111;  // tag syntax
  }
}

// An empty text counts as blank; a NUL byte or a form feed does not.
bool Is_Blank(char const* text, int length) {
  for (int i = 0; i < length; i++) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace

// The parser owns the tokenizer it is given and deletes it in the destructor; the application is
// only pointed to.
Parser::Parser(Tokenizer* tokenizer, CompilerApplication* application, ParserStartState start_state)
    : tokenizer_(tokenizer), start_state_(start_state), application_(application), include_stack_(1) {
  expression_parser_ = new ExpressionParser(this);
}

Parser::~Parser() {
  delete expression_parser_;
  delete tokenizer_;
}

// Ownership of the previous tokenizer passes to the caller, since nothing here deletes it. Start
// notices the switch by comparing pointers at the end of the step.
Tokenizer* Parser::Set_Tokenizer(Tokenizer* tokenizer) {
  Tokenizer* previous = tokenizer_;
  tokenizer_ = tokenizer;
  return previous;
}

int& Parser::In_Expression() { return tokenizer_->in_expression; }

// Tokenizer lines count from 0 and reported lines from 1, so 0 can stand for having no tokenizer.
int Parser::Linenumber() { return tokenizer_ ? tokenizer_->line + 1 : 0; }

String const& Parser::Get_Last_Error() { return last_error_; }

CompilerApplication* Parser::app() { return application_; }

// Returns 1 when the message counts as an error and 0 when the application lets the run go on. A
// line of -1 means the current line and a null file the current tokenizer's name. The message is
// kept as the last error even when left-out code keeps it from being reported: there, code 182
// still returns 1 and code 17 returns 0, with nothing printed or counted.
int Parser::CompileError(ErrorCode code, String const& message, int line, String* file) {
  last_error_ = message;
  // Left-out code is not compiled, so nothing in it counts against the run;
  // an error still ends what it stopped, as it would in compiled code.
  if (Code_Left_Out() && !Reported_In_Left_Out_Code(code)) return code > 99 ? 1 : 0;
  if (!application_) {
    error_count_++;
    return 1;
  }
  // The chain is printed ahead of the message, and only if the message itself will appear.
  if (application_->Error_WillPrint(code)) Report_Include_Chain();
  String current;
  if (!file && tokenizer_) current = tokenizer_->name;
  String const& name = file ? *file : current;
  if (application_->CompileError(code, name.buffer ? name.buffer : "", line == -1 ? Linenumber() : line,
                                 message))
    return 0;
  error_count_++;
  return 1;
}

void Parser::Report_Include_Chain() {
  // Top begins the walk over the waiting includers and each Peek moves on, until null ends it.
  for (Tokenizer* t = include_stack_.Top(); t; t = include_stack_.Peek()) Report_Included_From(t);
}

void Parser::Report_Included_From(Tokenizer* includer) {
  String chain("In file included from ", -1);
  chain += includer->name;
  chain += " at line ";
  chain += includer->line + 1;
  chain += "\n";
  application_->Error(chain);
}

// The result comes from CompileError, which gives 0 or 1. A caller that has to end the whole run
// must therefore set 2 itself, as the unterminated blocks do.
int Parser::Report(Diagnostic id, std::initializer_list<DiagnosticArg> args, int line) {
  return CompileError(Diagnostic_Code(id), Diagnostic_Text(id, args), line);
}

// Default events: they accept what they get and return 0, so that Start goes on.
int Parser::Reset_Expression() { return 0; }
int Parser::Start_Of_Expression() { return 0; }
int Parser::End_Of_Expression() { return 0; }
int Parser::Reset_Output() { return 0; }
int Parser::Start_Of_Tag(int, int, int, int, char const*) { return 0; }
int Parser::Attribute_Name(char const*, int) { return 0; }
int Parser::Attribute_Value(char const*, int) { return 0; }
int Parser::End_Of_Tag(int) { return 0; }
int Parser::Unknown(char const*, int) { return 0; }
int Parser::Unknown_Compress(char const*, int) { return 0; }
int Parser::Expression_Variable(char const*, int, Variable_Scope, char const*, int, char const*, int) { return 0; }
int Parser::Expression_Operator(int, int, int, int, int) { return 0; }
int Parser::Expression_StartParen() { return 0; }
int Parser::Expression_StartFunctionCall(char const*, int, int) { return 0; }
int Parser::Expression_CloseParen() { return 0; }
int Parser::Expression_StringLiteral(char const*, int) { return 0; }
int Parser::Expression_NumericLiteral(char const*, int) { return 0; }
int Parser::Expression_FloatLiteral(char const*, int) { return 0; }
int Parser::Expression_Member(char const*, int) { return 0; }
int Parser::Start_Of_File() { return 0; }
// Passes on the status it is given: 1 once an error has been counted, otherwise the result of
// flushing the last text.
int Parser::End_Of_File(ParserStatus status) { return status; }
void Parser::Set_Output_Flags(int flags) { output_flags_ = flags; }
void Parser::Capture_Expression_Text(int capture) { capture_expression_text_ = capture; }
OpcodeQueue* Parser::Opcode_Queue() { return nullptr; }
int Parser::Find_Variable_Ident(char const*, int, Variable_Scope) { return 0; }
String Parser::ScratchVariable_Ident() { return String(); }
int Parser::Output_Variable_Instruction(int, int, Variable_Scope, int, int) { return 0; }
int Parser::Decrement_Stackcount() { return 0; }
int Parser::Output_Comment(char const*, int) { return 0; }
int Parser::Output_Assembly(char const*, int) { return 0; }

// The token code tells the caller whether the delimiter was found; the result of a NUL report is
// not returned, but the error is still counted.
int Parser::Read_Until(char const** text, int& length, char delimiter) {
  int code = tokenizer_->Read_Until(text, length, delimiter, '\\');
  // A string in an expression would keep the byte unseen.
  if (*text && length > 0 && memchr(*text, 0, static_cast<size_t>(length))) Report_Nul();
  return code;
}

// Keeps one span from the first piece to the end of the latest instead of copying. A span starting
// at offset 10 that gets a 3-byte piece at offset 14 becomes 7 bytes long, with the bytes between
// included. All pieces must therefore come from the same text. A piece that ends inside the span
// changes nothing.
void Parser::Append(char const* text, int length) {
  if (!text) return;
  if (pending_text_) {
    int stretched = static_cast<int>(text + length - pending_text_);
    if (stretched > pending_length_) pending_length_ = stretched;
  } else {
    pending_text_ = text;
    pending_length_ = length;
  }
}

// Sends text out as HTML or as page text, each with its own output flag. When the flag is off,
// blank text is dropped silently and anything else gives a warning. Only page text can be
// compressed, and that works on a copy so that the source stays as it was.
int Parser::Emit_Text(char const* text, int length) {
  if (html_) {
    if (output_flags_ & PARSER_OUTPUT_HTML) return Unknown(text, length);
    if (Is_Blank(text, length)) return 0;
    return Report(Diagnostic::W17_HtmlOutput, {});
  }
  if (!(output_flags_ & PARSER_OUTPUT_TEXT)) {
    if (Is_Blank(text, length)) return 0;
    return Report(Diagnostic::W17_TextOutput, {});
  }
  if (!(output_flags_ & PARSER_OUTPUT_COMPRESS)) return Unknown_Compress(text, length);
  String copy(text, length);
  copy.CompressWhitespace();
  // Text that compresses to nothing still goes out as one space, which keeps its neighbours apart.
  if (copy.length == 0) return Unknown_Compress(" ", 1);
  return Unknown_Compress(copy.buffer, copy.length);
}

// Sends out the pending text without its last keep bytes. These are the "<" (1) or "</" (2) of a
// language tag, which were gathered before the tag was recognised and must not reach the page. The
// span is cleared first, even when nothing is left to send.
int Parser::Flush_Unknown(int keep) {
  char const* text = pending_text_;
  int length = pending_length_ - keep;
  pending_text_ = nullptr;
  pending_length_ = 0;
  if (!text || length <= 0) return 0;
  return Emit_Text(text, length);
}

// Handles the ">" of a tag. A language tag, which has a row, gets its end event; an HTML tag takes
// the ">" into its pending text and goes out whole, after which html_ is cleared for the page text
// that follows.
int Parser::Process_GT_State(_TagLookup const* row, char const* text, int length) {
  int result = row ? End_Of_Tag(0) : 0;
  if (html_) {
    Append(text, length);
    result = Flush_Unknown(0);
    html_ = 0;
  }
  return result;
}

bool Parser::Verify_Numeric(char const* text, int length) {
  int error = 0;
  OxelApplication::stod(text, length, length, &error);
  return error == 0;
}

// Ordinary fragments carry the tokenizer and the address of state_, so the expression parser can
// read on and move the state machine. The final one, sent with TOKEN_DATA_RAN_OUT, gets null for
// both.
int Parser::Fragment(int token, char const* text, int length, bool final) {
  if (final)
    return expression_parser_->Process_Expression_Fragment(static_cast<Tokenizer_TokenType>(token), text, length,
                                                           nullptr, nullptr);
  return expression_parser_->Process_Expression_Fragment(static_cast<Tokenizer_TokenType>(token), text, length,
                                                         tokenizer_, &state_);
}

// Reads the rest of a quoted value, whose opening quote and perhaps first token have been taken
// already. In an HTML tag the value joins the pending text; in a language tag it goes to
// Attribute_Value as a span without the closing quote and with its backslashes still in place. A
// missing closing quote returns 2, because the search has used up the input.
int Parser::Process_Quoted_String(char quote, char const* text, int length) {
  bool html = !In_Language_Tag();
  if (html) {
    Append(text, length);
  } else {
    pending_value_ = text;
    pending_value_length_ = length;
  }
  // A token that ends in an open escape (a word such as a\) would let the
  // escaped quote end the value: scan again from the token's first byte.
  if (text && length > 0 && text[length - 1] == '\\') tokenizer_->Rewind(text);
  int line = Linenumber();
  char const* scanned = nullptr;
  int scanned_length = 0;
  int code = tokenizer_->Read_Until(&scanned, scanned_length, quote, '\\');
  state_ = PARSER_IN_TAG;
  if (code != TOKEN_OTHER) {
    Report(Diagnostic::E106_EndFileLookingCloseQuote, {}, line);
    return 2;
  }
  int nul = memchr(scanned, 0, static_cast<size_t>(scanned_length)) ? Report_Nul(line) : 0;
  if (html) {
    Append(scanned, scanned_length);
    return nul;
  }
  char const* start = pending_value_ ? pending_value_ : scanned;
  // The span runs from the first token to just before the closing quote. For "abc" with the token
  // at offset 10, the scan returns the quote at 13 with length 1, and 13 + 1 - 1 - 10 gives 3.
  int value_length = static_cast<int>(scanned + scanned_length - 1 - start);
  pending_value_ = nullptr;
  pending_value_length_ = 0;
  int result = Attribute_Value(start, value_length < 0 ? 0 : value_length);
  return nul ? nul : result;
}

// Reads a block from just behind the tag's name through its closing tag and hands the body to one
// event. If the closing tag is missing, the error is reported at the line where the block began
// and 2 ends the run.
int Parser::Eat_Block(char const* closing, int closing_length, Diagnostic unterminated, bool assembly) {
  int line = Linenumber();
  char const* text = nullptr;
  int length = 0;
  int code = tokenizer_->Read_Until(&text, length, closing, closing_length);
  if (code != TOKEN_OTHER) {
    Report(unterminated, {}, line);
    return 2;
  }
  state_ = PARSER_TEXT;
  char const* body = text + 1;
  // Takes off the ">" of the opening tag and the closing tag. For "<ZtCOMMENT>hi</ZtCOMMENT>" the
  // text read is 15 bytes long, and 15 - 1 - 12 leaves 2. With no ">" before the closing tag the
  // sum is -1, hence the clamp below.
  int body_length = length - 1 - closing_length;
  if (body_length < 0) body_length = 0;
  if (assembly) {
    // The block's text is the output's: a NUL byte would reach it unseen.
    int nul = memchr(body, 0, static_cast<size_t>(body_length)) ? Report_Nul(line) : 0;
    int result = Output_Assembly(body, body_length);
    return nul ? nul : result;
  }
  int warned = 0;
  static char const kNested[] = "<ZtCOMMENT>";
  int m = static_cast<int>(sizeof kNested - 1);
  int found = body_length <= kBruteForceLimit ? bf_searchi(kNested, m, body, body_length)
                                              : bm_searchi(kNested, m, body, body_length);
  // Comments do not nest: the first closing tag ends the block, and what follows an inner comment
  // is parsed as source again. The warning's result is returned only if the comment event gives 0.
  if (found >= 0) warned = Report(Diagnostic::W15_NestedZtcommentTags, {});
  int result = Output_Comment(body, body_length);
  return result ? result : warned;
}

int Parser::Eat_ZtCOMMENT() {
  return Eat_Block("</ZtCOMMENT>", 12, Diagnostic::E101_EndFileLookingZtcomment, false);
}

int Parser::Eat_ZtASSEMBLY() {
  return Eat_Block("</ZtASSEMBLY>", 13, Diagnostic::E101_EndFileLookingZtassembly, true);
}

// Returns 0 when there is nothing to report, so callers can use the value as a step result. An
// expression parsed on its own is exempt.
int Parser::Report_Nul(int line) {
  if (start_state_ != PARSER_START_SOURCE || tokenizer_->nul_reported) return 0;
  // Zeros past the end of a file that shrank while mapped are not its text:
  // the run fails on the shrink instead.
  if (MappingGuard::Shrunk()) return 0;
  // Once a file: a file of wide characters holds a NUL in every other byte.
  tokenizer_->nul_reported = true;
  return Report(Diagnostic::E241_NulByteInSource, {}, line);
}

int Parser::Warn_Unknown_Tag(char const* text, int length) {
  bool zt = length >= 2 && oxel_tolower(static_cast<unsigned char>(text[0])) == 'z' &&
            oxel_tolower(static_cast<unsigned char>(text[1])) == 't';
  // The length tests guard the byte accesses. Only unknown names that begin with zt in either case
  // can warn: "ztfoo" does, "ztt:foo" does not.
  bool namespaced = length >= 4 && text[2] == 't' && text[3] == ':';
  if (!zt || namespaced) return 0;
  return Report(Diagnostic::W8_TagNameMisspelledObsoleteOxel, {DiagnosticArg(text, length)});
}

// Drops back to page text, so parsing resumes after the unexpected token and later errors can
// still be found. The outcome is left in result.
void Parser::Error_Token(Diagnostic id, char const* text, int length, int& result) {
  state_ = PARSER_TEXT;
  // The end of the input is no token to quote.
  if (!text) {
    switch (id) {
      case Diagnostic::E102_LookingAttributeName: result = Report(Diagnostic::E102_EndFileLookingAttributeName, {}); return;
      case Diagnostic::E104_LookingEqualSign: result = Report(Diagnostic::E104_EndFileLookingEqualSign, {}); return;
      case Diagnostic::E105_LookingValue: result = Report(Diagnostic::E105_EndFileLookingValue, {}); return;
      case Diagnostic::E109_LookingCloseTagIdentifier:
        result = Report(Diagnostic::E109_EndFileLookingCloseTagIdentifier, {});
        return;
      case Diagnostic::E110_LookingCloseTagSymbol:
        result = Report(Diagnostic::E110_EndFileLookingCloseTagSymbol, {});
        return;
      default: break;
    }
  }
  result = Report(id, {DiagnosticArg(text, text ? length : 0)});
}

// Runs the source to its end and returns 1 if any error was counted, otherwise 0. A parser started
// for a single expression begins as if an opening quote had just been read, so the input "{1+2}"
// is taken as an expression from its first byte.
int Parser::Start() {
  pending_text_ = nullptr;
  pending_length_ = 0;
  pending_value_ = nullptr;
  pending_value_length_ = 0;
  error_count_ = 0;
  state_ = start_state_ == PARSER_START_EXPRESSION ? PARSER_AFTER_OPEN_QUOTE : PARSER_TEXT;
  int result = Start_Of_File();

  // Absorbs the result of an event in the middle of a step: an error resets
  // the generator's output; a stop ends the step.
  auto absorb = [this](int r) {
    if (r == 1) {
      Reset_Output();
      return 0;
    }
    return r;
  };

  while (result != 2 && state_ != PARSER_DONE) {
    // An error in the previous step costs the output gathered for it but not the rest of the
    // source, which is still checked.
    if (result == 1) Reset_Output();
    result = 0;
    char const* text = nullptr;
    int length = 0;
    // The flag belongs to the tokenizer, so each included file has its encoding checked once as
    // well.
    if (!tokenizer_->start_checked) {
      tokenizer_->start_checked = true;
      // Read byte by byte, such a file would lose its text at the first NUL.
      char const* encoding = start_state_ == PARSER_START_SOURCE ? tokenizer_->Wide_Encoding() : nullptr;
      if (encoding) {
        Report(Diagnostic::E241_SourceEncodingNotRead, {encoding, encoding});
        result = 2;
        break;
      }
    }
    // Page text between tags only gathers: taken in one piece.
    if (state_ == PARSER_TEXT && tokenizer_->Scan_Text(&text, length) > 0) {
      Append(text, length);
      continue;
    }
    // Kept to tell, after the step, whether an event has switched files.
    Tokenizer* step_tokenizer = tokenizer_;
    text = nullptr;  // the end of the input sets no text: only a NUL byte's end token has one
    int token = tokenizer_->Get_Next_Token(&text, length);
    bool language = In_Language_Tag();
    // A NUL byte (an end token with text) would end the file or stay in it unseen.
    if (token == TOKEN_END && text && start_state_ == PARSER_START_SOURCE) {
      // Reported once, then read past: the rest of the file is still checked.
      int reported = Report_Nul();
      // Page text before the NUL byte goes out now; otherwise the next Append would stretch the
      // span across it.
      int flushed = state_ == PARSER_TEXT ? Flush_Unknown(0) : 0;
      result = reported ? reported : flushed;
      continue;
    }

    switch (state_) {
      case PARSER_TEXT:
        if (token == TOKEN_LT) {
          // The text before the "<" goes out, and the "<" alone becomes pending: only the next
          // token shows whether it opens a tag or is page text.
          result = absorb(Flush_Unknown(0));
          pending_text_ = text;
          pending_length_ = length;
          state_ = PARSER_AFTER_LT;
        } else if (token == TOKEN_END) {
          int flushed = Flush_Unknown(0);
          result = End_Of_File(error_count_ ? 1 : flushed);
          html_ = 0;
          if (include_stack_.Entries() == 0) {
            state_ = PARSER_DONE;
          } else {
            // A stop leaves the finished tokenizer in place for the destructor to delete.
            if (result == 2) break;
            result = absorb(result);
            // Back to the includer: the finished tokenizer is deleted, the waiting one becomes
            // current and its file is opened again. Start_Of_File is raised for it once more, so
            // an override sees that event on each return as well as at the beginning.
            delete tokenizer_;
            include_stack_.Top();
            tokenizer_ = include_stack_.Pop();
            if (!tokenizer_->File_Activate()) {
              result = Report(Diagnostic::E186_UnableReopenFile, {tokenizer_->name, tokenizer_->error});
            } else {
              result = Start_Of_File();
            }
          }
        } else {
          Append(text, length);
        }
        break;

      case PARSER_AFTER_LT:
        if (token == TOKEN_WORD) {
          _TagLookup const* row = tag_lookup_.Lookup(text, length);
          if (row) {
            // Only the "<" is pending here, and keeping back 1 byte drops it.
            result = absorb(Flush_Unknown(1));
            html_ = 0;
            if (result == 2) break;
            if (row->id == kTagComment) {
              result = Eat_ZtCOMMENT();
            } else if (row->id == kTagAssembly) {
              result = Eat_ZtASSEMBLY();
            } else {
              current_tag_ = row;
              state_ = PARSER_IN_TAG;
              result = Start_Of_Tag(row->id, 0, row->required, row->optional, row->name);
            }
          } else {
            // An unknown tag is HTML: its bytes gather in the pending text until the ">" so that
            // it can go out unchanged.
            html_ = 1;
            Append(text, length);
            current_tag_ = nullptr;
            state_ = PARSER_IN_TAG;
            result = Warn_Unknown_Tag(text, length);
          }
        } else if (token == TOKEN_OPERATOR && length == 1 && text[0] == '/') {
          Append(text, length);
          state_ = PARSER_AFTER_LT_SLASH;
        } else if (token == TOKEN_EXCLAMATION) {
          // The "!" need not be appended, since the next Append stretches the span over it: with
          // "<" at offset 0 and "--" at offset 2, the span becomes 4 bytes.
          state_ = PARSER_AFTER_LT_EXCLAMATION;
        } else {
          // A "<" followed by something else, as in "a < b", was page text after all.
          Append(text, length);
          state_ = PARSER_TEXT;
        }
        break;

      case PARSER_AFTER_LT_EXCLAMATION: {
        html_ = 1;
        int line = Linenumber();
        char const* delimiter = ">";
        // "<!--" runs to "-->", and another operator has no delimiter, so just the bytes so far go
        // out. Anything else, such as a DOCTYPE, runs to the next ">".
        if (token == TOKEN_OPERATOR) delimiter = (length == 2 && text[0] == '-') ? "-->" : nullptr;
        Append(text, length);
        result = absorb(Flush_Unknown(0));
        if (result != 2 && delimiter) {
          char const* span = nullptr;
          int span_length = 0;
          int n = static_cast<int>(strlen(delimiter));
          if (tokenizer_->Read_Until(&span, span_length, delimiter, n) != TOKEN_OTHER) {
            Report(Diagnostic::E111_EndFileWhileLooking, {delimiter}, line);
            result = 2;
            break;
          }
          // The span goes out as it is: a NUL byte in it would reach the output unseen.
          int nul = memchr(span, 0, static_cast<size_t>(span_length)) ? Report_Nul(line) : 0;
          Append(span, span_length);
          result = Flush_Unknown(0);
          if (nul) result = nul;
        }
        state_ = PARSER_TEXT;
        html_ = 0;
        break;
      }

      case PARSER_IN_TAG:
        if (token == TOKEN_GT) {
          result = Process_GT_State(current_tag_, text, length);
          state_ = PARSER_TEXT;
        } else if (token == TOKEN_WORD) {
          if (language)
            result = Attribute_Name(text, length);
          else
            Append(text, length);
          state_ = PARSER_AFTER_ATTRIBUTE_NAME;
        } else if (token == TOKEN_OPERATOR && length == 1 && text[0] == '/') {
          if (pending_text_) Append(text, length);
          // The ">" of "/>" is read before the tag acts, so that a tag which
          // switches files (an include) leaves its file after the whole tag.
          char const* gt = nullptr;
          int gt_length = 0;
          bool closed = tokenizer_->Peek(&gt, gt_length) == TOKEN_GT;
          if (closed) tokenizer_->Get_Next_Token(&gt, gt_length);
          result = End_Of_Tag(1);
          if (closed) {
            result = absorb(result);
            if (result == 2) break;
            // If the end event opened another file, the ">" belongs to the file that was left and
            // must not be appended to anything; only the final end event is still due.
            if (tokenizer_ == step_tokenizer) {
              result = Process_GT_State(current_tag_, gt, gt_length);
            } else {
              result = End_Of_Tag(0);
            }
            state_ = PARSER_TEXT;
          } else {
            // From here only a ">" is accepted, and even whitespace is an error.
            state_ = PARSER_EXPECT_GT;
          }
        } else if (token == TOKEN_WHITESPACE) {
          if (pending_text_) Append(text, length);
        } else {
          Error_Token(Diagnostic::E102_LookingAttributeName, text, length, result);
        }
        break;

      // An attribute may stand without a value, so another word starts the next name and ">" ends
      // the tag. Whitespace keeps the state, which allows spaces before the "=".
      case PARSER_AFTER_ATTRIBUTE_NAME:
        if (token == TOKEN_GT) {
          result = Process_GT_State(current_tag_, text, length);
          state_ = PARSER_TEXT;
        } else if (token == TOKEN_WORD) {
          if (pending_text_) Append(text, length);
          if (language) result = Attribute_Name(text, length);
        } else if (token == TOKEN_EQUAL) {
          if (pending_text_) Append(text, length);
          state_ = PARSER_AFTER_EQUAL;
        } else if (token == TOKEN_WHITESPACE) {
          if (pending_text_) Append(text, length);
        } else if (language) {
          Error_Token(Diagnostic::E104_LookingEqualSign, text, length, result);
        } else if (token == TOKEN_END && !text) {
          // An HTML tag cut off by the end of the input stays page text; a
          // NUL byte inside it is kept like any other byte.
          state_ = PARSER_TEXT;
        } else {
          Append(text, length);
        }
        break;

      case PARSER_AFTER_EQUAL:
        if (!language && pending_text_) Append(text, length);
        if (token == TOKEN_DOUBLE_QUOTE) {
          state_ = PARSER_AFTER_OPEN_QUOTE;
        } else if (token == TOKEN_SINGLE_QUOTE) {
          // No token has been read behind the quote yet, so the value starts at the next byte with
          // length 0. A single-quoted value skips the check for "{" and is never parsed as an
          // expression.
          result = Process_Quoted_String('\'', text + 1, 0);
        } else if (token == TOKEN_OPERATOR) {
          // A minus sign may open a number: for a=-5 the value starts at the "-", and the number
          // token then stretches it to 2 bytes.
          if (length == 1 && text[0] == '-') {
            pending_value_ = text;
            pending_value_length_ = length;
            state_ = PARSER_IN_UNQUOTED_VALUE;
          } else {
            result = Report(Diagnostic::E103_OperatorLookingAttributeValue, {DiagnosticArg(text, length)});
          }
        } else if (token == TOKEN_NUMBER || token == TOKEN_DOT) {
          pending_value_ = text;
          pending_value_length_ = length;
          state_ = PARSER_IN_UNQUOTED_VALUE;
        } else if (token == TOKEN_WHITESPACE) {
        } else if (!language) {
          state_ = PARSER_IN_UNQUOTED_VALUE;
        } else {
          Error_Token(Diagnostic::E105_LookingValue, text, length, result);
        }
        break;

      case PARSER_AFTER_OPEN_QUOTE:
        if (token == TOKEN_DOUBLE_QUOTE) {
          if (language)
            result = Attribute_Value(text, 0);
          else
            Append(text, length);
          state_ = PARSER_IN_TAG;
        } else if (token == TOKEN_OPEN_BRACE) {
          // In an HTML tag the part before the expression goes out first: for <a href="{x}"> that
          // is <a href=" with its quote. If the flush returns anything but 0, the value is read as
          // a plain quoted string instead.
          if (Flush_Unknown(0) != 0) {
            result = Process_Quoted_String('"', text, length);
            break;
          }
          expression_parser_->Start_Of_Expression();
          result = absorb(Start_Of_Expression());
          if (result == 2) break;
          // Tested only after the event above, which may ask for the expression's text. The value
          // then goes out unparsed from its "{", and the request is dropped, as it holds for one
          // expression.
          if (!capture_expression_text_) {
            tokenizer_->in_expression = 1;
            state_ = PARSER_IN_EXPRESSION;
          } else {
            capture_expression_text_ = 0;
            result = Process_Quoted_String('"', text, length);
          }
        } else {
          result = Process_Quoted_String('"', text, length);
        }
        break;

      case PARSER_AFTER_CLOSE_BRACE:
        if (token == TOKEN_DOUBLE_QUOTE) {
          if (pending_text_) {
            Append(text, length);
          } else {
            // The expression is completed at the closing quote, not at the brace.
            // End_Of_Expression is raised only if the final fragment was accepted.
            result = Fragment(TOKEN_DATA_RAN_OUT, nullptr, 0, true);
            if (result == 0) result = End_Of_Expression();
          }
          tokenizer_->in_expression = 0;
          if (html_) {
            // The rest of an HTML tag gathers from the closing quote on, so "> goes out after the
            // expression's code.
            pending_text_ = text;
            pending_length_ = length;
          }
          state_ = PARSER_IN_TAG;
        } else if (token == TOKEN_END) {
          if (start_state_ == PARSER_START_EXPRESSION) {
            state_ = PARSER_DONE;
          } else {
            Report(Diagnostic::E106_EndFileWhileLookingClose, {});
            return error_count_ ? 1 : 0;
          }
        } else if (pending_text_) {
          Append(text, length);
        } else {
          tokenizer_->in_expression = 0;
          Error_Token(Diagnostic::E108_LookingDoubleQuoteEndExpression, text, length, result);
        }
        break;

      case PARSER_IN_EXPRESSION:
        if (token == TOKEN_CLOSE_BRACE) {
          if (start_state_ == PARSER_START_EXPRESSION) {
            // An expression parsed on its own has no closing quote, so the brace completes it.
            result = Fragment(TOKEN_DATA_RAN_OUT, nullptr, 0, true);
            if (result == 0) result = End_Of_Expression();
            tokenizer_->in_expression = 0;
            state_ = PARSER_DONE;
          } else {
            state_ = PARSER_AFTER_CLOSE_BRACE;
          }
        } else if (token == TOKEN_END) {
          if (start_state_ == PARSER_START_EXPRESSION) {
            // Input that ends inside an expression parsed on its own abandons it, without a
            // diagnostic from here.
            result = Reset_Expression();
            state_ = PARSER_DONE;
          } else {
            Report(Diagnostic::E107_EndFileLookingEndExpression, {});
            return error_count_ ? 1 : 0;
          }
        } else {
          result = Fragment(token, text, length, false);
        }
        break;

      case PARSER_AFTER_LT_SLASH:
        if (token == TOKEN_WORD) {
          _TagLookup const* row = tag_lookup_.Lookup(text, length);
          if (row) {
            // Keeping back 2 bytes drops the pending "</". The row becomes current only if the
            // flush gives 0.
            result = Flush_Unknown(2);
            current_tag_ = nullptr;
            if (result == 0) {
              current_tag_ = row;
              result = Start_Of_Tag(row->id, 1, row->required, row->optional, nullptr);
            }
          } else {
            html_ = 1;
            Append(text, length);
            current_tag_ = nullptr;
            result = Warn_Unknown_Tag(text, length);
          }
          // A closing tag takes no attributes, so its ">" must come next.
          state_ = PARSER_EXPECT_GT;
        } else {
          Error_Token(Diagnostic::E109_LookingCloseTagIdentifier, text, length, result);
        }
        break;

      case PARSER_EXPECT_GT:
        if (token == TOKEN_GT) {
          result = Process_GT_State(current_tag_, text, length);
          state_ = PARSER_TEXT;
        } else {
          Error_Token(Diagnostic::E110_LookingCloseTagSymbol, text, length, result);
        }
        break;

      // For HTML the value is just more tag text. In a language tag it gathers until ">",
      // whitespace or the end of the input and must then be a valid number as a whole.
      case PARSER_IN_UNQUOTED_VALUE:
        if (!language) {
          if (token == TOKEN_GT) {
            Append(text, length);
            result = Flush_Unknown(0);
            html_ = 0;
            state_ = PARSER_TEXT;
          } else if (token == TOKEN_WHITESPACE) {
            Append(text, length);
            state_ = PARSER_IN_TAG;
          } else if (token == TOKEN_END && !text) {
            state_ = PARSER_TEXT;
          } else {
            Append(text, length);
          }
          break;
        }
        if (token == TOKEN_GT || token == TOKEN_WHITESPACE || token == TOKEN_END) {
          char const* value = pending_value_;
          int value_length = pending_value_length_;
          pending_value_ = nullptr;
          pending_value_length_ = 0;
          if (!Verify_Numeric(value, value_length))
            result = Report(Diagnostic::E182_ValidUnquotedNumericConstant, {DiagnosticArg(value, value_length)});
          else
            result = Attribute_Value(value, value_length);
          if (token == TOKEN_GT) {
            result = absorb(result);
            // The ">" ends both the value and the tag. An error in the value has been absorbed, so
            // the tag still gets its end event unless the run is to stop.
            if (result != 2) result = End_Of_Tag(0);
            state_ = PARSER_TEXT;
          } else {
            state_ = PARSER_IN_TAG;
          }
        } else if (text) {
          if (pending_value_)
            pending_value_length_ = static_cast<int>(text + length - pending_value_);
          else
            pending_value_ = text, pending_value_length_ = length;
        }
        break;

      case PARSER_DONE:
        break;
    }
    // An event that opened another file (an include) leaves the parser in
    // page text, with nothing pending from the file it left.
    if (tokenizer_ != step_tokenizer && state_ != PARSER_DONE) {
      state_ = PARSER_TEXT;
      // The old spans point into the text of the tokenizer that was left, which has been deleted
      // if its file ended.
      pending_text_ = nullptr;
      pending_length_ = 0;
      pending_value_ = nullptr;
      pending_value_length_ = 0;
      html_ = 0;
    }
  }
  // Does for the last step what the top of the loop does for the ones before it.
  if (result == 1) Reset_Output();
  return error_count_ ? 1 : 0;
}
