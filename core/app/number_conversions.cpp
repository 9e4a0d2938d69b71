// Conversions between ints, doubles, decimals and their texts.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/app/oxel_application.h"
#include "core/strings/decimal_context.h"
#include "core/strings/hashing.h"

namespace {

inline bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The -1 for other characters is what makes stoi reject them.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A NUL-terminated view of (text, length): the text itself when the byte
// after it is a readable NUL, else a copy (local up to 105 bytes).
class TerminatedText {
 public:
  // The length test comes first so that text[length] is read only inside the size given. An
  // unknown size of -1 fails the test and leads to a copy. A borrowed view is valid only as long
  // as the caller's text.
  TerminatedText(char const* text, int length, int size) {
    if (length < size && text[length] == 0) {
      text_ = text;
      return;
    }
    // 105 characters and the NUL fill the 106 bytes of local_; longer text goes to the heap.
    char* copy = length <= 105 ? local_ : (heap_ = new char[length + 1]);
    memcpy(copy, text, length);
    copy[length] = 0;
    text_ = copy;
  }
  ~TerminatedText() { delete[] heap_; }
  char const* get() const { return text_; }

 private:
  char const* text_;
  char local_[106];
  // Stays null unless a heap copy was made, so the destructor's delete[] is harmless in the other
  // cases.
  char* heap_ = nullptr;
};

// Whether text is "0x"/"0X" and hexadecimal digits that strtoll reads whole.
bool hex_integer(char const* text, int length, long long* value) {
  // Demands a digit after the prefix, so "0x" alone is refused before strtoll runs.
  if (length <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || !is_hex(text[2])) return false;
  char* end = nullptr;
  *value = strtoll(text, &end, 16);
  // Stopping short means a stray character, as in "0x1G".
  return end == text + length;
}

// Adds the NUL itself, so the source need not be terminated. The result is freed with delete[].
char* copy_out(char const* text, int length, int* out_length, int* size) {
  char* result = new char[length + 1];
  memcpy(result, text, length);
  result[length] = 0;
  if (out_length) *out_length = length;
  if (size) *size = length + 1;
  return result;
}

// A decimal created for a null target belongs to the caller, who must free it with mpd_del.
mpd_t* target_of(mpd_t* target) { return target ? target : mpd_new(&Oxel_MPD_Context); }

}  // namespace

char* OxelApplication::itos(int value, int* length, int* size) {
  // The longest text, "-2147483648", has 11 characters, which leaves one byte.
  char digits[12];
  return copy_out(digits, decimal_text(digits, value), length, size);
}

// Reducing strips trailing zeros, so 1.50 gives "1.5". The "f" format then writes plain digits, so
// 100, reduced to 1E+2, still prints as "100".
char* OxelApplication::mpdtos(mpd_t* value, int* length, int* size) {
  uint32_t status = 0;
  mpd_t* reduced = mpd_new(&Oxel_MPD_Context);
  mpd_qreduce(reduced, value, &Oxel_MPD_Context, &status);
  char* text = mpd_qformat(reduced, "f", &Oxel_MPD_Context, &status);
  mpd_del(reduced);
  if (!text) return copy_out("NaN", 3, length, size);
  char* result = copy_out(text, static_cast<int>(strlen(text)), length, size);
  // The library's text needs mpd_free, while callers use delete[]; hence the copy.
  mpd_free(text);
  return result;
}

