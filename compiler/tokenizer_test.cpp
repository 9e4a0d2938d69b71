/*
 * Checks the tokenizer through its public calls alone, comparing codes, spans and line counts with
 * literal expectations. In-memory tests lend a buffer to a Tokenizer and get back pointers into
 * that same buffer, so the buffer has to outlive both. Scans share one position and one line
 * count, which makes the order of calls within a test part of what it checks. The file tests write
 * real files into a scratch directory and read them through the mapped or stream path.
 */
#include "compiler/tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"

namespace {

// The tokens of `text` as "code:text" joined by blanks, up to the first end token.
std::string Tokens(std::string const& text, int in_expression = 0, int wrap = 0) {
  Tokenizer t(text.data(), static_cast<int>(text.size()), wrap);
  t.in_expression = in_expression;
  std::string out;
  // The limit turns a scan that never reaches its end into a wrong string instead of a hang.
  for (int guard = 0; guard < 100; guard++) {
    char const* p = nullptr;
    int length = -1;
    int code = t.Get_Next_Token(&p, length);
    if (!out.empty()) out += ' ';
    out += std::to_string(code);
    // Synthetic braces and end tokens have length 0 and appear as a bare code; for the braces and
    // the real end p is not even set.
    if (length > 0) out += ":" + std::string(p, length);
    // A NUL byte yields TOKEN_END as well, so text after one would not be listed.
    if (code == TOKEN_END) break;
  }
  return out;
}

// A token takes the longest run its rule allows, then the rest is scanned afresh. "0xg" has no hex
// digit after the x, so it gives the number 0 and the word xg; "1.5.2" may hold one dot, so it
// gives 1.5, a dot and 2.
TEST(Tokenizer, TokenRules) {
  struct Case {
    char const* text;
    // Decides whether "-" and ":" continue a word (outside expressions only) and whether a
    // backslash also takes the byte after it (inside only).
    int in_expression;
    char const* tokens;
  } const cases[] = {
      {"", 0, "17"},
      {"<>!=\"'{}().\\#", 0, "1:< 0:> 2:! 4:= 5:\" 6:' 10:{ 11:} 12:( 13:) 14:. 18:\\ 19:# 17"},
      {"$*,/:[]", 0, "7:$ 7:* 7:, 7:/ 7:: 7:[ 7:] 17"},
      {"--> +++ -", 0, "7:-- 0:> 15:  7:++ 7:+ 15:  7:- 17"},
      {"0x1F 0xg 1. 1.5.2 12ab", 0, "8:0x1F 15:  8:0 3:xg 15:  8:1. 15:  8:1.5 14:. 8:2 15:  8:12 3:ab 17"},
      {"0x1.8 0x", 0, "8:0x1.8 15:  8:0 3:x 17"},
      {"-5", 0, "7:- 8:5 17"},
      {"a-b ZtLOCALIZED-TEXT ztt:a a\\", 0, "3:a-b 15:  3:ZtLOCALIZED-TEXT 15:  3:ztt:a 15:  3:a\\ 17"},
      {"a-b x:y", 1, "3:a 7:- 3:b 15:  3:x 7:: 3:y 17"},
      {"a\\\"b c\\", 1, "3:a\\\"b 15:  3:c\\ 17"},
      {"_x9 \x80", 0, "3:_x9 15:  19:\x80 17"},
      {" \t\v\f\r\n x", 0, "15: \t\v\f\r\n  3:x 17"},
      {"word", 0, "3:word 17"},
  };
  for (Case const& c : cases) EXPECT_EQ(c.tokens, Tokens(c.text, c.in_expression)) << c.text;
}

TEST(Tokenizer, EndIsRepeatedAndNulResumesAfterIt) {
  // The explicit length keeps the NUL and the "b" behind it in the string.
  std::string text("a\0b", 3);
  Tokenizer t(text.data(), 3, 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  // The NUL is consumed although it reports an end, so the position is now 2 and the next call
  // finds "b". At the real end the position stays put and the end repeats.
  EXPECT_EQ(TOKEN_END, t.Get_Next_Token(&p, n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  EXPECT_EQ("b", std::string(p, n));
  EXPECT_EQ(TOKEN_END, t.Get_Next_Token(&p, n));
  EXPECT_EQ(TOKEN_END, t.Get_Next_Token(&p, n));
}

TEST(Tokenizer, WrapAddsBracesExceptAroundEmptyText) {
  EXPECT_EQ("10 3:a 11 17", Tokens("a", 1, 1));
  // The end check looks for an empty text before it considers the closing brace, so only the
  // opening one is given.
  EXPECT_EQ("10 17", Tokens("", 1, 1));
  // A length of -1 has the constructor measure the text up to its terminating NUL.
  Tokenizer measured("x y", -1, 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_WORD, measured.Get_Next_Token(&p, n));
  EXPECT_EQ(TOKEN_WHITESPACE, measured.Get_Next_Token(&p, n));
  EXPECT_EQ(TOKEN_WORD, measured.Get_Next_Token(&p, n));
  EXPECT_EQ(TOKEN_END, measured.Get_Next_Token(&p, n));
}

TEST(Tokenizer, PeekKeepsTheToken) {
  Tokenizer t("ab cd", 5, 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_WORD, t.Peek(&p, n));
  EXPECT_EQ(TOKEN_WORD, t.Peek(&p, n));
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  EXPECT_EQ("ab", std::string(p, n));
  EXPECT_EQ(TOKEN_WHITESPACE, t.Get_Next_Token(&p, n));
}

TEST(Tokenizer, ScanAfterPeekStartsAtThePeekedToken) {
  Tokenizer t("\n\nab\"c", 6, 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_WHITESPACE, t.Peek(&p, n));
  EXPECT_EQ(2, t.line);
  // Peeking had already counted both line feeds. The scan first drops the kept token, taking the
  // count back to 0 and the position to its start, then counts them again; without that step the
  // line would end at 4.
  EXPECT_EQ(TOKEN_OTHER, t.Read_Until(&p, n, '"', '\\'));
  EXPECT_EQ("\n\nab\"", std::string(p, n));
  EXPECT_EQ(2, t.line);
}

TEST(Tokenizer, LinesAreCountedByEveryScan) {
  Tokenizer t("\n\nword", 6, 0);
  char const* p;
  int n;
  t.Get_Next_Token(&p, n);
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  EXPECT_EQ(2, t.line);

  Tokenizer q("a\nb\\\n\"c\n", 9, 0);
  EXPECT_EQ(TOKEN_OTHER, q.Read_Until(&p, n, '"', '\\'));
  EXPECT_EQ(2, q.line);  // the escaped line feed counts too
  EXPECT_EQ(6, n);
  EXPECT_EQ(TOKEN_DATA_RAN_OUT, q.Read_Until(&p, n, '"', '\\'));
  EXPECT_EQ(3, q.line);
}

TEST(Tokenizer, ReadUntilCharacter) {
  struct Case {
    char const* text;
    int code;
    char const* span;
  } const cases[] = {
      {"abc\"rest", TOKEN_OTHER, "abc\""},
      {"a\\\"b\"", TOKEN_OTHER, "a\\\"b\""},
      {"a\\\\\"b", TOKEN_OTHER, "a\\\\\""},
      {"abc", TOKEN_DATA_RAN_OUT, "abc"},
      {"ab\\", TOKEN_DATA_RAN_OUT, "ab\\"},
      {"a\\\\\\\"\"x", TOKEN_OTHER, "a\\\\\\\"\""},
      {"\\\"\\\"\"", TOKEN_OTHER, "\\\"\\\"\""},
      {"", TOKEN_END, ""},
  };
  for (Case const& c : cases) {
    Tokenizer t(c.text, static_cast<int>(strlen(c.text)), 0);
    char const* p = nullptr;
    int n = -1;
    EXPECT_EQ(c.code, t.Read_Until(&p, n, '"', '\\')) << c.text;
    // With empty text the scan returns before it stores a pointer, so p is still null while n has
    // been set to 0.
    EXPECT_EQ(c.span, std::string(p ? p : "", n)) << c.text;
  }
}

// Plain and escaped line feeds count; the scan goes on from the delimiter.
TEST(Tokenizer, ReadUntilByteCountsLines) {
  std::string text = "a\n\\\nb\"\nc\\";
  Tokenizer t(text.data(), static_cast<int>(text.size()), 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_OTHER, t.Read_Until(&p, n, '"', '\\'));
  // The six bytes are a, line feed, backslash, line feed, b and the quote; the delimiter belongs
  // to the span.
  EXPECT_EQ(6, n);
  EXPECT_EQ(2, t.line);
  // The last backslash has no byte to protect, so the scan jumps to the end of the text and the
  // span includes it.
  EXPECT_EQ(TOKEN_DATA_RAN_OUT, t.Read_Until(&p, n, '"', '\\'));
  EXPECT_EQ("\nc\\", std::string(p, n));
  EXPECT_EQ(3, t.line);
}

TEST(Tokenizer, ReadUntilTextIgnoresCaseAndCountsLines) {
  std::string text = "body\n</zTcOmMeNt>tail";
  Tokenizer t(text.data(), static_cast<int>(text.size()), 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_OTHER, t.Read_Until(&p, n, "</ZtCOMMENT>", 12));
  EXPECT_EQ("body\n</zTcOmMeNt>", std::string(p, n));
  EXPECT_EQ(1, t.line);
  EXPECT_EQ(TOKEN_DATA_RAN_OUT, t.Read_Until(&p, n, "</ZtCOMMENT>", 12));
  EXPECT_EQ("tail", std::string(p, n));
  EXPECT_EQ(TOKEN_END, t.Read_Until(&p, n, "</ZtCOMMENT>", 12));

  // Beyond the brute-force range the skip-table search finds it as well.
  std::string big(5000, '\n');
  big += "-->x";
  Tokenizer b(big.data(), static_cast<int>(big.size()), 0);
  EXPECT_EQ(TOKEN_OTHER, b.Read_Until(&p, n, "-->", 3));
  // The match begins at offset 5000 and its three bytes are counted in, leaving only the "x"
  // unread.
  EXPECT_EQ(5003, n);
  EXPECT_EQ(5000, b.line);

  // The wrapped form gives its closing brace before running dry.
  Tokenizer w("abc", 3, 1);
  // This path returns without storing a length, so n keeps its marker value. It also switches the
  // wrapping off and leaves the position alone, so a further call would take "abc" as data that
  // ran out.
  n = 77;
  EXPECT_EQ(TOKEN_CLOSE_BRACE, w.Read_Until(&p, n, "}", 1));
  EXPECT_EQ(77, n);
}

TEST(Tokenizer, FileFormOpensMapsAndSurvivesDeactivation) {
  ScratchDirectory dir;
  UNIXFileManager files(nullptr);
  // The temporary stream is destroyed at the end of the statement, which writes the text out and
  // closes the file before it is opened below.
  std::ofstream(dir / "a.zt") << "one\ntwo three";
  std::ofstream(dir / "empty.zt");

  Tokenizer t(&files);
  ASSERT_TRUE(t.Open(String((dir / "a.zt").c_str())));
  EXPECT_EQ(dir / "a.zt", std::string(t.name.buffer));
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  EXPECT_EQ(TOKEN_WHITESPACE, t.Get_Next_Token(&p, n));
  t.File_Deactivate();
  ASSERT_TRUE(t.File_Activate());
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  EXPECT_EQ("two", std::string(p, n));
  EXPECT_EQ(1, t.line);

  Tokenizer e(&files);
  // A length of 0 takes the stream path, which closes the file and leaves an empty text in memory.
  // Deactivating then has nothing to release, and activating succeeds because that text is still
  // there.
  ASSERT_TRUE(e.Open(String((dir / "empty.zt").c_str())));
  EXPECT_EQ(TOKEN_END, e.Get_Next_Token(&p, n));
  e.File_Deactivate();
  EXPECT_TRUE(e.File_Activate());
  EXPECT_EQ(TOKEN_END, e.Get_Next_Token(&p, n));

  Tokenizer d(&files);
  EXPECT_FALSE(d.Open(String(dir.path().c_str())));
  EXPECT_STREQ("Is a directory", d.error.buffer);

  Tokenizer m(&files);
  EXPECT_FALSE(m.Open(String((dir / "missing").c_str())));
  EXPECT_STREQ("No such file or directory", m.error.buffer);
}


// A large file's pages behind the position are given back as reading goes
// on; a token read long before still shows its text.
TEST(Tokenizer, OldTokensOfALargeFileStayReadable) {
  ScratchDirectory dir;
  UNIXFileManager files(nullptr);
  std::string text;
  // Pages are given back about every 4 MiB of reading, all but the last 1 MiB behind the position.
  // With 12 MiB or more, the page of the first token goes at the first such point.
  for (int i = 0; text.size() < (12u << 20); i++) text += "word" + std::to_string(i) + "\n";
  std::ofstream(dir / "large.zt") << text;

  Tokenizer t(&files);
  ASSERT_TRUE(t.Open(String((dir / "large.zt").c_str())));
  char const* first = nullptr;
  int first_length = 0;
  ASSERT_EQ(TOKEN_WORD, t.Get_Next_Token(&first, first_length));
  std::string rebuilt(first, first_length);
  char const* p;
  int n;
  for (int code = t.Get_Next_Token(&p, n); code != TOKEN_END; code = t.Get_Next_Token(&p, n))
    rebuilt.append(p, n);
  // Tokens follow each other without gaps, so joining them must give the file back byte for byte.
  EXPECT_EQ(text, rebuilt);
  EXPECT_EQ("word0", std::string(first, first_length));
}

// Page text taken at once covers what its tokens would have, up to a "<" or
// a NUL, with the same lines counted; the next token is the same either way.
TEST(Tokenizer, ScanTextTakesWhatTheTokensWould) {
  struct Case {
    std::string text;
    int in_expression;
    int taken;
  } const cases[] = {
      {"plain words, 12 and -x:y\n\nmore<b>", 0, 30},
      {std::string("a\nb\0c<", 6), 0, 3},
      {"<at once", 0, 0},
      {"", 0, 0},
      {"a\\<b", 1, 0},
  };
  for (Case const& c : cases) {
    Tokenizer scanned(c.text.data(), static_cast<int>(c.text.size()), 0);
    // Both tokenizers borrow the same buffer, so their pointers can be compared directly.
    Tokenizer tokens(c.text.data(), static_cast<int>(c.text.size()), 0);
    scanned.in_expression = tokens.in_expression = c.in_expression;
    char const* text = nullptr;
    int length = -1;
    EXPECT_EQ(c.taken, scanned.Scan_Text(&text, length)) << c.text;
    // The length is set to 0 even when the scan declines, replacing the -1.
    EXPECT_EQ(c.taken, length);
    if (c.taken) {
      EXPECT_EQ(c.text.data(), text);
    }
    int covered = 0;
    while (covered < c.taken) {
      char const* p;
      int n;
      tokens.Get_Next_Token(&p, n);
      // Each token must start where the one before ended; one reaching past the taken text would
      // make the total below too large.
      EXPECT_EQ(c.text.data() + covered, p);
      covered += n;
    }
    EXPECT_EQ(c.taken, covered) << c.text;
    EXPECT_EQ(tokens.line, scanned.line) << c.text;
    char const* a;
    char const* b;
    int na, nb;
    EXPECT_EQ(tokens.Get_Next_Token(&a, na), scanned.Get_Next_Token(&b, nb)) << c.text;
    EXPECT_EQ(na, nb);
  }
}

// Each NUL byte stops the page text; the "<" beyond them is not searched for
// again from every one, so the work stays in proportion to the text.
TEST(Tokenizer, NulBytesDoNotRescanTheText) {
  std::string text = "a line\n" + std::string(1 << 16, '\0') + "<b>" + std::string(1 << 16, '\0') + "x";
  Tokenizer t(text.data(), static_cast<int>(text.size()), 0);
  char const* p = nullptr;
  int n = 0;
  int nuls = 0, lts = 0;
  for (;;) {
    if (t.Scan_Text(&p, n) > 0) continue;
    // A NUL byte and the real end share a code, but only the NUL stores a pointer. Clearing p
    // first lets the loop tell them apart.
    p = nullptr;
    int code = t.Get_Next_Token(&p, n);
    if (code == TOKEN_END && !p) break;
    nuls += code == TOKEN_END;
    lts += code == TOKEN_LT;
  }
  EXPECT_EQ(2 << 16, nuls);
  EXPECT_EQ(1, lts);
  // The text has 131083 bytes. The first search is charged for all of them and its answer serves
  // up to the "<" at 65543; the second covers the 65539 bytes behind it. That makes 196622, under
  // the limit of 262166, whereas searching anew from each NUL would grow with the square of the
  // run.
  EXPECT_LE(t.lt_searched(), 2 * static_cast<long long>(text.size()));
}

// A kept token is read before any text is taken.
TEST(Tokenizer, ScanTextWaitsForAPeekedToken) {
  Tokenizer t("ab cd<", 6, 0);
  char const* p;
  int n;
  EXPECT_EQ(TOKEN_WORD, t.Peek(&p, n));
  // Peeking has moved the position to 2, so taking text now would deliver " cd" ahead of the kept
  // "ab".
  EXPECT_EQ(0, t.Scan_Text(&p, n));
  EXPECT_EQ(TOKEN_WORD, t.Get_Next_Token(&p, n));
  EXPECT_EQ(" cd", std::string(p, t.Scan_Text(&p, n)));
}

}  // namespace
