/*
 * Feeds short assembly texts to the parser and compares a written trace of its callbacks with the
 * expected one. RecordingParser turns each processing callback into a log line and mostly returns
 * 0 to let the grammar go on, with a few trigger texts that make a callback fail. The table tests
 * go through Check, which builds a fresh parser for each case and calls Start once. The remaining
 * tests read through a File, from a mapped file, a pipe, a directory and an endless device, or
 * call GetNextToken directly to count allocations.
 */
#include "assembler/assembly_text_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/scratch_directory.h"
#include "core/files/unix_file_manager.h"

// The sanitizer's allocator reports every allocation to a hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace {

// Global because the hook is a plain function pointer with no context argument; the test sets it
// to zero just before the call it measures.
long allocations = 0;
void OnMalloc(const volatile void*, size_t) { ++allocations; }
void OnFree(const volatile void*) {}

// Writes down every callback with the line it came at.
class RecordingParser : public AssemblyTextParser {
 public:
  // The base reads the bytes of text in place, so the string passed in must outlive the parser; a
  // temporary would leave it reading freed memory.
  explicit RecordingParser(std::string const& text)
      : AssemblyTextParser(text.data(), static_cast<long>(text.size())) {}
  explicit RecordingParser(File* file, long limit = kInputSizeLimit) : AssemblyTextParser(file, limit) {}

  // One line per callback, as "line: entry"; a test compares it whole, so the order of the
  // callbacks counts too.
  std::string log;

  // Returning 1 makes Start stop with 1, so a diagnostic is the last entry in a log and a case
  // that ends in one expects the result 1.
  int AssembleError(AssemblerErrorCode code, String const& message) override {
    Add("AE_" + std::to_string(code) + " " + std::string(message.buffer, message.length));
    return 1;
  }
  int ProcessGlobal(char const* i, int il, char const* n, int nl) override { return Var("global", i, il, n, nl); }
  int ProcessSystem(char const* i, int il, char const* n, int nl) override { return Var("system", i, il, n, nl); }
  int ProcessLocal(char const* i, int il, char const* n, int nl) override { return Var("local", i, il, n, nl); }
  int ProcessOpcode(int word, int operands) override {
    // The word is looked up again so that expected logs show the mnemonic; a word without an entry
    // shows as "?".
    OpcodeEntry const* e = OpcodeLookup::Find(word);
    Add(std::string("op ") + (e ? e->name : "?") + "/" + std::to_string(operands));
    return 0;
  }
  int ProcessImmediate(char const* text, int length, int remaining, int kind) override {
    // The r number is the count of operands still to come: "httpn done, 5" logs r1 for done and
    // then r0 for 5.
    Add("imm " + S(text, length) + " r" + std::to_string(remaining) + " k" + std::to_string(kind));
    return 0;
  }
  int ProcessFunction(char const* name, int length, int flags) override {
    Add("function " + S(name, length) + " " + std::to_string(flags));
    return 0;
  }
  int ProcessEndFunction() override {
    Add("endfunction");
    return 0;
  }
  int ProcessParameter(char const* i, int il, char const* n, int nl, int by_reference) override {
    Add("parameter " + S(i, il) + "=" + Q(n, nl) + " ref" + std::to_string(by_reference));
    return 0;
  }
  int ProcessString(char const* i, int il, char const* t, int tl) override { return Var("string", i, il, t, tl); }
  int ProcessLabel(char const* name, int length) override {
    Add("label " + S(name, length));
    // 9 differs from the 1 of AssembleError, so the case "stop: noop" shows that a callback's own
    // value comes back from Start and that noop is not reached.
    return S(name, length) == "stop" ? 9 : 0;
  }
  // The fixed head 7 turns up again in the loclang entry, which proves that the number stored here
  // is handed on to ProcessLocLangEntry.
  int ProcessLocalized(char const* text, int length, int* head) override {
    Add("localized " + Q(text, length));
    *head = 7;
    return S(text, length) == "unsplittable" ? 1 : 0;
  }
  int ProcessVersion(char const* text, int length) override {
    Add("version " + Q(text, length));
    return 0;
  }
  int ProcessIdent(char const* text, int length) override {
    Add("ident " + Q(text, length));
    return 0;
  }
  int ProcessDisableLogging() override {
    Add("disable_logging");
    return 0;
  }
  int ProcessLocLangEntry(char const* language, int ll, char const* key, int kl, int head) override {
    Add("loclang " + Q(language, ll) + " " + Q(key, kl) + " " + std::to_string(head));
    // The -1 does not become the result of Start: the parser answers it with diagnostic 325, and
    // the 1 from AssembleError is returned.
    return S(language, ll) == "bad" ? -1 : 0;
  }

