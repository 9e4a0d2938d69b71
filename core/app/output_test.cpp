/*
 * Tests the outputs at two levels. RecordingOutput stands in for a real target and shows how
 * BufferedOutput cuts, compresses and drops bytes, while Redirect points a standard descriptor at
 * a temporary file to see what ConsoleOutput and StandardOutput really emit. Redirected tests
 * gather the file's contents first and compare them after Restore, so that messages about those
 * comparisons reach the real stream.
 */
#include "core/app/output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Records every piece handed to DoWrite; can be told to fail.
class RecordingOutput : public BufferedOutput {
 public:
  // There is no flush on destruction, so tests call Flush before they look at the recorded text.
  explicit RecordingOutput(int size) : BufferedOutput(size) {}
  // Keeps the piece boundaries, which the joined text in all does not show.
  std::vector<std::string> pieces;
  std::string all;
  int fail = 0;
  int last_whitespace() const { return last_whitespace_; }

 protected:
  int DoWrite(char const* data, int length) override {
    // Fails before recording, so lost bytes do not appear in all.
    if (fail) return -1;
    pieces.emplace_back(data, length);
    all.append(data, length);
    return length;
  }
};

TEST(BufferedOutput, LargeWriteGoesOutInBufferSizedPieces) {
  RecordingOutput out(4);
  EXPECT_EQ(out.Write("0123456789", 10), 10);
  // The last two bytes fit the buffer and wait there.
  EXPECT_EQ(out.pieces, (std::vector<std::string>{"0123", "4567"}));
  EXPECT_EQ(out.pending(), 2);
  // A write that does not fit beside the pending bytes flushes them first.
  out.Write("abc", -1);
  // 2 pending and 3 new bytes exceed the size of 4, so "89" leaves alone and "abc" stays whole.
  EXPECT_EQ(out.pieces.back(), "89");
  EXPECT_EQ(out.pending(), 3);
  out.Flush();
  EXPECT_EQ(out.all, "0123456789abc");
  EXPECT_EQ(out.Flush(), 0);  // nothing pending
  EXPECT_EQ(out.write_error(), 0);
}

TEST(BufferedOutput, ZeroLengthWriteChangesNothing) {
  RecordingOutput out(8);
  out.Write("a ", 2);
  EXPECT_EQ(out.last_whitespace(), 1);
  // The x lies outside the length; taking it into account would clear the whitespace state.
  EXPECT_EQ(out.Write("x", 0), 0);
  EXPECT_EQ(out.last_whitespace(), 1);
  out.Write("b", 1);
  EXPECT_EQ(out.last_whitespace(), 0);
  EXPECT_EQ(out.pending(), 3);
}

TEST(BufferedOutput, FailedWriteIsRemembered) {
  RecordingOutput out(4);
  out.Write("abc", 3);
  out.fail = 1;
  EXPECT_EQ(out.Flush(), -1);
  EXPECT_EQ(out.pending(), 0);  // the bytes are dropped, the failure is not
  EXPECT_EQ(out.write_error(), 1);
  out.fail = 0;
  // A later success does not clear the error.
  out.Write("d", 1);
  out.Flush();
  EXPECT_EQ(out.write_error(), 1);
}

// The state carries over between writes: "a ", "   " and " b" collapse to "a b". The fast filter
// looks at one leading byte, so "a  b" keeps both blanks.
TEST(Output, WhitespaceCompression) {
  struct Case {
    int flags;
    std::vector<std::string> writes;
    std::string expected;
  } cases[] = {
      {0, {" a  b", " "}, " a  b "},
      {OUTPUT_COMPRESS_FULL, {"a  b", "  c"}, "a b c"},
      {OUTPUT_COMPRESS_FULL, {"a ", "  c"}, "a c"},
      {OUTPUT_COMPRESS_FULL, {"  \t\n a\v\f\rb  "}, "a\vb "},  // leading run dropped at start
      {OUTPUT_COMPRESS_FULL, {"a", "   "}, "a "},
      {OUTPUT_COMPRESS_FULL, {"a ", "   ", " b"}, "a b"},
      {OUTPUT_COMPRESS_FAST, {"a ", "  c"}, "a  c"},
      {OUTPUT_COMPRESS_FAST, {"a  b", "  c"}, "a  b  c"},
      {OUTPUT_COMPRESS_FAST, {" x"}, "x"},  // first write counts as following whitespace
      {OUTPUT_COMPRESS_FAST, {" ", " ", "y"}, "y"},
      {OUTPUT_COMPRESS_FAST | OUTPUT_COMPRESS_FULL, {"a ", "  c"}, "a  c"},
  };
  for (auto const& c : cases) {
    // Three bytes are fewer than several of the texts, so flushes fall in the middle of them and
    // must not disturb the compression.
    RecordingOutput out(3);
    out.SetFlags(c.flags);
    // The result counts dropped bytes as well.
    for (auto const& w : c.writes) EXPECT_EQ(out.Write_Compressed(w.data(), static_cast<int>(w.size())), static_cast<long>(w.size()));
    out.Flush();
    EXPECT_EQ(out.all, c.expected) << "flags " << c.flags << " first write '" << c.writes[0] << "'";
  }
}

TEST(Output, CompressedWriteMeasuresTerminatedText) {
  RecordingOutput fast(16), full(16);
  fast.SetFlags(OUTPUT_COMPRESS_FAST);
  full.SetFlags(OUTPUT_COMPRESS_FULL);
  // Both calls report 6 bytes, though 5 and 4 are written; the leading blank goes because an
  // output starts as if after whitespace.
  EXPECT_EQ(fast.Write_Compressed(" ab  c", -1), 6);
  EXPECT_EQ(full.Write_Compressed(" ab  c", -1), 6);
  fast.Flush();
  full.Flush();
  EXPECT_EQ(fast.all, "ab  c");
  EXPECT_EQ(full.all, "ab c");
}

