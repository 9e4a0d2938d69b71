/*
 * Checks the text encoders and decoders against tables of input and expected output. The static
 * ones share one signature, so a single helper calls them through a function pointer and checks
 * the closing NUL and the reported size each time. The JavaScript encoder depends on the
 * application's character set, so it runs on a small console application, once with UTF-8 and once
 * with another set.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app/console_application.h"
#include "core/app/output.h"
#include "core/strings/link_buffer.h"

namespace {

using A = OxelApplication;
using Encoder = char* (*)(char const*, int, int*, int*);

// Passes the length explicitly so that inputs with NUL bytes arrive whole. The result is copied
// before the array is freed.
std::string run(Encoder encoder, std::string const& in, int* size_out = nullptr) {
  int length = -1, size = -1;
  char* out = encoder(in.data(), static_cast<int>(in.size()), &length, &size);
  EXPECT_GE(size, length + 1);
  EXPECT_EQ(out[length], 0);
  std::string s(out, length);
  delete[] out;
  if (size_out) *size_out = size;
  return s;
}

// Inputs holding a NUL are built with a length, since the literal alone would end at the first
// NUL. The decoder cases include broken input, such as "%g1" or an entity interrupted by a tab,
// which must come back unchanged.
TEST(TextEncoders, StaticEncodersAndDecoders) {
  struct {
    Encoder encoder;
    char const* name;
    std::string in, out;
  } cases[] = {
      {A::EncodeAttribute, "EncodeAttribute", "a b&c", "a+b%26c"},
      {A::EncodeAttribute, "EncodeAttribute", "*-.09@AZ_az", "*-.09@AZ_az"},
      {A::EncodeAttribute, "EncodeAttribute", std::string("~\0\x7f\xff/", 5), "%7E%00%7F%FF%2F"},
      {A::EncodeAttribute, "EncodeAttribute", "", ""},
      {A::DecodeAttribute, "DecodeAttribute", "a+b%26c%2", "a b&c%2"},
      {A::DecodeAttribute, "DecodeAttribute", "%4a%4A%g1%%41%", "JJ%g1%A%"},
      {A::DecodeAttribute, "DecodeAttribute", "%00x", std::string("\0x", 2)},
      {A::EncodeEntities, "EncodeEntities", "(x<y)", "&#40;x&lt;y&#41;"},
      {A::EncodeEntities, "EncodeEntities", "\"&>'", "&quot;&amp;&gt;'"},
      {A::DecodeEntities, "DecodeEntities", "&AMP;&#40;&nbsp;& x", "&(&nbsp;& x"},
      {A::DecodeEntities, "DecodeEntities", "a&lt", "a<"},
      {A::DecodeEntities, "DecodeEntities", "&QUOT;&Lt;&gT;&#41;&amp", "\"<>)&"},
      {A::DecodeEntities, "DecodeEntities", "&lt\t;x", "&lt\t;x"},
      {A::DecodeEntities, "DecodeEntities", "&&lt;", "&&lt;"},
      {A::DecodeEntities, "DecodeEntities", "&;&#42;&unknown", "&;&#42;&unknown"},
      {A::StripNULLs, "StripNULLs", std::string("a\0b\0", 4), "ab"},
  };
  // The name goes into the message because a function pointer would not tell which encoder failed.
  for (auto const& c : cases) EXPECT_EQ(run(c.encoder, c.in), c.out) << c.name << " '" << c.in << "'";

  // Decoders and StripNULLs report the input's length + 1 as the size.
  int size = 0;
  // Eight bytes go in and two come out, yet the size is 8 + 1 = 9.
  run(A::DecodeEntities, "&lt;&gt;", &size);
  EXPECT_EQ(size, 9);
  // Even an empty result keeps the size of its input, 3 + 1 = 4.
  run(A::StripNULLs, std::string("\0\0\0", 3), &size);
  EXPECT_EQ(size, 4);

  String encoded = A::EncodeEntities(String("<b>", -1));
  EXPECT_STREQ(encoded.buffer, "&lt;b&gt;");
  // Four bytes each for the two brackets and one for the letter.
  EXPECT_EQ(encoded.length, 9);
}

std::string errors;

// Gives the encoder an object to run on; the overrides only satisfy the base class and play no
// part in the results.
class ScriptApplication : public ConsoleApplication {
 public:
  ScriptApplication() : ConsoleApplication(0, nullptr) {}
  char const* lasterror() override { return ""; }
  bool CommandLine_Requires_Argument(char) override { return false; }
  bool CommandLine_Requires_Argument(char const*) override { return false; }
  bool CommandLine_Process_Option(char, char const*) override { return true; }
  bool CommandLine_Process_Option_Long(char const*, char const*) override { return true; }
  std::string Encode(std::string const& in) {
    int length = 0, size = 0;
    char* out = EncodeJavaScriptString(in.data(), static_cast<int>(in.size()), &length, &size);
    EXPECT_EQ(out[length], 0);
    std::string s(out, length);
    delete[] out;
    return s;
  }
};

// The second column is expected under UTF-8, the third under any other set. In "\xC3" "A" the
// literal is split because A is a hex digit and would be read into the escape. That pair gives (3
// << 6) | (0x41 & 0x3F) = 0xC1. F4 90 80 80 works out to 0x110000, just past the last code point,
// so its bytes are escaped one by one.
TEST(TextEncoders, JavaScriptString) {
  struct {
    std::string in, utf8, other;
  } cases[] = {
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r", "\\b\\t\\n\\f\\r"},
      {"\"/\\", "\\\"\\/\\\\", "\\\"\\/\\\\"},
      {" $+,-.09:@AZ_az", " $+,-.09:@AZ_az", " $+,-.09:@AZ_az"},
      {std::string("'<>\x7f\0", 5), "\\u0027\\u003C\\u003E\\u007F\\u0000", "\\u0027\\u003C\\u003E\\u007F\\u0000"},
      {"\xC3\xA9", "\\u00E9", "\\u00C3\\u00A9"},
      {"x\xE2\x82\xACy", "x\\u20ACy", "x\\u00E2\\u0082\\u00ACy"},
      {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00", "\\u00F0\\u009F\\u0098\\u0080"},
      {"\xF0\xA0\x80\x80", "\\uD840\\uDC00", "\\u00F0\\u00A0\\u0080\\u0080"},
      {"\xF4\x8F\xBF\xBF", "\\uDBFF\\uDFFF", "\\u00F4\\u008F\\u00BF\\u00BF"},
      {"\xE2\x82", "\\u00E2\\u0082", "\\u00E2\\u0082"},  // cut short by the end of the text
      {"\xC3", "\\u00C3", "\\u00C3"},
      {"\xC3" "A", "\\u00C1", "\\u00C3A"},  // continuation bytes are not checked
      {"\xC0\x80", "\\u00C0\\u0080", "\\u00C0\\u0080"},
      // No code point above U+10FFFF, and no surrogate pair for one below U+10000.
      {"\xF5\x80\x80\x80", "\\u00F5\\u0080\\u0080\\u0080", "\\u00F5\\u0080\\u0080\\u0080"},
      {"\xF4\x90\x80\x80", "\\u00F4\\u0090\\u0080\\u0080", "\\u00F4\\u0090\\u0080\\u0080"},
      {"\xF0\x80\x80\x80", "\\u00F0\\u0080\\u0080\\u0080", "\\u00F0\\u0080\\u0080\\u0080"},
      {"", "", ""},
  };
  ScriptApplication app;
  for (auto const& c : cases) EXPECT_EQ(app.Encode(c.in), c.utf8) << "'" << c.in << "'";
  // The same object is switched over, which shows that the flag is read on each call.
  app.SetCharacterSet("latin1", -1);
  for (auto const& c : cases) EXPECT_EQ(app.Encode(c.in), c.other) << "'" << c.in << "'";

  // The LinkBuffer form appends to what the buffer holds.
  LinkBuffer buffer(4, 4);
  // Text already present must stay in front of what the encoder adds.
  buffer.cat("x=", 2);
  // A buffer that is passed in is also the one returned, so no second one needs deleting.
  EXPECT_EQ(app.EncodeJavaScriptString("a\"b", -1, &buffer), &buffer);
  int length = 0, capacity = 0;
  EXPECT_STREQ(buffer.data(&length, &capacity), "x=a\\\"b");
}

}  // namespace