 private:
  // The length is tested first because a negative one would convert to a huge size, and a null
  // text must not reach the std::string constructor.
  static std::string S(char const* text, int length) { return length > 0 ? std::string(text, length) : ""; }
  // Quoted, with bytes outside printable ASCII as \xx.
  static std::string Q(char const* text, int length) {
    std::string q = "\"";
    for (int i = 0; i < length; ++i) {
      // Unsigned, so that byte 0xff prints as \ff; a negative char would be widened to an int and
      // print as ffffffff.
      unsigned char c = text[i];
      if (c >= 32 && c < 127) {
        q += static_cast<char>(c);
      } else {
        char b[8];
        snprintf(b, sizeof b, "\\%02x", c);
        q += b;
      }
    }
    return q + "\"";
  }
  int Var(char const* what, char const* i, int il, char const* n, int nl) {
    Add(std::string(what) + " " + S(i, il) + "=" + Q(n, nl));
    return 0;
  }
  void Add(std::string const& entry) { log += std::to_string(line()) + ": " + entry + "\n"; }
};

// input is a std::string so that it can hold NUL bytes; result is the value expected from Start.
struct Case {
  std::string input;
  int result;
  std::string log;
};

// EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The parser borrows
// c.input, which the vector keeps alive for the whole round.
void Check(std::vector<Case> const& cases) {
  for (Case const& c : cases) {
    RecordingParser parser(c.input);
    int result = parser.Start();
    EXPECT_EQ(parser.log, c.log) << "input: " << c.input;
    EXPECT_EQ(result, c.result) << "input: " << c.input;
  }
}

// Shows that items need no line of their own: two instructions, or a label and an instruction, may
// share one. In "pushi 0x" the number ends after the 0, and the x is then read as an opcode.
// Qualifiers combine into one flags value: private with external gives 33, while internal after
// external brings it back to 0.
TEST(AssemblyTextParserTest, Items) {
  Check({
      {"", 0, ""},
      {"\n\n", 0, ""},
      {"pushi 1 pushi 2\n", 0, "1: op pushi/1\n1: imm 1 r0 k0\n1: op pushi/1\n1: imm 2 r0 k0\n"},
      {"top: retn\n", 0, "1: label top\n1: op retn/0\n"},
      {"pushi -5\npushi 0x1f\npushi 0X1F\n", 0,
       "1: op pushi/1\n1: imm -5 r0 k0\n2: op pushi/1\n2: imm 0x1f r0 k0\n3: op pushi/1\n3: imm 0X1F r0 k0\n"},
      {"pushf 1.5\n", 0, "1: op pushf/1\n1: imm 1.5 r0 k1\n"},
      {"httpn done, 5\n", 0, "1: op httpn/2\n1: imm done r1 k7\n1: imm 5 r0 k0\n"},
      {"cmpgg a,b\n", 0, "1: op cmpgg/2\n1: imm a r1 k4\n1: imm b r0 k4\n"},
      {"pushi 0x\n", 1, "1: op pushi/1\n1: imm 0 r0 k0\n1: AE_315 unrecognized operation code: x\n"},
      {".global g_0 \"Name\"\n.system s_0 \"sys\"\n.local l_0 \"\"\n.string c_0 \"text\"\n", 0,
       "1: global g_0=\"Name\"\n2: system s_0=\"sys\"\n3: local l_0=\"\"\n4: string c_0=\"text\"\n"},
      {".  global g \"n\"\n.\tident \"i\"\n", 0, "1: global g=\"n\"\n2: ident \"i\"\n"},
      {".function f\n.parameter p \"x\"\n.parameter q \"y\" reference\n.parameter r \"z\" value\n.endfunction\n", 0,
       "1: function f 0\n2: parameter p=\"x\" ref0\n3: parameter q=\"y\" ref1\n4: parameter r=\"z\" ref0\n"
       "5: endfunction\n"},
      {".function f private external\n", 0, "1: function f 33\n"},
      {".function f external internal\n", 0, "1: function f 0\n"},
      {".function f compresswhitespace erroroutputlevelon erroroutputleveloff stdoutinherit \"ignored\"\n", 0,
       "1: function f 30\n"},
      {".localized \"en\" \"key\" \"Hello %name%\"\n", 0,
       "1: localized \"Hello %name%\"\n1: loclang \"en\" \"key\" 7\n"},
      {".version 1.8\n.version 2\n.ident \"x\" .disable_logging\n", 0,
       "1: version \"1.8\"\n2: version \"2\"\n3: ident \"x\"\n3: disable_logging\n"},
      {".version\nfoo\n", 1, "1: version \"\"\n2: AE_315 unrecognized operation code: foo\n"},
      {"stop: noop\n", 9, "1: label stop\n"},
  });
}

