#pragma once
// String: the byte string of the whole system. It keeps an explicit length and
// a NUL after the text; the buffer grows in steps of 24 bytes. A text argument
// is a (pointer, length) pair where length -1 means "up to the first NUL".
//
// Two empty states: unallocated (no buffer) and allocated empty (a buffer that
// holds only the NUL). Callers needing a C string use buffer, or "" without one.
#include <stdio.h>

class String {
 public:
  char* buffer = nullptr;  // array-new buffer, owned; null when unallocated
  int capacity = 0;        // bytes allocated for buffer
  int length = 0;          // text bytes

  // Unallocated empty String.
  String() = default;
  // assign(text, length).
  String(const char* text, int length = -1) { assign(text, length); }
  // Always allocated, also from an unallocated source.
  String(String const& other) { assign(other.buffer, other.length); }
  // Takes over the other String as it is, leaving it unallocated.
  String(String&& other) noexcept
      : buffer(other.buffer), capacity(other.capacity), length(other.length) {
    other.buffer = nullptr;
    other.capacity = other.length = 0;
  }
  // Adopts an array-new buffer (see assign_nocopy).
  String(char* buffer, int length, int capacity) {
    assign_nocopy(buffer, length, capacity);
  }
  // The "%d" text of n in an adopted 24-byte buffer.
  explicit String(int n) {
    char* b = new char[24];
    int len = snprintf(b, 24, "%d", n);
    assign_nocopy(b, len, 24);
  }
  ~String() { delete[] buffer; }

  // Copies other's text; an unallocated other leaves this String unchanged.
  String& operator=(String const& other) {
    if (other.buffer) assign(other.buffer, other.length);
    return *this;
  }
  // Appends other's text; an unallocated other appends nothing.
  String& operator+=(String const& other) {
    if (other.buffer) cat(other.buffer, other.length);
    return *this;
  }
  // Appends a NUL-terminated text.
  String& operator+=(const char* text) {
    cat(text, -1);
    return *this;
  }
  // Appends one byte.
  String& operator+=(char c) {
    cat(c);
    return *this;
  }
  // Appends the "%d" text of n.
  String& operator+=(int n) {
    char b[24];
    int len = snprintf(b, sizeof b, "%d", n);
    cat(b, len);
    return *this;
  }

  // Replaces the contents; a null text or length 0 gives an allocated empty String.
  void assign(const char* text, int length);
  // Contents become the one byte c.
  void assign(char c);
  // Frees the old buffer and adopts an array-new buffer of the given capacity
  // when length < capacity; otherwise copies it and frees it.
  void assign_nocopy(char* buffer, int length, int capacity);
  // Hands the buffer (possibly null) to the caller; this String becomes unallocated.
  char* release(int* length, int* capacity);
  // Frees the buffer; this String becomes unallocated.
  void destroy();

  // Appends a text; self-append is safe.
  void cat(const char* text, int length);
  // Appends one byte.
  void cat(char c);
  // Inserts a text at the front.
  void prepend(const char* text, int length);
  // Prepends c (nothing when c is 0).
  void prepend(char c);
  // Shortens to n bytes when n < length; writes no NUL.
  void truncate(unsigned int n);
  // Drops the last n bytes when length - n >= 0; writes no NUL.
  void chop(int n);

  // Upper-/lower-cases the bytes in place.
  void upcase();
  void lowcase();
  // Upper-/lower-cased copies.
  String upper() const;
  String lower() const;
  // Removes leading and trailing whitespace (SP HT LF CR) from the C-string view.
  void StripWhitespace();
  // Removes leading whitespace from the C-string view.
  void ltrim();
  // Replaces every run of whitespace by its first byte.
  void CompressWhitespace();

  // First pos bytes; a full copy for pos >= length; unallocated for pos < 0.
  String before(int pos) const;
  // The NUL-terminated text from pos + 1; "" when pos >= length.
  String after(int pos) const;
  // The NUL-terminated text from pos; "" when pos >= length.
  String from(int pos) const;
  // Bytes [start, end) with end clamped to length; "" when start >= length.
  String at(int start, int end) const;
  // The part before the first occurrence of text; a full copy without one.
  String before(const char* text) const;
  // The NUL-terminated text after the first occurrence of text at or after pos.
  String after(const char* text, int pos = 0) const;
  // The NUL-terminated text from the first occurrence of text at or after pos.
  String from(const char* text, int pos = 0) const;

  // Index of the first occurrence of text at or after pos, or -1.
  int search(const char* text, int pos = 0) const;
  // search(text, 0).
  int index(const char* text) const { return search(text, 0); }
  // Whether text occurs at or after pos.
  bool contains(const char* text, int pos = 0) const { return search(text, pos) != -1; }
  // Whether byte c occurs at or after pos.
  bool contains(char c, int pos = 0) const;
  // Whether the text from pos to the end equals text, ignoring case.
  bool matches(const char* text, int pos = 0) const;
  // Whether the byte at pos (the NUL at pos == length) is c.
  bool matches(char c, int pos) const;
  // Number of occurrences of text, overlapping ones included.
  int freq(const char* text) const;

  // Replaces every non-overlapping from_text by to_text (null deletes).
  void gsub(const char* from_text, const char* to_text);
  // Copy padded on the right / left with c to at least width bytes.
  String padr(int width, char c) const;
  String padl(int width, char c) const;
  // Base64 text of the bytes; "" for an empty String.
  String Base64_Encode() const;
  // Bytes decoded from base64 text; "" for an empty String.
  String Base64_Decode() const;
};

// Splits s at separator into pieces[0..max-1] and returns the number of pieces;
// the rest of s after max pieces is dropped, and a final empty piece is
// assigned but not counted.
int split(String const& s, String* pieces, int max, const char* separator);

// A copy of s (always allocated) with text appended.
String operator+(String const& s, const char* text);

// s followed by x in "%f" form with trailing zeros and a trailing '.' removed.
String operator+(String const& s, double x);

// The two Strings joined; two unallocated operands give an unallocated result.
inline String operator+(String const& a, String const& b) {
  String r;
  r = a;
  r += b;
  return r;
}

// An array-new copy of the NUL-terminated text.
char* oxel_strdup(const char* text);

// Writes value in decimal, "-" first when negative, at out (room for 11
// bytes; no NUL); returns the bytes written.
int decimal_text(char* out, int value);

// Makes room for more bytes after s's text (and its NUL), at least doubling
// the buffer: a loop that appends piece by piece then runs in linear time,
// where the 24-byte growth step would copy the text again every few pieces.
void string_grow(String& s, int more);
