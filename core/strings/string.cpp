/*
 * Implements String, which owns an array-new buffer with an explicit length. Methods that write
 * text keep length below capacity and put a NUL at buffer[length]; truncate and chop change only
 * length. Growing methods allocate a new buffer, copy, and only then free the old one, so
 * arguments may point into the String itself. Substring, counting, replacing and splitting code is
 * built on search, whose -1 for an empty text also ends their loops. Some methods work by length
 * and others stop at the first NUL, which matters for binary data.
 */
#include "core/strings/string.h"

#include <string.h>

#include "core/strings/base64.h"
#include "core/strings/hashing.h"

namespace {

// Buffers grow in steps of 24 bytes.
int RoundUp(long n) { return static_cast<int>((n + 23) / 24 * 24); }

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// memmove allows source and target to overlap, and the test on n lets a null source through when
// there is nothing to copy.
void Copy(char* to, const char* from, int n) {
  if (n > 0) memmove(to, from, n);
}

}  // namespace

void String::assign(const char* text, int len) {
  if (text == nullptr || len == 0) {
    if (!buffer) {
      buffer = new char[24];
      capacity = 24;
    }
    length = 0;
    buffer[0] = 0;
    return;
  }
  if (len < 0) len = static_cast<int>(strlen(text));
  // An unallocated String has capacity 0, so it takes this branch even when strlen gave 0.
  // Equality also needs a new buffer, as the NUL takes one byte more.
  if (len >= capacity) {
    int cap = RoundUp(static_cast<long>(len) + 1);
    char* b = new char[cap];
    Copy(b, text, len);  // text may point into the old buffer
    delete[] buffer;
    buffer = b;
    capacity = cap;
  } else {
    Copy(buffer, text, len);
  }
  length = len;
  buffer[len] = 0;
}

void String::assign(char c) {
  // Two bytes are written; an adopted buffer may be smaller than that.
  if (capacity < 2) {
    delete[] buffer;
    buffer = new char[24];
    capacity = 24;
  }
  buffer[0] = c;
  buffer[1] = 0;
  length = 1;
}

void String::assign_nocopy(char* b, int len, int cap) {
  // A String may be handed its own buffer back with a new length or capacity; freeing it here
  // would destroy the text being adopted.
  if (b != buffer) delete[] buffer;
  if (len < 0) len = 0;
  // Ownership of b passes to the String in both branches. Without room for the NUL, its bytes move
  // to a larger buffer and b is freed.
  if (b && len < cap) {
    buffer = b;
    capacity = cap;
  } else {
    capacity = RoundUp(static_cast<long>(len) + 1);
    buffer = new char[capacity];
    if (b) Copy(buffer, b, len);
    delete[] b;
  }
  length = len;
  buffer[len] = 0;
}

// The caller must free the result with delete[]. Either out pointer may be null, and both are
// filled before the fields are cleared.
char* String::release(int* len, int* cap) {
  char* b = buffer;
  if (len) *len = length;
  if (cap) *cap = capacity;
  buffer = nullptr;
  length = capacity = 0;
  return b;
}

void String::destroy() {
  delete[] buffer;
  buffer = nullptr;
  length = capacity = 0;
}

void String::cat(const char* text, int len) {
  // Going through assign means that appending even a null text leaves an allocated, empty String.
  if (!buffer) {
    assign(text, len);
    return;
  }
  if (text == nullptr) len = 0;
  if (len < 0) len = static_cast<int>(strlen(text));
  long total = static_cast<long>(length) + len;
  // Strictly less, to keep room for the NUL: with length 20 and capacity 24, 3 more bytes fit,
  // while 4 more lead to a 48-byte buffer.
  if (total < capacity) {
    Copy(buffer + length, text, len);
  } else {
    int cap = RoundUp(total + 1);
    char* b = new char[cap];
    Copy(b, buffer, length);
    Copy(b + length, text, len);  // before the old buffer goes: self-append
    delete[] buffer;
    buffer = b;
    capacity = cap;
  }
  length = static_cast<int>(total);
  buffer[length] = 0;
}