// Adds digits from last to first, each times its place value. For "-12" the place starts at minus
// one: 2 gives -2, then 1 at place -10 gives -12. Arithmetic is unsigned, so values wrap modulo
// 2^32 without an error: "0xFFFFFFFF" gives -1. Empty text is an error, but "-" alone is 0 without
// one.
int OxelApplication::stoi(char const* text, int length, int* error) {
  if (error) *error = 0;
  if (length == -1) length = static_cast<int>(strlen(text));
  int start;
  unsigned int base = 10;
  unsigned int place = 1;
  if (length > 0 && text[0] == '-') {
    if (length <= 1) return 0;
    start = 1;
    // Minus one modulo 2^32; a negative start lets "-2147483648" come out exactly, with no final
    // negation.
    place = 0u - 1u;
  } else {
    if (length <= 0 || text[0] < '0' || text[0] > '9') {
      if (error) *error = 1;
      return 0;
    }
    // Hexadecimal is recognised without a sign only: "-0x10" is read as decimal and fails at the
    // 'x'.
    if (text[0] == '0' && length > 2 && (text[1] == 'x' || text[1] == 'X') && is_hex(text[2])) {
      base = 16;
      start = 2;
    } else {
      start = 0;
    }
  }
  unsigned int result = 0;
  for (int i = length - 1; i >= start; i--) {
    int digit = base == 16 ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) {
      if (error) *error = 1;
      return 0;
    }
    result += static_cast<unsigned int>(digit) * place;
    place *= base;
  }
  return static_cast<int>(result);
}

// A length of -1 means NUL-terminated text, and size is then ignored. Text that is not a number as
// a whole gives 0 and sets error; empty text gives 0 without an error.
double OxelApplication::stod(char const* text, int length, int size, int* error) {
  if (error) *error = 0;
  bool explicit_length = length != -1;
  if (!explicit_length) {
    length = static_cast<int>(strlen(text));
    size = length + 1;
  } else {
    // Never read beyond the bytes the caller said are there.
    if (size >= 0 && length > size) length = size;
    if (length < 0) length = 0;
  }
  TerminatedText terminated(text, length, size);
  char const* t = terminated.get();
  if (explicit_length) {
    // The length selects the names that could match, so each comparison stays inside the text.
    // Text passed with length -1 leaves such names to strtod.
    switch (length) {
      case 3:
        if (memcmpi(t, "NAN", 3) == 0) return std::nan("");
        if (memcmpi(t, "INF", 3) == 0) return HUGE_VAL;
        break;
      case 4:
        if (t[0] == '-' && memcmpi(t + 1, "NAN", 3) == 0) return -std::nan("");
        if (memcmpi(t, "-INF", 4) == 0) return -HUGE_VAL;
        break;
      case 8:
        if (memcmpi(t, "INFINITY", 8) == 0) return HUGE_VAL;
        break;
      case 9:
        if (memcmpi(t, "-INFINITY", 9) == 0) return -HUGE_VAL;
        break;
    }
  }
  // strtod sets errno on a range error but never clears it, so an old ERANGE would look like an
  // overflow.
  errno = 0;
  char* end = nullptr;
  double value = strtod(t, &end);
  if (end == t + length) {
    // Overflow, such as "1e999", sets error and still returns the infinity. A written "inf" raises
    // no ERANGE, and underflow is not reported.
    if (std::isinf(value) && errno == ERANGE && error) *error = 1;
    return value;
  }
  long long integer;
  // If strtod stops at the 'x' of "0x1F", the text still yields 31 here.
  if (hex_integer(t, length, &integer)) return static_cast<double>(integer);
  if (error) *error = 1;
  return 0;
}

// Returns target, or a new decimal when it is null, and leaves a usable value on each path: empty
// text gives 0 without an error, unreadable text gives 0 with one.
mpd_t* OxelApplication::stompd(mpd_t* target, char const* text, int length, int size, int* error) {
  if (error) *error = 0;
  target = target_of(target);
  uint32_t status = 0;
  if (length == -1) {
    length = static_cast<int>(strlen(text));
    size = length + 1;
  }
  if (size >= 0 && length > size) length = size;
  if (length <= 0) {
    mpd_qset_i32(target, 0, &Oxel_MPD_Context, &status);
    return target;
  }
  // The string parser stops at the first NUL, so digits after an embedded one would be dropped
  // silently; such text is refused instead.
  if (memchr(text, 0, length)) {
    mpd_qset_i32(target, 0, &Oxel_MPD_Context, &status);
    if (error) *error = 1;
    return target;
  }
  TerminatedText terminated(text, length, size);
  char const* t = terminated.get();
  mpd_qset_string(target, t, &Oxel_MPD_Context, &status);
  // A syntax failure leaves NaN in the target, so both branches below overwrite it. Hexadecimal
  // text such as "0x1F" arrives here, because the decimal parser does not read it.
  if (status & MPD_Conversion_syntax) {
    status = 0;
    long long integer;
    if (hex_integer(t, length, &integer)) {
      mpd_qset_i64(target, integer, &Oxel_MPD_Context, &status);
    } else {
      mpd_qset_i32(target, 0, &Oxel_MPD_Context, &status);
      if (error) *error = 1;
    }
  }
  return target;
}

