/*
 * Compares the double conversions and LinkBuffer's double overloads with fixed texts, including
 * negative zero, a tiny subnormal, the infinities and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/app/oxel_application.h"
#include "core/strings/link_buffer.h"

namespace {

using A = OxelApplication;

// Large and small values must come out in plain notation without an exponent, and a negative NaN
// must lose its sign.
TEST(DoubleConversions, Dtos) {
  double inf = HUGE_VAL;
  struct {
    double value;
    std::string text;
  } cases[] = {
      {0.5, "0.5"},
      {100, "100"},
      {-2.25, "-2.25"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {-0.0, "-0"},
      {0, "0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789012345.6, "123456789012345.6"},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {-1.5e17, "-150000000000000000"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      {std::nan(""), "NaN"},
      {-std::nan(""), "NaN"},
  };
  for (auto const& c : cases) {
    int length = -1, size = -1;
    char* text = A::dtos(c.value, &length, &size);
    // Built from the reported length, so a wrong length fails even when the characters are right.
    EXPECT_EQ(std::string(text, length), c.text);
    EXPECT_EQ(text[length], 0);
    // Not an equality, because dtos may allocate more than the text needs.
    EXPECT_GE(size, length + 1);
    delete[] text;
  }
}

// Consumes its argument: the decimal is freed here, so callers can pass a fresh result directly.
std::string decimal(mpd_t* d) {
  int length = 0, size = 0;
  char* text = A::mpdtos(d, &length, &size);
  std::string s(text, length);
  delete[] text;
  mpd_del(d);
  return s;
}

// 0.1 + 0.2 prints as 0.30000000000000004 through dtos but as 0.3 here, since the decimal context
// rounds the extra digits away.
TEST(DoubleConversions, DtompdUsesTheShortestDigits) {
  struct {
    double value;
    char const* text;
  } cases[] = {{0.1 + 0.2, "0.3"},           {0.1, "0.1"},          {123.456, "123.456"},
               {1e20, "100000000000000000000"}, {-0.0, "-0"},         {std::nan(""), "NaN"},
               {HUGE_VAL, "Infinity"},          {-HUGE_VAL, "-Infinity"}};
  for (auto const& c : cases) EXPECT_EQ(decimal(A::dtompd(nullptr, c.value)), c.text) << c.value;
}

TEST(DoubleConversions, LinkBufferAppendsDoubles) {
  LinkBuffer buffer(4, 4);
  // An int literal picks the int overload; the next two calls use the double ones.
  buffer.cat(-12);
  buffer.cat(2.5);
  buffer.prepend(0.25);
  int length = 0, capacity = 0;
  EXPECT_STREQ(buffer.data(&length, &capacity), "0.25-122.5");
}

}  // namespace