void String::cat(char c) {
  if (!buffer) {
    assign(c);
    return;
  }
  // One byte of the buffer always stays spare.
  if (length + 2 >= capacity) {
    int cap = RoundUp(static_cast<long>(capacity) + 1);
    char* b = new char[cap];
    Copy(b, buffer, length);
    delete[] buffer;
    buffer = b;
    capacity = cap;
  }
  buffer[length++] = c;
  buffer[length] = 0;
}

// A new buffer is built on every call, even when the old one has room, so text may lie inside the
// old buffer, which is freed last.
void String::prepend(const char* text, int len) {
  if (text == nullptr) len = 0;
  if (len < 0) len = static_cast<int>(strlen(text));
  long total = static_cast<long>(length) + len;
  int cap = capacity;
  if (total >= cap) cap = RoundUp(total + 1);
  char* b = new char[cap];
  Copy(b, text, len);
  Copy(b + len, buffer, length);
  b[total] = 0;
  delete[] buffer;
  buffer = b;
  capacity = cap;
  length = static_cast<int>(total);
}

void String::prepend(char c) {
  char text[2] = {c, 0};
  prepend(text, -1);
}

void String::truncate(unsigned int n) {
  // The old bytes and NUL stay in place. After truncate(2) on "abcdef", length is 2 but
  // strlen(buffer) is still 6, and methods that stop at the NUL see all six bytes until a write
  // such as cat puts a new NUL.
  if (n < static_cast<unsigned int>(length)) length = static_cast<int>(n);
}

void String::chop(int n) {
  // Asking for more than there is does nothing: chop(5) on three bytes keeps all three.
  if (length - n >= 0) length -= n;
}