// Shared with the callback, which is a plain function pointer and cannot capture. The check for 5
// relies on a single call.
int recorded_length = 0;
int record(char const*, int length) {
  recorded_length += length;
  // Differs from the 5 bytes passed, which proves that the callback's result is returned.
  return 7;
}

TEST(NullOutput, DiscardsOrCallsBack) {
  NullOutput sink(nullptr);
  EXPECT_EQ(sink.Write("abc", -1), 3);
  EXPECT_EQ(sink.Write("abcdef", 5), 5);
  EXPECT_EQ(sink.Flush(), 1);
  EXPECT_EQ(sink.type(), 2);
  NullOutput callback(record);
  callback.SetFlags(OUTPUT_COMPRESS_FULL);
  EXPECT_EQ(callback.Write_Compressed("  a  ", 5), 7);  // never compressed
  EXPECT_EQ(recorded_length, 5);
}

TEST(Output, HeaderFreesWhatItIsGiven) {
  NullOutput sink(nullptr);
  // The contents stay unset because Header frees the arrays without reading them.
  char* name = new char[4];
  char* value = new char[4];
  EXPECT_EQ(sink.Header(name, 3, 1, value, 3, 1), 0);  // sanitizers catch a leak
  // Literals must not be freed, so this form may not take ownership.
  EXPECT_EQ(sink.Header("n", "v"), 0);
}

// Points descriptor fd at a fresh temporary file for the life of the object.
class Redirect {
 public:
  explicit Redirect(int fd) : fd_(fd) {
    // Text already buffered belongs to the old target and has to leave before the switch.
    fflush(fd == 1 ? stdout : stderr);
    char name[] = "/tmp/oxel_output_test.XXXXXX";
    file_ = mkstemp(name);
    // The file lives on through its descriptor and vanishes when the last one is closed.
    unlink(name);
    // Saved before dup2 replaces fd, otherwise there would be no way back.
    saved_ = dup(fd);
    dup2(file_, fd);
  }
  ~Redirect() { Restore(); }
  // Flushes stdio first, because ConsoleOutput hands its bytes to a stream with a buffer of its
  // own.
  std::string Contents() {
    fflush(fd_ == 1 ? stdout : stderr);
    std::string text;
    char buf[256];
    ssize_t n;
    // fd shares its file offset with file_. Reading to the end puts it back there, so later output
    // is appended.
    lseek(file_, 0, SEEK_SET);
    while ((n = read(file_, buf, sizeof buf)) > 0) text.append(buf, n);
    return text;
  }
  void Restore() {
    // Makes a second call harmless: tests restore by hand and the destructor calls this again.
    if (saved_ < 0) return;
    // Must precede dup2, or text still buffered would go to the real stream.
    fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    close(file_);
    saved_ = -1;
  }

 private:
  int fd_, file_, saved_;
};

TEST(ConsoleOutput, FlushesAtLineEnds) {
  Redirect redirect(1);
  std::string seen[4];
  {
    ConsoleOutput out(8192);
    out.Write("abc", 3);
    EXPECT_EQ(out.pending(), 3);
    seen[0] = redirect.Contents();
    out.Write("d\ne", -1);
    EXPECT_EQ(out.pending(), 0);
    seen[1] = redirect.Contents();
    out.Write("x\ry", 3);
    // The temporary string lives until the call returns.
    out.Write(std::string("n\0l\n", 4).data(), 4);  // NUL bytes reach the stream
    seen[2] = redirect.Contents();
    out.Write("tail", 4);
  }
  seen[3] = redirect.Contents();
  redirect.Restore();
  EXPECT_EQ(seen[0], "");
  EXPECT_EQ(seen[1], "abcd\ne");
  EXPECT_EQ(seen[2], std::string("abcd\nex\ryn\0l\n", 13));
  EXPECT_EQ(seen[3], std::string("abcd\nex\ryn\0l\ntail", 17));  // flushed when deleted
}

TEST(ConsoleOutput, ErrorsGoStraightToStandardError) {
  Redirect err(2);
  ConsoleOutput out(8192);
  out.Write("pending", -1);
  EXPECT_EQ(out.Write_Error(std::string("e\0rr\n", 5).data(), 5), 5);
  EXPECT_EQ(out.Write_Error("more", -1), 4);
  std::string text = err.Contents();
  err.Restore();
  EXPECT_EQ(text, std::string("e\0rr\nmore", 9));
  // The 7 bytes of "pending" still wait.
  EXPECT_EQ(out.pending(), 7);  // standard output is not flushed first
  // Sends the waiting text out with a line end, so it does not run into later test output.
  out.Write("\n", 1);
}

TEST(StandardOutput, UnbufferedWritesAtOnce) {
  Redirect redirect(1);
  std::string seen[3];
  {
    StandardOutput unbuffered(0, 16);
    unbuffered.Write("ab", 2);
    seen[0] = redirect.Contents();
    StandardOutput buffered(1, 16);
    buffered.Write("cd", 2);
    seen[1] = redirect.Contents();
  }
  seen[2] = redirect.Contents();
  redirect.Restore();
  EXPECT_EQ(seen[0], "ab");
  // "cd" still sits in the buffer.
  EXPECT_EQ(seen[1], "ab");
  EXPECT_EQ(seen[2], "abcd");  // flushed when deleted
}

}  // namespace
