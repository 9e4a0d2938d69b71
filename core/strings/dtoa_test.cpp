/*
 * Checks the decimal text dtoa writes and the big integer routines declared beside it. Table tests
 * pass each value through convert, which calls dtoa on a guarded buffer, and compare text, length,
 * decpt and sign with fixed answers. The sweeps over random bit patterns, powers of ten and powers
 * of two instead go through check_round_trip, which needs no stored answers: it parses the text
 * back and tries shorter digit strings. The last test calls the Bigint functions directly on
 * numbers small enough to work out by hand and frees what they return.
 */
#include "core/strings/dtoa.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// What one dtoa call reported. text stays empty when length is negative, so a failed conversion
// can still be compared.
struct Result {
  int length;
  int decpt;
  int sign;
  std::string text;
};

// Runs dtoa with exactly size bytes on offer; the defaults select mode 1 and a buffer larger than
// any text in the tables.
Result convert(double value, int mode = 1, int ndigits = 0, int size = 512) {
  // The extra byte at buf[size] is never offered to dtoa, so a changed '#' there reveals an
  // overrun even when size is 0.
  std::string buf(size + 1, '#');
  Result r;
  r.length = dtoa(buf.data(), size, mode, ndigits, &r.decpt, &r.sign, value);
  if (r.length >= 0) {
    // Strictly less, because the terminating NUL must also lie within size.
    EXPECT_LT(r.length, size);
    EXPECT_EQ(strlen(buf.c_str()), static_cast<size_t>(r.length));
    r.text = buf.c_str();
  }
  EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
  return r;
}

// decpt has two meanings here. With a point it is an index into the text and counts the minus, so
// -2.5 gives 2; without one it is a count of digits, so 100 gives 3. Negative zero prints as plain
// "0" and shows only in sign.
TEST(Dtoa, ShortestPositionalText) {
  const std::string dbl_max = "17976931348623157" + std::string(292, '0');
  const std::string neg_dbl_max = "-" + dbl_max;
  const std::string denorm_min = "0." + std::string(323, '0') + "5";
  const std::string dbl_min = "0." + std::string(307, '0') + "22250738585072014";
  struct Case {
    double value;
    const char* text;
    int decpt;
    int sign;
  } cases[] = {
      {0.1, "0.1", 1, 0},
      {-2.5, "-2.5", 2, 1},
      {123456789012345.6, "123456789012345.6", 15, 0},
      {1e15, "1000000000000000", 16, 0},
      {-1e15, "-1000000000000000", 16, 1},  // decpt does not count the '-' here
      {1e20, "100000000000000000000", 21, 0},
      {1.5e17, "150000000000000000", 18, 0},
      {100, "100", 3, 0},
      {123.456, "123.456", 3, 0},
      {0.05, "0.05", 1, 0},
      {-0.05, "-0.05", 2, 1},
      {1e-7, "0.0000001", 1, 0},
      {0.1 + 0.2, "0.30000000000000004", 1, 0},
      {9223372036854775808.0, "9223372036854776000", 19, 0},
      // Exactly on a rounding boundary: not accepted, unlike shortest-digit formatters.
      {1e23, "99999999999999990000000", 23, 0},
      {5e22, "49999999999999996000000", 23, 0},
      {8.41e21, "8409999999999999000000", 22, 0},
      {9.5, "9.5", 1, 0},
      {0.9999999999999999, "0.9999999999999999", 1, 0},
      {DBL_MAX, dbl_max.c_str(), 309, 0},
      {-DBL_MAX, neg_dbl_max.c_str(), 309, 1},
      {5e-324, denorm_min.c_str(), 1, 0},
      {DBL_MIN, dbl_min.c_str(), 1, 0},
      {0.0, "0", 1, 0},
      {-0.0, "0", 1, 1},
  };
  for (const Case& c : cases) {
    Result r = convert(c.value);
    EXPECT_EQ(r.text, c.text) << c.text;
    EXPECT_EQ(r.length, static_cast<int>(strlen(c.text))) << c.text;
    EXPECT_EQ(r.decpt, c.decpt) << c.text;
    EXPECT_EQ(r.sign, c.sign) << c.text;
  }
}

// The text of a negative infinity has no minus; only sign tells it apart. A buffer that is too
// small yields length 0 and empty text here, not the -1 of finite values: "Infinity" needs 9
// bytes, so 8 gives 0.
TEST(Dtoa, NonFiniteValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int size;
    int length;
    const char* text;
    int sign;
  } cases[] = {
      {inf, 512, 8, "Infinity", 0}, {-inf, 512, 8, "Infinity", 1}, {inf, 9, 8, "Infinity", 0},
      {inf, 8, 0, "", 0},           {nan, 512, 3, "NaN", 0},        {-nan, 512, 3, "NaN", 1},
      {nan, 4, 3, "NaN", 0},        {nan, 3, 0, "", 0},
  };
  for (const Case& c : cases) {
    Result r = convert(c.value, 1, 0, c.size);
    EXPECT_EQ(r.length, c.length) << c.text << " in " << c.size;
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.decpt, 9999);
    EXPECT_EQ(r.sign, c.sign);
  }
}