void String::upcase() {
  for (int i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(oxel_toupper(static_cast<signed char>(buffer[i])));
}

void String::lowcase() {
  for (int i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(oxel_tolower(static_cast<signed char>(buffer[i])));
}

String String::upper() const {
  String r(buffer, length);
  r.upcase();
  return r;
}

String String::lower() const {
  String r(buffer, length);
  r.lowcase();
  return r;
}

// Works up to the first NUL and drops what follows it. The NUL is not whitespace, so the leading
// scan stops there and an all-blank text becomes empty.
void String::StripWhitespace() {
  if (!buffer) return;
  char* p = buffer;
  while (IsWhite(*p)) ++p;
  int n = static_cast<int>(strlen(p));
  while (n > 0 && IsWhite(p[n - 1])) --n;
  memmove(buffer, p, n);
  buffer[n] = 0;
  length = n;
}

void String::ltrim() {
  if (!buffer) return;
  char* p = buffer;
  while (IsWhite(*p)) ++p;
  int n = static_cast<int>(strlen(p));
  memmove(buffer, p, n);
  buffer[n] = 0;
  length = n;
}

// Compacts in place, which works because out never gets ahead of p. "a\n\n b" becomes "a\nb",
// since the first byte of the run is the one kept.
void String::CompressWhitespace() {
  if (!buffer) return;
  char* out = buffer;
  const char* p = buffer;
  while (*p) {
    char c = *p++;
    *out++ = c;
    if (IsWhite(c))
      while (IsWhite(*p)) ++p;
  }
  *out = 0;
  length = static_cast<int>(out - buffer);
}

String String::before(int pos) const {
  if (pos >= length) return String(*this);
  // A negative pos must not reach the constructor below, where a negative length means the text up
  // to the NUL.
  if (pos < 0) return String();
  return String(buffer, pos);
}

String String::after(int pos) const {
  // Position -1 stands for the place before the first byte, so the result is the text from index
  // 0.
  if (pos < -1) pos = -1;
  if (pos < length) return String(buffer + pos + 1, -1);
  return String("", -1);
}

String String::from(int pos) const {
  if (pos < 0) pos = 0;
  if (pos < length) return String(buffer + pos, -1);
  return String("", -1);
}

String String::at(int start, int end) const {
  if (start >= length) return String("", -1);
  if (start < 0) start = 0;
  if (end > length) end = length;
  // Without this, at(3, 2) would pass length -1, which assign takes as "up to the first NUL", and
  // return the tail instead of "".
  if (end < start) end = start;
  return String(buffer + start, end - start);
}

String String::before(const char* text) const {
  int k = search(text, 0);
  if (k < 0) return String(*this);
  return String(buffer, k);
}

String String::after(const char* text, int pos) const {
  int k = search(text, pos);
  if (k < 0) return String("", -1);
  return String(buffer + k + strlen(text), -1);
}

String String::from(const char* text, int pos) const {
  int k = search(text, pos);
  if (k < 0) return String("", -1);
  return String(buffer + k, -1);
}

// The result counts from the start of the buffer, not from pos. The check on pos keeps length -
// pos positive before it becomes an unsigned size for memmem.
int String::search(const char* text, int pos) const {
  size_t m = strlen(text);
  if (m == 0 || length == 0 || m > static_cast<size_t>(length) || pos >= length)
    return -1;
  if (pos < 0) pos = 0;
  // The first occurrence, NUL bytes of the String included.
  const void* hit = memmem(buffer + pos, length - pos, text, m);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - buffer) : -1;
}

bool String::contains(char c, int pos) const {
  if (pos >= length) return false;
  if (pos < 0) pos = 0;
  return memchr(buffer + pos, c, length - pos) != nullptr;
}

bool String::matches(const char* text, int pos) const {
  long m = static_cast<long>(strlen(text));
  if (length - pos < m) return false;
  // Reached with pos == length only for an empty text, since the test above has rejected longer
  // ones; pos beyond length is rejected there too.
  if (pos >= length) return true;
  // The text's NUL takes part, so a longer remainder differs there; nothing
  // past that NUL is read.
  for (long i = 0; pos + i < length; ++i) {
    // Happens when the String itself holds a NUL at index m: "ab\0c" against "ab" agrees up to the
    // NUL and fails here at i = 3.
    if (i > m) return false;
    if (oxel_tolower(static_cast<signed char>(buffer[pos + i])) !=
        oxel_tolower(static_cast<signed char>(text[i])))
      return false;
  }
  return true;
}

bool String::matches(char c, int pos) const {
  if (pos > length || pos < 0) return false;
  // An unallocated String reads as a lone NUL, so matches(0, 0) is true for both empty states.
  char here = buffer ? buffer[pos] : 0;
  return here == c;
}

int String::freq(const char* text) const {
  int count = 0;
  // Advancing by one and not by the text's length counts overlaps: "aa" occurs twice in "aaa".
  for (int k = search(text, 0); k != -1; k = search(text, k + 1)) ++count;
  return count;
}

// Builds the result in r and leaves this String alone until the final assign, so both arguments
// may point into its buffer. Scanning resumes after each match, so inserted text is not searched
// again: "aaa" with "aa" to "b" gives "ba".
void String::gsub(const char* from_text, const char* to_text) {
  int m = static_cast<int>(strlen(from_text));
  int to_length = to_text ? static_cast<int>(strlen(to_text)) : 0;
  String r;
  int position = 0;
  for (int k = search(from_text, position); k != -1; k = search(from_text, position)) {
    string_grow(r, k - position + to_length);
    r.cat(buffer + position, k - position);
    if (to_text) r.cat(to_text, to_length);
    position = k + m;
  }
  // A match has at least one byte and moves position past 0, so 0 means nothing was found and the
  // contents stay as they are.
  if (position == 0) return;
  r += from(position);
  assign(r.buffer, -1);
}

String String::padr(int width, char c) const {
  if (length >= width) return String(*this);
  // Same bytes and capacity as appending c one byte at a time: the copy's
  // buffer grows in 24-byte steps until the last append leaves a byte spare.
  int cap = buffer ? RoundUp(static_cast<long>(length) + 1) : 24;
  // A byte-wise append to length width needs a capacity of at least width + 2, as cat(char) keeps
  // one byte spare. Width 22 gives 24, width 23 gives 48.
  int needed = RoundUp(static_cast<long>(width) + 2);
  if (cap < needed) cap = needed;
  char* b = new char[cap];
  Copy(b, buffer, length);
  memset(b + length, c, width - length);
  return String(b, width, cap);
}

String String::padl(int width, char c) const {
  if (length >= width) return String(*this);
  // Same bytes and capacity as prepending c one byte at a time.
  int pad = width - length;
  // No spare byte here, unlike padr: prepend needs only the text and its NUL, so width 23 still
  // fits in 24.
  int cap = RoundUp(static_cast<long>(width) + 1);
  char* b = new char[cap];
  memset(b, c, pad);
  Copy(b + pad, buffer, length);
  return String(b, width, cap);
}

String String::Base64_Encode() const {
  if (length == 0) return String("", -1);
  // Padded base64 turns 4 bytes into 8 characters, and 4 / 3 * 4 + 5 = 9 leaves a byte for the
  // NUL.
  int cap = (length / 3) * 4 + 5;
  char* b = new char[cap];
  int n = zt_base64_encode(buffer, b, length);
  return String(b, n, cap);
}

String String::Base64_Decode() const {
  if (length == 0) return String("", -1);
  // Decoding yields at most 3 bytes for 4 characters, so the input length plus a NUL is enough.
  int cap = length + 1;
  char* b = new char[cap];
  int n = zt_base64_decode(buffer, b, length);
  return String(b, n, cap);
}

int split(String const& s, String* pieces, int max, const char* separator) {
  int m = static_cast<int>(strlen(separator));
  if (max < 1) return 0;
  if (m == 0) {
    if (s.buffer) pieces[0].assign(s.buffer, s.length);
    return 1;
  }
  int position = 0;
  for (int j = 0; j < max; ++j) {
    int k = s.search(separator, position);
    if (k != -1) {
      pieces[j].assign(s.buffer + position, k - position);
      position = k + m;
    } else {
      // rest is 0 when s ends in a separator: "a,b," fills "a", "b" and "", and returns 2. An
      // empty piece in the middle does count, so "a,,b" returns 3.
      int rest = s.length - position;
      pieces[j].assign(rest > 0 ? s.buffer + position : nullptr, rest);
      return rest > 0 ? j + 1 : j;
    }
  }
  return max;
}

String operator+(String const& s, const char* text) {
  String r;
  if (s.buffer) r.assign(s.buffer, s.length);
  r.cat(text, text ? -1 : 0);
  return r;
}

String operator+(String const& s, double x) {
  // Sized from the value: "%f" of a large magnitude runs to hundreds of digits.
  int n = snprintf(nullptr, 0, "%f", x);
  char small[128];
  char* text = n < static_cast<int>(sizeof small) ? small : new char[n + 1];
  snprintf(text, n + 1, "%f", x);
  while (n > 0 && text[n - 1] == '0') --n;
  // "%f" writes six decimals, so the point stops the zero loop before it reaches the integer part:
  // "100.000000" shrinks to "100." and then "100", and "2.500000" to "2.5".
  if (n > 0 && text[n - 1] == '.') --n;
  String r;
  if (s.buffer) r.assign(s.buffer, s.length);
  r.cat(text, n);
  if (text != small) delete[] text;
  return r;
}

int decimal_text(char* out, int value) {
  // Unsigned magnitude, so the minimum int needs no special case.
  unsigned int magnitude = value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  int count = 1;
  for (unsigned int rest = magnitude; rest >= 10; rest /= 10) count++;
  int total = count + (value < 0 ? 1 : 0);
  if (value < 0) out[0] = '-';
  // Digits come out last first, so they are written backwards from the end. For -120 the total is
  // 4: '-' goes to index 0, then 0, 2 and 1 to indexes 3, 2 and 1. The do loop still writes one
  // digit for value 0.
  char* digit = out + total;
  do {
    *--digit = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  return total;
}

void string_grow(String& s, int more) {
  long wanted = static_cast<long>(s.length) + more + 1;
  if (s.buffer && wanted <= s.capacity) return;
  long capacity = static_cast<long>(s.capacity) * 2;
  if (capacity < wanted) capacity = wanted;
  // The limit keeps the rounded size within int: 0x7FFFFFE8 rounds up to 2147483640.
  capacity = RoundUp(capacity < 0x7FFFFFE8L ? capacity : 0x7FFFFFE8L);
  char* grown = new char[capacity];
  Copy(grown, s.buffer, s.length);
  grown[s.length] = 0;
  // assign_nocopy frees the old buffer, so the copy above has to come first.
  s.assign_nocopy(grown, s.length, static_cast<int>(capacity));
}

char* oxel_strdup(const char* text) {
  size_t n = strlen(text) + 1;
  char* b = new char[n];
  memcpy(b, text, n);
  return b;
}
