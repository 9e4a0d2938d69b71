/*
 * Carries generated text from Write through an optional buffer to DoWrite, which passes it to
 * stdio, to descriptor 1 or to a callback. Write_Compressed picks a whitespace filter by the
 * flags, and the filters end in the virtual Write. BufferedOutput::Write records in
 * last_whitespace_ whether the last byte was whitespace, which lets the filters follow a run
 * across calls. Flush empties the buffer even when DoWrite fails and keeps the failure in
 * write_error_.
 */
#include "core/app/output.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// isspace of the C locale, which the programs never change, without the call
// on every write.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

Output::Output() = default;
Output::~Output() = default;

// Returns what Write accepted; the result of Flush is not passed on.
long Output::Write_Error(char const* data, int length) {
  long written = Write(data, length);
  Flush();
  return written;
}

// Both take flags are 0, so the caller keeps its strings and may pass literals.
int Output::Header(char const* name, char const* value) { return Header(name, -1, 0, value, -1, 0); }

int Output::Header(char const* name, int, int take_name, char const* value, int, int take_value) {
  if (take_name && name) delete[] name;
  if (take_value && value) delete[] value;
  return 0;
}

// The fast bit is tested first and wins when both are set.
long Output::Write_Compressed(char const* data, int length) {
  if (flags_ & OUTPUT_COMPRESS_FAST) return Write_Compressed_Fast(data, length);
  if (flags_ & OUTPUT_COMPRESS_FULL) return Write_Compressed_Full(data, length);
  return Write(data, length);
}

// Hands nothing on, whatever its argument; pending bytes need the form without one.
int Output::Flush(int) { return 0; }
int Output::flags() { return flags_; }
void Output::SetFlags(int flags) { flags_ = flags; }

long Output::Write_Compressed_Fast(char const* data, int length) {
  // Measured here: dropping a byte from an unmeasured text would pass -2 on.
  if (length < 0) length = static_cast<int>(strlen(data));
  int start = 0;
  // last_whitespace_ starts at 1, so a first write loses a leading blank too. After "a ", the text
  // "  c" goes out as " c".
  if (last_whitespace_ && length != 0 && is_space(data[0])) start = 1;
  if (start < length) Write(data + start, length - start);
  // A dropped byte counts as accepted, so callers do not mistake it for a short write.
  return length;
}

long Output::Write_Compressed_Full(char const* data, int length) {
  if (length < 0) length = static_cast<int>(strlen(data));
  int i = 0;
  if (last_whitespace_) {
    while (i < length && is_space(data[i])) i++;
    // Nothing but whitespace after whitespace: no Write happens, so last_whitespace_ stays set for
    // the next call.
    if (i == length) return length;
  }
  int start = i;
  while (i < length) {
    if (is_space(data[i])) {
      // Writes the text together with the first byte of the run, then skips the rest: "a  b" goes
      // out as "a " and "b".
      Write(data + start, i + 1 - start);
      i++;
      while (i < length && is_space(data[i])) i++;
      start = i;
    } else {
      i++;
    }
  }
  if (start < length) Write(data + start, length - start);
  return length;
}

// At least one byte, because with a size of 0 the loop in Write would never advance.
BufferedOutput::BufferedOutput(int size) : buffer_(new char[size > 0 ? size : 1]), size_(size > 0 ? size : 1) {}

// Does not flush: DoWrite is pure virtual here and the derived part is already gone. Derived
// classes therefore flush in their own destructors.
BufferedOutput::~BufferedOutput() { delete[] buffer_; }

long BufferedOutput::Write(char const* data, int length) {
  if (length < 0) length = static_cast<int>(strlen(data));
  // Leaves last_whitespace_ as it was and keeps data[length - 1] below from reading before the
  // text.
  if (length == 0) return 0;
  // Text that fits the buffer is kept in one piece, at the price of flushing a partly filled
  // buffer first.
  if (length <= size_) {
    if (pending_ + length > size_) Flush();
    memcpy(buffer_ + pending_, data, length);
    pending_ += length;
  } else {
    // Longer text tops up the buffer first. With size 4 and 2 bytes pending, 7 bytes are copied as
    // 2, 4 and 1, and the last one stays pending.
    int done = 0;
    while (done < length) {
      if (pending_ == size_) Flush();
      int piece = size_ - pending_;
      if (piece > length - done) piece = length - done;
      memcpy(buffer_ + pending_, data + done, piece);
      pending_ += piece;
      done += piece;
    }
  }
  last_whitespace_ = is_space(data[length - 1]);
  return length;
}

int BufferedOutput::Flush() {
  if (pending_ == 0) return 0;
  int count = pending_;
  int result = DoWrite(buffer_, count);
  pending_ = 0;
  // Also true for a negative result.
  if (result < count) write_error_ = 1;
  return result;
}

int BufferedOutput::type() { return 0; }

ConsoleOutput::ConsoleOutput(int size) : BufferedOutput(size) {}

// Text that never reached a line end would otherwise be lost at exit.
ConsoleOutput::~ConsoleOutput() { Flush(); }

long ConsoleOutput::Write(char const* data, int length) {
  if (length < 0) length = static_cast<int>(strlen(data));
  long written = BufferedOutput::Write(data, length);
  // Flushes everything pending, including bytes after the line end.
  if (pending_ > 0 && (memchr(data, '\n', length) || memchr(data, '\r', length))) Flush();
  return written;
}

long ConsoleOutput::Write_Error(char const* data, int length) {
  if (length < 0) length = static_cast<int>(strlen(data));
  // Bytes with their length, so an embedded NUL does not cut the message.
  return static_cast<long>(fwrite(data, 1, length, stderr));
}

int ConsoleOutput::DoWrite(char const* data, int length) {
  // Cleared so that an old error is not taken for this one; a short write that sets no errno is
  // recorded as EIO.
  errno = 0;
  size_t written = fwrite(data, 1, length, stdout);
  if (written < static_cast<size_t>(length) && write_errno_ == 0) write_errno_ = errno ? errno : EIO;
  return static_cast<int>(written);
}

StandardOutput::StandardOutput(int buffered, int size) : BufferedOutput(size), buffered_(buffered) {}

// Has to happen here, while this class's DoWrite can still be called.
StandardOutput::~StandardOutput() { Flush(); }

long StandardOutput::Write(char const* data, int length) {
  long written = BufferedOutput::Write(data, length);
  // Unbuffered text still passes through the buffer, so a write longer than the buffer leaves in
  // several pieces.
  if (!buffered_) Flush();
  return written;
}

int StandardOutput::DoWrite(char const* data, int length) {
  // A pipe may take fewer bytes than offered; the rest must not be lost.
  int done = 0;
  while (done < length) {
    ssize_t n = write(1, data + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A partial count is below what Flush offered, so Flush still records the error.
      return done > 0 ? done : -1;
    }
    // Without progress the loop would not end.
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

NullOutput::NullOutput(Callback callback) : callback_(callback) {}
NullOutput::~NullOutput() = default;

long NullOutput::Write(char const* data, int length) {
  if (length < 0) length = static_cast<int>(strlen(data));
  // Returns the callback's own result, which need not be the length.
  return DoWrite(data, length);
}

long NullOutput::Write_Compressed(char const* data, int length) { return Write(data, length); }
int NullOutput::Flush() { return 1; }
int NullOutput::type() { return 2; }

int NullOutput::DoWrite(char const* data, int length) { return callback_ ? callback_(data, length) : length; }