// Inputs with a NUL pass their length, 13 and 16 bytes, because a std::string built from a bare
// literal would end at the NUL. Codes such as \00 and \0a in the expected logs are written by Q
// for the decoded bytes: the input \4a arrives as J, while \00 arrives as a real NUL and is shown
// as \00 again.
TEST(AssemblyTextParserTest, Lexical) {
  Check({
      // Escapes are two lower-case hex digits; anything else spoils the string.
      {".string s \"a\\4ab\\00\\ff\"\n", 0, "1: string s=\"aJb\\00\\ff\"\n"},
      {".string s \"\\4A\"\n", 1, "1: AE_322 Expected quoted string, got \n"},
      {".string s \"\\x41\"\n", 1, "1: AE_322 Expected quoted string, got \n"},
      // A string over two lines counts both.
      {".string s \"a\nb\"\nfoo\n", 1, "2: string s=\"a\\0ab\"\n3: AE_315 unrecognized operation code: foo\n"},
      // Comments, and ';' as a plain byte inside a string.
      {"pushi 1 ; a comment, \"with\" words\n.string s \"a;b\" ;x\n", 0,
       "1: op pushi/1\n1: imm 1 r0 k0\n2: string s=\"a;b\"\n"},
      // CRLF lines.
      {"pushi 1\r\npushi 2\r\nfoo\r\n", 1,
       "1: op pushi/1\n1: imm 1 r0 k0\n2: op pushi/1\n2: imm 2 r0 k0\n3: AE_315 unrecognized operation code: foo\n"},
      // A NUL outside a string ends the input.
      {std::string("noop\0garbage\n", 13), 0, "1: op noop/0\n"},
      {std::string(".string s \"a\0b\"\n", 16), 0, "1: string s=\"a\\00b\"\n"},
      // An unterminated string at a line start is reported at its own line.
      {"\n\n\"abc\r\nnoop\n", 1, "3: AE_314 Unrecognized directive or punctuation mark: \"abc\n"},
      {".global g \"abc\n\n", 1, "1: AE_322 Expected quoted string, got \n"},
      {".version \"abc\n", 1, "1: AE_314 Unrecognized directive or punctuation mark: \"abc\n"},
      {"pushi \"abc", 1, "1: op pushi/1\n1: AE_321 Expected an immediate value (symbol or number)\n"},
      // Labels need the colon right after the name.
      {"top : noop\n", 1, "1: AE_315 unrecognized operation code: top\n"},
      {"jmp top:\n", 1, "1: op jmp/1\n1: AE_321 Expected an immediate value (symbol or number)\n"},
  });
}