mpd_t* OxelApplication::itompd(mpd_t* target, int value) {
  target = target_of(target);
  uint32_t status = 0;
  mpd_qset_i32(target, value, &Oxel_MPD_Context, &status);
  return target;
}

// mpd_qcopy takes no context, so the digits are copied without rounding.
mpd_t* OxelApplication::mpdtompd(mpd_t* target, mpd_t* source) {
  target = target_of(target);
  uint32_t status = 0;
  mpd_qcopy(target, source, &status);
  return target;
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. NaN gives 0. Values out of range
// saturate at 2147483647 or -2147483647, so 3000000000 gives 2147483647, while an exact
// -2147483648 fits and is returned as it is.
int OxelApplication::mpdtoi(mpd_t* value) {
  if (mpd_isnan(value)) return 0;
  if (mpd_isinfinite(value)) return mpd_isnegative(value) ? -2147483647 : 2147483647;
  uint32_t status = 0;
  int32_t result = mpd_qget_i32(value, &status);
  // A clean status means the value was already an integer in range; a fraction or an excess sets a
  // flag and takes the slower path.
  if (!status) return result;
  mpd_t* truncated = mpd_new(&Oxel_MPD_Context);
  status = 0;
  mpd_qtrunc(truncated, value, &Oxel_MPD_Context, &status);
  // Cleared again so that the test below sees nothing but the outcome of the second read.
  status = 0;
  result = mpd_qget_i32(truncated, &status);
  // Out of range: saturate with the sign rather than take the failure value.
  if (status) result = mpd_isnegative(truncated) ? -2147483647 : 2147483647;
  mpd_del(truncated);
  return result;
}

// Finite values go through their plain text, which lets strtod do the rounding to a double. No
// error pointer is passed, so an overflow comes back as an infinity without a report.
double OxelApplication::mpdtod(mpd_t* value) {
  if (mpd_isnan(value)) return stod("NaN", 3, 4, nullptr);
  if (mpd_isinfinite(value)) return mpd_isnegative(value) ? stod("-Infinity", 9, 10, nullptr) : stod("Infinity", 8, 9, nullptr);
  int length = 0, size = 0;
  char* text = mpdtos(value, &length, &size);
  double result = stod(text, length, size, nullptr);
  delete[] text;
  return result;
}

// Counts the digits needed to write the value plainly, after trailing zeros are removed. 12300
// reduces to 123E+2, giving 3 + 2 = 5 digits and no fraction; 123.45 gives 5 and 2.
void OxelApplication::mpdsize(mpd_t* value, int* digits, int* fraction_digits) {
  if (mpd_isnan(value) || mpd_isinfinite(value)) {
    *digits = 0;
    *fraction_digits = 0;
    return;
  }
  uint32_t status = 0;
  mpd_t* reduced = mpd_new(&Oxel_MPD_Context);
  mpd_qreduce(reduced, value, &Oxel_MPD_Context, &status);
  // Both numbers are taken before the reduced copy is freed.
  long n = static_cast<long>(reduced->digits);
  long e = static_cast<long>(reduced->exp);
  mpd_del(reduced);
  // With a fraction, the zeros after the point count as well: 0.005 is 5E-3, one digit with
  // exponent -3, so the larger number 3 is used and the result is 3 and 3.
  if (e < 0) {
    *digits = static_cast<int>(n > -e ? n : -e);
    *fraction_digits = static_cast<int>(-e);
  } else {
    *digits = static_cast<int>(n + e);
    *fraction_digits = 0;
  }
}
