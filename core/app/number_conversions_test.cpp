/*
 * Checks the number conversions of OxelApplication between text, int, double and libmpdec
 * decimals, mostly with tables of cases. Conversions to text return an array that take() checks
 * and frees, and Decimal frees the decimals. Conversions from text report failure through an error
 * pointer, and the loops preset that value to -1 so that a call which stores nothing is noticed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/app/oxel_application.h"
#include "core/strings/decimal_context.h"

namespace {

using A = OxelApplication;

// Takes a conversion's buffer and checks its length, size and terminator.
std::string take(char* buffer, int length, int size) {
  // The size counts the terminator: "-5" has length 2 and size 3.
  EXPECT_EQ(size, length + 1);
  EXPECT_EQ(buffer[length], 0);
  std::string s(buffer, length);
  // The buffer belongs to the caller and came from new[]; the string already holds its own copy.
  delete[] buffer;
  return s;
}

// Owns one decimal and frees it with mpd_del, whether it was parsed here or handed over by a
// conversion. Parsing passes -1 for length and size, so the text must end in NUL.
struct Decimal {
  explicit Decimal(char const* text) : d(A::stompd(nullptr, text, -1, -1, nullptr)) {}
  explicit Decimal(mpd_t* value) : d(value) {}
  ~Decimal() { mpd_del(d); }
  std::string str() const {
    int length = 0, size = 0;
    char* text = A::mpdtos(d, &length, &size);
    return take(text, length, size);
  }
  mpd_t* d;
};

// INT_MIN is a case of its own because its magnitude, 2147483648, does not fit an int.
TEST(NumberConversions, Itos) {
  struct {
    int value;
    char const* text;
  } cases[] = {{0, "0"}, {-5, "-5"}, {7, "7"}, {1000, "1000"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (auto const& c : cases) {
    int length = 0, size = 0;
    char* text = A::itos(c.value, &length, &size);
    EXPECT_EQ(length, static_cast<int>(strlen(c.text)));
    EXPECT_EQ(take(text, length, size), c.text);
  }
}

// Decimal text wraps modulo 2^32 without an error: 4294967297 is 2^32 + 1 and gives 1. Malformed
// text gives 0 with error 1, yet a lone minus sign gives 0 with error 0.
TEST(NumberConversions, Stoi) {
  struct {
    char const* text;
    int length;
    int value;
    int error;
  } cases[] = {
      {"0x1F", -1, 31, 0},
      {"0XfF", -1, 255, 0},
      {"-12", -1, -12, 0},
      {"-", -1, 0, 0},
      {"12a", -1, 0, 1},
      {"0x", -1, 0, 1},
      {"0xg", -1, 0, 1},
      {"010", -1, 10, 0},  // no octal
      {"4294967297", -1, 1, 0},
      {"4294967304", -1, 8, 0},
      {"0xFFFFFFFF", -1, -1, 0},
      {"-2147483648", -1, INT_MIN, 0},
      {"-4294967297", -1, -1, 0},
      {"+5", -1, 0, 1},
      {" 5", -1, 0, 1},
      {"5 ", -1, 0, 1},
      {"-0x10", -1, 0, 1},
      {"--5", -1, 0, 1},
      {"", -1, 0, 1},
      {"123", 2, 12, 0},
      {"0x1F", 3, 1, 0},  // "0x1" is hexadecimal as soon as a digit follows
  };
  for (auto const& c : cases) {
    int error = -1;
    EXPECT_EQ(A::stoi(c.text, c.length, &error), c.value) << "'" << c.text << "'";
    EXPECT_EQ(error, c.error) << "'" << c.text << "'";
  }
  // The error pointer is optional.
  EXPECT_EQ(A::stoi("77", -1, nullptr), 77);
}

// The size is the number of readable bytes and caps the length: "12345" with length 5 and size 3
// gives 123. Overflow returns a signed infinity with error 1, while a spelled-out infinity is a
// valid value.
TEST(NumberConversions, Stod) {
  double inf = HUGE_VAL;
  struct {
    char const* text;
    int length;
    int size;
    double value;
    int error;
  } cases[] = {
      {"inf", 3, 4, inf, 0},
      {"INFINITY", 8, 9, inf, 0},
      {"-Infinity", 9, 10, -inf, 0},
      {"-INF", 4, 5, -inf, 0},
      {"1e999", -1, 0, inf, 1},
      {"-1e999", -1, 0, -inf, 1},
      {"1e-400", -1, 0, 0, 0},  // underflow is no error
      {"1.5x", -1, 0, 0, 1},
      {"1.5x", 3, 5, 1.5, 0},
      {"", -1, 0, 0, 0},
      {"0x10", -1, 0, 16, 0},
      {"2.25", -1, 0, 2.25, 0},
      {"-0.125", 6, 7, -0.125, 0},
      {"12345", 5, 3, 123, 0},  // never beyond the readable bytes
      {"abc", 3, 4, 0, 1},
  };
  for (auto const& c : cases) {
    int error = -1;
    EXPECT_EQ(A::stod(c.text, c.length, c.size, &error), c.value) << "'" << c.text << "'";
    EXPECT_EQ(error, c.error) << "'" << c.text << "'";
  }
  int error = -1;
  // NaN compares unequal even to itself, so it cannot be a row of the table; its sign needs
  // signbit.
  EXPECT_TRUE(std::isnan(A::stod("NaN", 3, 4, &error)));
  EXPECT_FALSE(std::signbit(A::stod("nan", 3, 4, &error)));
  EXPECT_TRUE(std::signbit(A::stod("-nan", 4, 5, &error)));
  EXPECT_EQ(error, 0);

  // Exactly the given bytes, with no NUL after them.
  std::unique_ptr<char[]> exact(new char[3]);
  memcpy(exact.get(), "375", 3);
  EXPECT_EQ(A::stod(exact.get(), 3, 3, &error), 375);
  // A 1 and 199 zeros make 1e199 in 200 bytes. The x is readable but lies outside the length, so
  // reading it would raise the error.
  std::string digits = "1" + std::string(199, '0') + "x";
  EXPECT_EQ(A::stod(digits.data(), 200, 201, &error), 1e199);  // long copies go to the heap
  EXPECT_EQ(error, 0);
}

// Text that cannot be parsed gives 0 with error 1. Results carry 16 significant digits, so the
// 20-digit case rounds to 1234567890123457 followed by four zeros.
TEST(NumberConversions, StompdAndMpdtos) {
  struct {
    char const* text;
    int length;
    char const* decimal;
    int error;
  } cases[] = {
      {"0x10", -1, "16", 0},
      {"0xffffffffff", -1, "1099511627775", 0},
      {"1.2.3", -1, "0", 1},
      {"0xZZ", -1, "0", 1},
      {"", -1, "0", 0},
      {"1.50", -1, "1.5", 0},
      {"1E+2", -1, "100", 0},
      {"-0.0500", -1, "-0.05", 0},
      {"12345678901234567890", -1, "12345678901234570000", 0},  // 16 digits
      {"Infinity", -1, "Infinity", 0},
      {"-Infinity", -1, "-Infinity", 0},
      {"NaN", -1, "NaN", 0},
      {"1.5xyz", 3, "1.5", 0},
      {"12 ", -1, "0", 1},
  };
  for (auto const& c : cases) {
    int error = -1;
    // The one measured case, "1.5xyz" with length 3, has 7 readable bytes including its NUL, hence
    // length + 4.
    Decimal d(A::stompd(nullptr, c.text, c.length, c.length < 0 ? -1 : c.length + 4, &error));
    EXPECT_EQ(d.str(), c.decimal) << "'" << c.text << "'";
    EXPECT_EQ(error, c.error) << "'" << c.text << "'";
  }
  int error = -1;
  // The octal escape ends after three digits, so the bytes are 1, NUL, 2. Stopping at the NUL
  // would yield 1 without an error.
  Decimal nul(A::stompd(nullptr, "1\0002", 3, 4, &error));
  EXPECT_EQ(nul.str(), "0");
  EXPECT_EQ(error, 1);

  // An existing target is reused and returned.
  Decimal target("5");
  // The same pointer must come back, since target deletes the one it holds.
  EXPECT_EQ(A::stompd(target.d, "7.25", 4, 4, &error), target.d);
  EXPECT_EQ(target.str(), "7.25");
  EXPECT_EQ(A::itompd(target.d, -42), target.d);
  EXPECT_EQ(target.str(), "-42");
  // A null target asks for a new number, which copy then deletes apart from target.
  Decimal copy(A::mpdtompd(nullptr, target.d));
  EXPECT_EQ(copy.str(), "-42");
}

// The fraction is cut towards zero before the range counts, so -2147483648.7 still gives INT_MIN.
// Values below the range give -2147483647, one above INT_MIN.
TEST(NumberConversions, Mpdtoi) {
  struct {
    char const* decimal;
    int value;
  } cases[] = {
      {"2.9", 2},
      {"-2.9", -2},
      {"42", 42},
      {"NaN", 0},
      {"Infinity", 2147483647},
      {"-Infinity", -2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", INT_MIN},
      {"-2147483648.7", INT_MIN},
      {"2147483648", 2147483647},
      {"1e10", 2147483647},
      {"-1e10", -2147483647},  // saturates with its sign
  };
  // The temporary Decimal lives until the end of the full expression, so its number is valid
  // during the call.
  for (auto const& c : cases) EXPECT_EQ(A::mpdtoi(Decimal(c.decimal).d), c.value) << c.decimal;

  // What the installed libmpdec answers out of range; mpdtoi does not rely on it.
  uint32_t status = 0;
  // libmpdec adds its flags to status without clearing it, so status has to start at 0.
  EXPECT_EQ(mpd_qget_i32(Decimal("-1e10").d, &status), 2147483647);
  EXPECT_NE(status, 0u);
}

// mpdsize counts digits without a lone zero before the point: 0.05 has 2 digits, both in the
// fraction. Trailing fraction zeros do not count, so 1.200 gives 2 and 1.
TEST(NumberConversions, MpdtodAndMpdsize) {
  EXPECT_EQ(A::mpdtod(Decimal("1.5").d), 1.5);
  EXPECT_EQ(A::mpdtod(Decimal("-1E+3").d), -1000);
  EXPECT_EQ(A::mpdtod(Decimal("Infinity").d), HUGE_VAL);
  EXPECT_EQ(A::mpdtod(Decimal("-Infinity").d), -HUGE_VAL);
  EXPECT_TRUE(std::isnan(A::mpdtod(Decimal("NaN").d)));

  struct {
    char const* decimal;
    int digits;
    int fraction;
  } cases[] = {{"123.45", 5, 2}, {"0.05", 2, 2}, {"1200", 4, 0}, {"1.200", 2, 1},
               {"0", 1, 0},      {"-7.5", 2, 1}, {"NaN", 0, 0},  {"-Infinity", 0, 0}};
  for (auto const& c : cases) {
    // Preset to -1, since 0 is an expected answer for NaN and infinity.
    int digits = -1, fraction = -1;
    A::mpdsize(Decimal(c.decimal).d, &digits, &fraction);
    EXPECT_EQ(digits, c.digits) << c.decimal;
    EXPECT_EQ(fraction, c.fraction) << c.decimal;
  }
}

}  // namespace