// Callbacks made before the error stay in the log: "pushdc a," has already delivered the opcode
// and its first operand when the second is found missing. A subclass must therefore cope with an
// instruction that is never completed.
TEST(AssemblyTextParserTest, Diagnostics) {
  Check({
      {"noop\n\n1.2.3\n", 1, "1: op noop/0\n3: AE_314 Unrecognized directive or punctuation mark: 1.2.3\n"},
      {"noop\n: x\nfoo", 1, "1: op noop/0\n2: AE_314 Unrecognized directive or punctuation mark: : x\n"},
      {"? a\r\nb\nc\n", 1, "1: AE_314 Unrecognized directive or punctuation mark: ? a\n"},
      {".bogus g\n", 1, "1: AE_314 Unrecognized directive or punctuation mark: bogus\n"},
      {". \n", 1, "1: AE_314 Unrecognized directive or punctuation mark: \n"},
      {"-abc\n", 1, "1: AE_314 Unrecognized directive or punctuation mark: abc\n"},
      {"- 1\n", 1, "1: AE_314 Unrecognized directive or punctuation mark: \n"},
      {"\nfoo\n", 1, "2: AE_315 unrecognized operation code: foo\n"},
      {"JMP x\n", 1, "1: AE_315 unrecognized operation code: JMP\n"},
      {"\n\n,\n", 1, "3: AE_318 Unexpected comma\n"},
      {"-12\n", 1, "1: AE_319 Expected label, directive, or operator, found a number: -12\n"},
      {"\"s\"\n", 1, "1: AE_320 Expected label, directive, or operator, found a quoted string\n"},
      {"pushi\n", 1, "1: op pushi/1\n1: AE_321 Expected an immediate value (symbol or number)\n"},
      {"pushi 1.2.3\n", 1, "1: op pushi/1\n1: AE_321 Expected an immediate value (symbol or number)\n"},
      {"pushdc a,\n", 1, "1: op pushdc/2\n1: imm a r1 k2\n1: AE_321 Expected an immediate value (symbol or number)\n"},
      {".function\n", 1, "1: AE_321 Expected underscore or letter\n"},
      {".global 5 \"x\"\n", 1, "1: AE_321 Expected directive identifier\n"},
      {".global g g\n", 1, "1: AE_322 Expected quoted string, got g\n"},
      {".ident\n", 1, "1: AE_322 Expected quoted string, got \n"},
      {".localized \"en\" 5 \"t\"\n", 1, "1: AE_322 Expected quoted string, got 5\n"},
      {".localized \"en\" \"k\" t\n", 1, "1: AE_322 Expected quoted string, got t\n"},
      {".parameter p \"x\" \"y\"\n", 1,
       "1: AE_323 Expected symbol 'value' or 'reference' (without quotes) for parameter type\n"},
      {".localized \"en\" \"k\" \"unsplittable\"\n", 1,
       "1: localized \"unsplittable\"\n1: AE_324 Error in localization string\n"},
      {".localized \"bad\" \"k\" \"t\"\n", 1,
       "1: localized \"t\"\n1: loclang \"bad\" \"k\" 7\n1: AE_325 Error in Localized Languages\n"},
      {"pushdc a\n", 1, "1: op pushdc/2\n1: imm a r1 k2\n1: AE_326 Expected comma, found \n"},
      {"pushdc a b\n", 1, "1: op pushdc/2\n1: imm a r1 k2\n1: AE_326 Expected comma, found b\n"},
      // The type word is checked before the parameter is declared.
      {".parameter p \"x\" Reference\n", 1, "1: AE_327 Unknown parameter call type: Reference\n"},
      {".function f private 7\n", 1, "1: AE_328 Unrecognized function qualifier \"7\"\n"},
      {".function f ,\n", 1, "1: AE_328 Unrecognized function qualifier \"\"\n"},
      {".function f unresolved\n", 1, "1: AE_328 Unrecognized function qualifier \"unresolved\"\n"},
      {"\n.function f private", 1, "2: AE_313 Found end of file inside a .function declaration\n"},
      {".function f \"unterminated\n", 1, "1: AE_313 Found end of file inside a .function declaration\n"},
  });
}

TEST(AssemblyTextParserTest, ReadsFiles) {
  ScratchDirectory dir;
  UNIXFileManager files{nullptr};
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(dir / "a.zta") << "noop\nretn\n";
    std::ofstream(dir / "empty.zta");
  }
  File* file = files.Open((dir / "a.zta").c_str(), FILE_MODE_READ);
  ASSERT_NE(file, nullptr);
  {
    RecordingParser parser(file);
    EXPECT_EQ(parser.error().length, 0);
    EXPECT_EQ(parser.Start(), 0);
    EXPECT_EQ(parser.log, "1: op noop/0\n2: op retn/0\n");
  }
  // The block above has already destroyed the parser, which needs the file to outlive it.
  delete file;

  // An empty file cannot be mapped, yet is an empty program.
  file = files.Open((dir / "empty.zta").c_str(), FILE_MODE_READ);
  ASSERT_NE(file, nullptr);
  {
    RecordingParser parser(file);
    EXPECT_EQ(parser.error().length, 0);
    EXPECT_EQ(parser.Start(), 0);
    EXPECT_EQ(parser.log, "");
  }
  delete file;

  // A directory is refused instead of being read through a failed mapping.
  file = files.Open(dir.path().c_str(), FILE_MODE_READ);
  // Opening a directory for reading succeeds; the refusal shows only in the parser's error().
  ASSERT_NE(file, nullptr);
  {
    RecordingParser parser(file);
    EXPECT_STREQ(parser.error().buffer, "Is a directory");
    // Start returns 0 here although nothing was read, so a caller has to look at error() first to
    // tell a failed input from an empty program.
    EXPECT_EQ(parser.Start(), 0);
    EXPECT_EQ(parser.log, "");
  }
  delete file;
}