TEST(Dtoa, BufferTooSmall) {
  struct Case {
    double value;
    int fits;  // smallest buffer that holds the text and its NUL
  } cases[] = {
      {0.125, 6}, {-0.125, 7}, {0.0, 2}, {-2.5, 5}, {1e20, 22}, {1e23, 24},
      {DBL_MAX, 310}, {5e-324, 327}, {0.1 + 0.2, 20}, {123456789012345.6, 18},
  };
  // Tests both sides of the limit: "0.125" is 5 characters, so 6 bytes give length 5 and 5 bytes
  // give -1.
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.value, 1, 0, c.fits).length, c.fits - 1) << c.value;
    EXPECT_EQ(convert(c.value, 1, 0, c.fits - 1).length, -1) << c.value;
  }
  // Here the text is cut short by more than its NUL, and below there is no room even for a NUL.
  EXPECT_EQ(convert(0.125, 1, 0, 4).length, -1);
  EXPECT_EQ(convert(1.0, 1, 0, 0).length, -1);
}

TEST(Dtoa, OtherModesGiveDigitStrings) {
  // In modes 2 and up digits holds no point, and trailing zeros are dropped: 9.99 to two digits
  // rounds up to 10, giving "1" with decpt 2. When mode 3 rounds everything away the digits are
  // empty, as for 0.001 to one place, where decpt is -1.
  struct Case {
    int mode;
    int ndigits;
    double value;
    const char* digits;
    int decpt;
  } cases[] = {
      {0, 0, 1e23, "100000000000000000000000", 24},  // mode 0 takes the boundary (even mantissa)
      {0, 0, 0.1 + 0.2, "0.30000000000000004", 1},
      {2, 3, 3.14159, "314", 1},
      {2, 0, 3.14159, "3", 1},
      {2, 1, 2.5, "2", 1},  // exact ties round to even
      {2, 1, 3.5, "4", 1},
      {2, 2, 0.125, "12", 0},
      {2, 2, 9.99, "1", 2},
      {2, 30, 0.5, "5", 0},
      {6, 3, 3.14159, "314", 1},
      {3, 2, 3.14159, "314", 1},
      {3, 0, 0.6, "1", 1},
      {3, 0, 0.5, "", 0},
      {3, 0, 0.4, "", 0},
      {3, -2, 12345, "123", 5},
      {3, 1, 0.001, "", -1},
      {4, 5, 0.1, "1", 0},
      {4, 20, 1e23, "1", 24},
      {5, 3, 2.0 / 3, "667", 0},
      {42, 0, 2.5, "2.5", 1},  // unknown modes are mode 0
      {3, 2147483647, 0.5, "5", 0},
      {2, 2147483647, 0.1, "1000000000000000055511151231257827021181583404541015625", 0},
      {3, -2147483647 - 1, 1e300, "", 1000000},
  };
  for (const Case& c : cases) {
    Result r = convert(c.value, c.mode, c.ndigits);
    EXPECT_EQ(r.text, c.digits) << "mode " << c.mode << " of " << c.value;
    EXPECT_EQ(r.decpt, c.decpt) << "mode " << c.mode << " of " << c.value;
  }
}

// True when the digits d[0..n), first at 10^exp10, read back as x other
// than by lying exactly halfway between x and a neighbour (such strings are
// never accepted).
bool reads_back_inside(const char* d, int n, int exp10, double x) {
  // Builds d[0].rest e exp10, such as "1.25e-7". Callers pass at most 16 digits, so 48 bytes are
  // ample; a single digit gives "5.e3", which strtod also accepts.
  char s[48];
  int len = 0;
  s[len++] = d[0];
  s[len++] = '.';
  memcpy(s + len, d + 1, n - 1);
  len += n - 1;
  s[len++] = 'e';
  len += std::to_chars(s + len, s + sizeof s - 1, exp10).ptr - (s + len);
  // to_chars does not terminate its output, and its end limit above keeps one byte free for this
  // NUL.
  s[len] = '\0';
  if (strtod(s, nullptr) != x) return false;
  // The midpoints need 54 bits: exact in the 64-bit long double.
  long double value = strtold(s, nullptr);
  // x must be positive, so that stepping towards 0 gives the lower neighbour. For DBL_MAX the
  // upper neighbour is infinite, which makes above infinite and unequal to any finite value.
  long double below = (static_cast<long double>(x) + std::nextafter(x, 0.0)) / 2;
  long double above = (static_cast<long double>(x) + std::nextafter(x, HUGE_VAL)) / 2;
  return value != below && value != above;
}

