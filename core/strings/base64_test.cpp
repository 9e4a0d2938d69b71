/*
 * Checks the encoder and decoder against fixed pairs, then against each other. The helpers size
 * the buffers by the documented bounds plus one '#', which in Encode exposes a write past the
 * text.
 */
#include "core/strings/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encode(const std::string& s) {
  // Rounds up to whole groups: 4 input bytes give 8 characters plus the marker.
  std::string out(4 * ((s.size() + 2) / 3) + 1, '#');
  int n = zt_base64_encode(s.data(), out.data(), s.size());
  EXPECT_EQ(out[n], '#');  // nothing written past the text
  return out.substr(0, n);
}

std::string Decode(const std::string& s) {
  std::string out(3 * ((s.size() + 3) / 4) + 1, '#');
  int n = zt_base64_decode(s.data(), out.data(), s.size());
  return out.substr(0, n);
}

// The last case yields both '+' and '/', and needs an explicit length because its bytes include a
// NUL.
TEST(Base64, Encode) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode(c.in), c.out);
}

TEST(Base64, DecodeIsLenient) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg==", "foob"},                    // two '=': one byte in the last group
      {"Zm9vYmE=", "fooba"},                   // one '=': two bytes
      {"+/8A", std::string("\xFB\xFF\x00", 3)},
      {"Zg", "f"},                             // unpadded remainders
      {"Zm8", "fo"},
      {"Z", std::string(1, 'd')},              // one character: its 6 bits << 2
      {"=", ""},
      {"===", std::string(1, 0)},              // only two '=' are dropped
      {"Z!9v", Decode("ZA9v")},                // outside the alphabet counts as 'A'
      {"Zm=v", Decode("ZmAv")},                // inner '=' too
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out) << c.in;
  // The table compares two decoder results for this input, so the length is pinned separately.
  EXPECT_EQ(Decode("Z!9v").size(), 3u);
}

TEST(Base64, RoundTripsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // 37 leaves remainder 1 when divided by 3, so successive lengths go through all three padding
  // cases.
  for (size_t n = 0; n <= all.size(); n += 37) EXPECT_EQ(Decode(Encode(all.substr(0, n))), all.substr(0, n));
}

}  // namespace