TEST(AssemblyTextParserTest, ReadsAPipeInFull) {
  ScratchDirectory dir;
  std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string text;
  // 20000 lines of 5 bytes make 100000, more than the 65536 a Linux pipe holds by default, so the
  // text cannot arrive in one piece.
  for (int i = 0; i < 20000; ++i) text += "noop\n";
  text += "foo\n";
  // Opening a FIFO waits for the other end, so the writer needs its own thread, started before
  // Open. It uses fifo and text by reference; both must live until the join.
  std::thread writer([&] { std::ofstream(fifo) << text; });
  UNIXFileManager files{nullptr};
  File* file = files.Open(fifo.c_str(), FILE_MODE_READ);
  ASSERT_NE(file, nullptr);
  {
    RecordingParser parser(file);
    EXPECT_EQ(parser.error().length, 0);
    EXPECT_EQ(parser.Start(), 1);
    EXPECT_NE(parser.log.find("20001: AE_315 unrecognized operation code: foo\n"), std::string::npos);
  }
  delete file;
  writer.join();
}

// Inputs over the size limit are refused, read from a pipe (an endless one
// stops at the limit) or mapped; an input of exactly the limit is read.
TEST(AssemblyTextParserTest, RefusesInputsOverTheLimit) {
  ScratchDirectory dir;
  std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string path = dir / "text.zta";
  {
    std::ofstream(path) << std::string(1000, '\n');
  }
  UNIXFileManager files{nullptr};
  // An empty String may have a null buffer, which must not be passed on to std::string.
  auto text = [](String const& s) { return s.buffer ? std::string(s.buffer, s.length) : std::string(); };
  // The input is 1000 bytes long, so 999 is the largest limit that refuses it and 1000 the
  // smallest that accepts it.
  for (long limit : {999L, 1000L}) {
    File* file = files.Open(path.c_str(), FILE_MODE_READ);
    ASSERT_NE(file, nullptr);
    {
      RecordingParser parser(file, limit);
      EXPECT_EQ(text(parser.error()), limit < 1000 ? "File too large" : "") << limit;
    }
    delete file;

    // Each round needs a new writer, since the reader sees the end of the pipe when the writer
    // closes it. 1000 bytes fit into the pipe's buffer, so the write does not depend on how much
    // the parser takes.
    std::thread writer([&] { std::ofstream(fifo) << std::string(1000, '\n'); });
    file = files.Open(fifo.c_str(), FILE_MODE_READ);
    ASSERT_NE(file, nullptr);
    {
      RecordingParser parser(file, limit);
      EXPECT_EQ(text(parser.error()), limit < 1000 ? "File too large" : "") << limit;
      // 0 for both limits: a refused input leaves nothing to read, and the accepted one holds only
      // blank lines.
      EXPECT_EQ(parser.Start(), 0);
    }
    delete file;
    writer.join();
  }
  // An endless input ends at the limit.
  File* file = files.Open("/dev/zero", FILE_MODE_READ);
  ASSERT_NE(file, nullptr);
  {
    // 1 << 20 is 1048576 bytes, a small limit that ends the read quickly; the device itself never
    // reports an end.
    RecordingParser parser(file, 1 << 20);
    EXPECT_EQ(text(parser.error()), "File too large");
  }
  delete file;
}

// A long quoted string full of escapes is decoded in linear time: its buffer
// grows by doubling, not by a small step per escape.
TEST(AssemblyTextParserTest, LongEscapedStringsDecodeInFewAllocations) {
  // The weak function has a null address when no sanitizer runtime is linked, so that is tested
  // before the call. The static keeps a repeated run from installing the hooks again, which would
  // count every allocation twice.
  static bool hooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                       __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!hooked) GTEST_SKIP() << "needs the sanitizer's allocator";
  std::string text = "\"";
  // Each round adds four input bytes that decode to the two bytes "Ab", so 100000 rounds must give
  // 200000 decoded bytes.
  for (int i = 0; i < 100000; ++i) text += "\\41b";
  text += "\"";
  RecordingParser parser(text);
  String decoded;
  char const* token = nullptr;
  int length = 0;
  // Reset only now, after the text and the parser have been built, so that their allocations are
  // not counted.
  allocations = 0;
  EXPECT_EQ(parser.GetNextToken(&token, length, &decoded), TOKEN_STRING);
  // Doubling reaches 200000 bytes in about 18 steps (2^18 is 262144), well below 100; growth at
  // each escape would take thousands.
  EXPECT_LT(allocations, 100);
  // ASSERT, because the next line reads four bytes from the buffer.
  ASSERT_EQ(decoded.length, 200000);
  EXPECT_EQ(std::string(decoded.buffer, 4), "AbAb");
}

}  // namespace