// Checks one mode-1 conversion: well-formed positional text that reads back
// exactly, and no string of fewer digits nearby reads back too. Returns what
// is wrong, or null.
const char* round_trip_fault(double x, char* buf, int size) {
  int decpt, sign;
  int len = dtoa(buf, size, 1, 0, &decpt, &sign, x);
  if (len <= 0) return "no text";
  double back = strtod(buf, nullptr);
  // Compares bits rather than values, so a lost sign on zero would count as a difference.
  if (memcmp(&back, &x, sizeof x) != 0) return "reads back as another double";
  int neg = buf[0] == '-';
  if (sign != static_cast<int>(std::signbit(x)) || neg != sign) return "wrong sign";

  // Significant digits, the place of the first one, and the shape of the text.
  char digits[20];
  // places counts digits before the point, lead_zeros those ahead of the first non-zero digit on
  // either side of it, and zeros a run not yet known to be inner or trailing.
  int n = 0, places = 0, point = -1, lead_zeros = 0, zeros = 0;
  for (int i = neg; i < len; i++) {
    char c = buf[i];
    if (c == '.') {
      if (point >= 0) return "two points";
      point = i;
      continue;
    }
    if (c < '0' || c > '9') return "not a plain decimal number";
    if (point < 0) places++;
    if (c == '0') {
      (n == 0 ? lead_zeros : zeros)++;
      continue;
    }
    // Pending zeros become significant only once a non-zero digit follows, so 1500 has two digits.
    // Testing the sum before storing also keeps digits within its 20 bytes and leaves its last
    // entry non-zero.
    if (n + zeros >= 17) return "more than 17 significant digits";
    for (; zeros > 0; zeros--) digits[n++] = '0';
    digits[n++] = c;
  }
  if (point >= 0) {
    // point indexes the whole text including the minus, whereas the branch without a point
    // subtracts neg.
    if (decpt != point) return "decpt is not the index of the point";
    if (buf[len - 1] == '0' || buf[len - 1] == '.') return "ends in a zero or the point";
    // A single zero before the point is the normal form of values below 1.
    if (places != 1 && buf[neg] == '0') return "leading zero";
  } else {
    if (decpt != len - neg) return "decpt is not the number of digits";
    if (buf[neg] == '0') return "leading zero";
  }
  // Power of ten of the first significant digit: 0.05 has places 1 and lead_zeros 2, giving -2;
  // 123.456 has 3 and 0, giving 2.
  int exp10 = places - lead_zeros - 1;

  if (n > 1) {
    // The two strings of n - 1 digits around x.
    char up[20];
    // Cutting off the last digit gives the nearest shorter string below the text, and adding one
    // to that gives the nearest above. Strings shorter still are covered, since they equal one of
    // this length padded with zeros.
    memcpy(up, digits, n - 1);
    int i = n - 2, up_exp = exp10;
    while (i >= 0 && up[i] == '9') up[i--] = '0';
    // All the digits were nines. For 1e23 the text has sixteen nines; the fifteen kept become 1
    // and fourteen zeros with up_exp 23. That reads back as x but lies exactly on a midpoint, so
    // it is not held against dtoa.
    if (i < 0) {
      up[0] = '1';
      up_exp++;
    } else {
      up[i]++;
    }
    if (reads_back_inside(digits, n - 1, exp10, std::fabs(x)) ||
        reads_back_inside(up, n - 1, up_exp, std::fabs(x))) {
      return "fewer digits would do";
    }
  }
  return nullptr;
}

void check_round_trip(double x) {
  // Zeros and non-finite values would be reported as faults, as "0" trips the leading zero check
  // and "Infinity" is not made of digits; they have tests of their own.
  if (x == 0 || !std::isfinite(x)) return;
  char buf[512];
  const char* fault = round_trip_fault(x, buf, sizeof buf);
  ASSERT_EQ(fault, nullptr) << fault << ": " << buf << " for bits " << std::hex
                            << std::bit_cast<uint64_t>(x);
}

