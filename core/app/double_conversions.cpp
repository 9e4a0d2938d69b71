// Doubles to text and decimals, through the shortest round-trip digits.
#include <cmath>
#include <cstring>

#include "core/app/oxel_application.h"
#include "core/strings/dtoa.h"
#include "core/strings/link_buffer.h"

namespace {

// Copies the NUL along with the text, so text[length] must be readable, as it is for the literals
// passed here.
char* copy_out(char const* text, int length, int* out_length, int* size) {
  char* result = new char[length + 1];
  memcpy(result, text, length + 1);
  if (out_length) *out_length = length;
  if (size) *size = length + 1;
  return result;
}

}  // namespace

// Returns a new[] array that the caller frees with delete[]. The size reported is the allocated
// one, which can exceed length + 1 when zeros or a sign were dropped.
char* OxelApplication::dtos(double value, int* length, int* size) {
  char buffer[512] = {};
  int decpt = 0, sign = 0;
  int n = dtoa(buffer, sizeof buffer, 1, 0, &decpt, &sign, value);
  // This decimal point position marks NaN and the infinities. The sign of a NaN is dropped, that
  // of an infinity kept.
  if (decpt == 9999) {
    if (std::isnan(value)) return copy_out("NaN", 3, length, size);
    return sign ? copy_out("-Infinity", 9, length, size) : copy_out("Infinity", 8, length, size);
  }
  if (n < 0) n = 0;
  char const* digits = buffer;
  int digit_count = n;
  // The sign flag alone decides the '-' written below, so one already in the buffer is skipped to
  // avoid a second.
  if (digits[0] == '-') {
    digits++;
    digit_count--;
  }
  // At least one digit stays after a point.
  if (char const* point = static_cast<char const*>(memchr(digits, '.', digit_count))) {
    // Counts the digits after the point: "1.500" is cut to "1.5", but "2.00" stops at "2.0".
    int after = digit_count - static_cast<int>(point - digits) - 1;
    while (after > 1 && digits[digit_count - 1] == '0') {
      digit_count--;
      after--;
    }
  }
  // Room for a sign, up to n characters and the NUL.
  char* result = new char[n + 2];
  int k = 0;
  if (sign) result[k++] = '-';
  memcpy(result + k, digits, digit_count);
  k += digit_count;
  result[k] = 0;
  if (length) *length = k;
  if (size) *size = n + 2;
  return result;
}

// Goes through the shortest text, so 0.1 becomes the decimal 0.1 and not the long exact expansion
// of its binary value. A null target makes stompd create one.
mpd_t* OxelApplication::dtompd(mpd_t* target, double value) {
  if (std::isnan(value)) return stompd(target, "NaN", 3, 4, nullptr);
  if (std::isinf(value))
    return value < 0 ? stompd(target, "-Infinity", 9, 10, nullptr) : stompd(target, "Infinity", 8, 9, nullptr);
  int length = 0, size = 0;
  char* text = dtos(value, &length, &size);
  target = stompd(target, text, length, size, nullptr);
  delete[] text;
  return target;
}

// The text goes on with its length and allocated size and is not deleted here, unlike in dtompd.
void LinkBuffer::cat(double value) {
  int length = 0, size = 0;
  char* text = OxelApplication::dtos(value, &length, &size);
  cat_nocopy(text, length, size);
}

void LinkBuffer::prepend(double value) {
  int length = 0, size = 0;
  char* text = OxelApplication::dtos(value, &length, &size);
  prepend_nocopy(text, length, size);
}