TEST(Dtoa, RandomDoublesReadBackExactly) {
  // The fixed seed makes every run test the same values, so a failure can be repeated.
  std::mt19937_64 random(20240613);
  for (int n = 0; n < 1000000; n++) {
    uint64_t bits = random();
    double x;
    memcpy(&x, &bits, sizeof x);
    check_round_trip(x);
    // ASSERT_EQ leaves only check_round_trip, so the loop has to stop itself.
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(Dtoa, PowersOfTenAndTheirNeighbours) {
  // The decimal exponent estimate is most fragile next to powers of ten.
  for (int e = -323; e <= 308; e++) {
    double p = strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)}) {
      check_round_trip(x);
      check_round_trip(-x);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  // Powers of two, where the gap below is half the gap above, and the subnormals.
  for (int e = -1074; e <= 1023; e++) {
    double x = std::ldexp(1.0, e);
    check_round_trip(x);
    // For the smallest subnormal this neighbour is 0, which check_round_trip skips.
    check_round_trip(std::nextafter(x, 0.0));
    check_round_trip(std::nextafter(x, HUGE_VAL));
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(Dtoa, BigintHelpers) {
  int e, bits;
  struct Case {
    double d;
    uint32_t b;
    int e;
    int bits;
  } cases[] = {{1.0, 1, 0, 1}, {0.75, 3, -2, 2}, {5e-324, 1, -1074, 1}, {96.0, 3, 5, 2}};
  for (const Case& c : cases) {
    Bigint* b = d2b(c.d, &e, &bits);
    EXPECT_EQ(b->wds, 1);
    EXPECT_EQ(b->x[0], c.b);
    EXPECT_EQ(e, c.e);
    EXPECT_EQ(bits, c.bits);
    Bfree(b);
  }

  // 5^27 = 7450580596923828125 = 0x6765C793FA10079D
  Bigint* p = pow5mult(i2b(1), 27);
  ASSERT_EQ(p->wds, 2);
  EXPECT_EQ(p->x[0], 0xFA10079Du);
  EXPECT_EQ(p->x[1], 0x6765C793u);

  // 12345678901234567890 = 0xAB54A98CEB1F0AD2, read past a point.
  Bigint* s = s2b("1234567890.1234567890", 10, 20, 123456789, 1);
  ASSERT_EQ(s->wds, 2);
  EXPECT_EQ(s->x[0], 0xEB1F0AD2u);
  EXPECT_EQ(s->x[1], 0xAB54A98Cu);

  Bigint* d = diff(p, s);
  EXPECT_EQ(d->sign, 1);
  // d is s - p, so s - d must give p back.
  Bigint* back = diff(s, d);
  EXPECT_EQ(cmp(back, p), 0);
  EXPECT_LT(cmp(p, s), 0);
  // Both operands exceed 53 bits, so the quotient is compared with a small tolerance; 10 / 4 below
  // is exact.
  EXPECT_DOUBLE_EQ(ratio(s, p), 12345678901234567890.0 / 7450580596923828125.0);

  Bigint* big = lshift(i2b(3), 100);
  EXPECT_EQ(big->wds, 4);
  // A shift by 100 is three whole words and 4 bits, so the top word is 48, which is 6 bits long.
  // As a fraction, 3 * 2^100 is 1.5 * 2^101.
  EXPECT_EQ(big->x[3], 3u << 4);
  int top_bits;
  EXPECT_EQ(b2d(big, &top_bits), 1.5);
  EXPECT_EQ(top_bits, 6);
  Bigint* ten = i2b(10);
  Bigint* four = i2b(4);
  EXPECT_EQ(ratio(ten, four), 2.5);
  Bigint* q = mult(ten, big);  // 30 * 2^100
  Bigint* divisor = lshift(i2b(7), 100);
  // Meets quorem's precondition, as 30 is below 10 * 7. q is overwritten with the remainder, 30 -
  // 4 * 7 = 2, still scaled by 2^100.
  EXPECT_EQ(quorem(q, divisor), 4);  // remainder 2 * 2^100
  Bigint* two = lshift(i2b(2), 100);
  EXPECT_EQ(cmp(q, two), 0);

  EXPECT_EQ(ulp(1.0), std::ldexp(1.0, -52));
  EXPECT_EQ(ulp(1e300), std::nextafter(1e300, HUGE_VAL) - 1e300);
  // Spacing stops shrinking at the bottom of the normal range, so DBL_MIN and the smallest
  // subnormal share one ulp.
  EXPECT_EQ(ulp(DBL_MIN), 5e-324);
  EXPECT_EQ(ulp(5e-324), 5e-324);
  EXPECT_EQ(hi0bits(1), 31);
  EXPECT_EQ(hi0bits(0), 32);
  uint32_t y = 0x50;
  EXPECT_EQ(lo0bits(&y), 4);
  EXPECT_EQ(y, 5u);

  // diff and mult leave their operands alive, so inputs and results are each released once here.
  for (Bigint* b : {p, s, d, back, big, ten, four, q, divisor, two}) Bfree(b);
}

}  // namespace
