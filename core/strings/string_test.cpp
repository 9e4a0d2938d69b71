/*
 * Pins down what callers can observe of String and its helper functions: the bytes, the length,
 * the capacity and whether a buffer exists at all. Each test builds its own strings, and several
 * run a table of cases through one loop that streams the input into the failure message. A
 * distinction that recurs is between an unallocated string (null buffer, capacity 0) and an empty
 * one that owns a buffer holding just a NUL. Results are mostly compared through Text, which goes
 * by length, so embedded NULs count.
 */
#include "core/strings/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// The "" stands in for a null buffer, so std::string is not handed a null pointer.
std::string Text(String const& s) { return std::string(s.buffer ? s.buffer : "", s.length); }

TEST(String, EmptyStates) {
  String abc("abc");
  struct Case {
    const char* what;
    // Each row's lambda captures nothing and so converts to this plain function pointer. The rows
    // that expect no buffer need the returned local to be moved or elided, because copying an
    // unallocated string allocates, as the second row shows.
    String (*make)();
    bool allocated;
  } cases[] = {
      {"default", [] { return String(); }, false},
      {"copy of unallocated", [] { String none; return String(none); }, true},
      {"assign null", [] { String s; s.assign(nullptr, 5); return s; }, true},
      {"assign \"\"", [] { String s; s.assign("", -1); return s; }, true},
      {"assign length 0", [] { String s; s.assign("xyz", 0); return s; }, true},
      {"cat null", [] { String s; s.cat(nullptr, 0); return s; }, true},
      {"prepend nothing", [] { String s; s.prepend('\0'); return s; }, true},
      {"release", [] { String s("x"); delete[] s.release(nullptr, nullptr); return s; }, false},
      {"destroy", [] { String s("x"); s.destroy(); return s; }, false},
      {"before(-1)", [] { return String("x").before(-1); }, false},
      {"before(0)", [] { return String("x").before(0); }, true},
      {"unallocated + unallocated", [] { return String() + String(); }, false},
      {"unallocated + \"\"", [] { return String() + ""; }, true},
      {"empty base64", [] { return String().Base64_Encode(); }, true},
  };
  for (const Case& c : cases) {
    String s = c.make();
    EXPECT_EQ(s.length, 0) << c.what;
    if (c.allocated) {
      // Fatal, because the buffer is dereferenced two lines below.
      ASSERT_NE(s.buffer, nullptr) << c.what;
      EXPECT_EQ(s.capacity, 24) << c.what;
      EXPECT_EQ(s.buffer[0], 0) << c.what;
    } else {
      EXPECT_EQ(s.buffer, nullptr) << c.what;
      EXPECT_EQ(s.capacity, 0) << c.what;
    }
  }

  String held("abc");
  held = String();  // an unallocated source leaves the target unchanged
  EXPECT_EQ(Text(held), "abc");
  held += String();
  EXPECT_EQ(Text(held), "abc");
}

// A new string's capacity is its length plus the NUL, rounded up to a multiple of 24: 23
// characters need 24 bytes and get 24, 24 need 25 and get 48, 47 need 48 and get 48.
TEST(String, CapacityRule) {
  EXPECT_EQ(String(std::string(23, 'x').c_str()).capacity, 24);
  EXPECT_EQ(String(std::string(24, 'x').c_str()).capacity, 48);
  EXPECT_EQ(String(std::string(47, 'x').c_str()).capacity, 48);

  // Appending grows sooner than construction does: the 23rd character and its NUL would exactly
  // fill 24 bytes, yet the capacity moves on to 48.
  String s("");
  for (int i = 0; i < 22; ++i) s.cat('a');
  EXPECT_EQ(s.capacity, 24);
  s.cat('a');  // the 23rd byte grows it
  EXPECT_EQ(s.capacity, 48);
  EXPECT_EQ(s.length, 23);

  // The string takes over the array. One more byte makes 127 characters and a NUL, which fill the
  // 128 bytes exactly, so it grows to 144, the next multiple of 24.
  String adopted(new char[128], 126, 128);
  adopted.cat('z');
  EXPECT_EQ(adopted.capacity, 144);
  EXPECT_EQ(adopted.buffer[127], 0);

  // An int becomes decimal text; it is not taken as a size.
  String n(-42);
  EXPECT_EQ(Text(n), "-42");
  EXPECT_EQ(n.capacity, 24);

  // Adopting a buffer too small for its text copies it to a rounded buffer.
  char* small = new char[4];
  memcpy(small, "abcd", 4);
  String copied(small, 4, 4);
  EXPECT_EQ(Text(copied), "abcd");
  EXPECT_EQ(copied.capacity, 24);

  // Starting at -1 shows that release writes both values. The caller then owns the array and must
  // delete[] it.
  int len = -1, cap = -1;
  char* b = copied.release(&len, &cap);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(cap, 24);
  EXPECT_EQ(copied.buffer, nullptr);
  delete[] b;
}

TEST(String, CatAndPrepend) {
  String s("abc");
  s.cat(s.buffer, s.length);  // self-append within capacity
  EXPECT_EQ(Text(s), "abcabc");
  String big(std::string(20, 'q').c_str());
  // 40 characters do not fit in 24 bytes, so the buffer is replaced while the source still points
  // into the old one; the old bytes must be read before they are freed.
  big.cat(big.buffer, big.length);  // self-append that reallocates
  EXPECT_EQ(Text(big), std::string(40, 'q'));

  String u;
  // A length of -1 means the text runs up to its NUL.
  u.cat("hi", -1);
  EXPECT_EQ(Text(u), "hi");
  String v;
  v.cat('x');
  EXPECT_EQ(Text(v), "x");

  String p("world");
  p.prepend("hello ", -1);
  EXPECT_EQ(Text(p), "hello world");
  p.prepend('\0');
  EXPECT_EQ(Text(p), "hello world");
  p.prepend('>');
  EXPECT_EQ(Text(p), ">hello world");

  // The operand's type picks the form: 'e' adds one character, while 12 adds its decimal digits.
  String w("ab");
  w += String("c");
  w += "d";
  w += 'e';
  w += 12;
  w += String();
  EXPECT_EQ(Text(w), "abcde12");

  String bin("a\0b", 3);
  bin.cat("\0c", 2);
  EXPECT_EQ(Text(bin), std::string("a\0b\0c", 5));
}

// Shortening only lowers the length, so the buffer is not a valid C string for that length until a
// later append writes the NUL again.
TEST(String, TruncateAndChopKeepTheBytes) {
  String s("abcdef");
  s.truncate(10);
  EXPECT_EQ(s.length, 6);
  s.truncate(3);
  EXPECT_EQ(s.length, 3);
  EXPECT_EQ(s.buffer[3], 'd');  // no NUL written
  // Chopping more than the string holds changes nothing; it does not empty the string.
  s.chop(4);
  EXPECT_EQ(s.length, 3);
  s.chop(1);
  EXPECT_EQ(s.length, 2);
  s.cat("Z", -1);
  EXPECT_STREQ(s.buffer, "abZ");
}

TEST(String, CaseAndWhitespace) {
  // The byte 0xC9 is outside ASCII and must pass through both case conversions unchanged.
  String s("MiXeD \xC9 1");
  EXPECT_EQ(Text(s.upper()), "MIXED \xC9 1");
  EXPECT_EQ(Text(s.lower()), "mixed \xC9 1");

  // Compressing keeps the first character of each whitespace run: " \r\n" becomes a space, "\t\r\n
  // " becomes a tab.
  struct Case {
    const char* in;
    const char* strip;
    const char* ltrim;
    const char* compress;
  } cases[] = {
      {"  a  b \r\n", "a  b", "a  b \r\n", " a b "},
      {"\t\r\n ", "", "", "\t"},
      {"\va\f", "\va\f", "\va\f", "\va\f"},  // VT and FF are not whitespace
      {"x", "x", "x", "x"},
  };
  for (const Case& c : cases) {
    String a(c.in), b(c.in), d(c.in);
    a.StripWhitespace();
    b.ltrim();
    d.CompressWhitespace();
    EXPECT_EQ(Text(a), c.strip) << c.in;
    EXPECT_EQ(Text(b), c.ltrim) << c.in;
    EXPECT_EQ(Text(d), c.compress) << c.in;
  }
  // In-place edits of an unallocated string must not allocate a buffer.
  String none;
  none.StripWhitespace();
  none.upcase();
  EXPECT_EQ(none.buffer, nullptr);
}

// after(i) starts one past i, so after(-1) is the whole string, while from(i) includes i.
// at(first, last) leaves out last and clamps it to the length.
TEST(String, Substrings) {
  String s("abcdef");
  EXPECT_EQ(s.before(-1).buffer, nullptr);
  EXPECT_EQ(Text(s.before(0)), "");
  EXPECT_NE(s.before(0).buffer, nullptr);
  EXPECT_EQ(Text(s.before(2)), "ab");
  EXPECT_EQ(Text(s.before(6)), "abcdef");
  EXPECT_EQ(Text(s.after(-1)), "abcdef");
  EXPECT_EQ(Text(s.after(2)), "def");
  EXPECT_EQ(Text(s.after(6)), "");
  EXPECT_EQ(Text(s.from(2)), "cdef");
  EXPECT_EQ(Text(s.from(9)), "");
  EXPECT_EQ(Text(s.at(2, 100)), "cdef");
  EXPECT_EQ(Text(s.at(1, 3)), "bc");
  EXPECT_EQ(Text(s.at(6, 8)), "");
  EXPECT_EQ(Text(s.at(2, 2)), "");

  // Without a match, before gives the whole string and after gives an empty one. The number is
  // where the search starts: from 4, the next "=" is at 9.
  String kv("key=value=more");
  EXPECT_EQ(Text(kv.before("=")), "key");
  EXPECT_EQ(Text(kv.before("#")), "key=value=more");
  EXPECT_EQ(Text(kv.after("=")), "value=more");
  EXPECT_EQ(Text(kv.after("=", 4)), "more");
  EXPECT_EQ(Text(kv.after("#")), "");
  EXPECT_EQ(Text(kv.from("=", 4)), "=more");

  String nul("ab\0cd", 5);  // the text forms stop at an embedded NUL
  EXPECT_EQ(Text(nul.from(1)), "b");
  EXPECT_EQ(Text(nul.at(1, 4)), std::string("b\0c", 3));
}

TEST(String, SearchAndMatch) {
  // A failed partial match must resume one byte after its start: in "aaab", "aab" fails at 0 and
  // is found at 1. Positions returned count from the start of the string, not from pos.
  struct Case {
    const char* s;
    const char* pattern;
    int pos;
    int expected;
  } cases[] = {
      {"aab", "ab", 0, 1},  {"abc", "", 0, -1},     {"", "a", 0, -1},
      {"abc", "c", 3, -1},  {"abc", "abcd", 0, -1}, {"abcabc", "bc", 2, 4},
      {"abcabc", "bc", 1, 1}, {"aaab", "aab", 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(String(c.s).search(c.pattern, c.pos), c.expected) << c.s << "/" << c.pattern;
  String nul("a\0bc", 4);
  EXPECT_EQ(nul.search("bc"), 2);
  EXPECT_EQ(String().search("a"), -1);
  EXPECT_EQ(String("xyz").index("z"), 2);
  EXPECT_TRUE(String("xyz").contains("yz"));
  EXPECT_FALSE(String("xyz").contains("yz", 2));
  EXPECT_TRUE(String("xyz").contains('z', 2));
  EXPECT_FALSE(String("xyz").contains('x', 1));
  EXPECT_FALSE(String("xyz").contains('x', 3));

  // The text form of matches ignores case and must reach the end of the string, so an empty
  // pattern matches only there. One trailing NUL within the length is tolerated, but not a byte
  // after it.
  EXPECT_TRUE(String("xABC").matches("abc", 1));
  EXPECT_FALSE(String("xABCD").matches("abc", 1));
  EXPECT_FALSE(String("xAB").matches("abc", 1));
  EXPECT_TRUE(String("xyz").matches("", 3));
  EXPECT_FALSE(String("xyz").matches("", 2));
  EXPECT_TRUE(String("abc\0", 4).matches("ABC", 0));
  EXPECT_FALSE(String("abc\0d", 5).matches("abc", 0));
  // The character form looks at one position only, and the position just past the text counts as a
  // NUL.
  EXPECT_TRUE(String("xyz").matches('y', 1));
  EXPECT_TRUE(String("xyz").matches('\0', 3));
  EXPECT_FALSE(String("xyz").matches('z', 4));
  EXPECT_TRUE(String().matches('\0', 0));

  // Occurrences may overlap: "aa" starts at 0, 1 and 2. gsub instead resumes after each match, so
  // it replaces only two.
  EXPECT_EQ(String("aaaa").freq("aa"), 3);
  EXPECT_EQ(String("aaaa").freq(""), 0);
  EXPECT_EQ(String("abcab").freq("ab"), 2);
}

TEST(String, Gsub) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"aaaa", "aa", "b", "bb"},
      {"a.b.c", ".", "::", "a::b::c"},
      {"a.b.c", ".", nullptr, "abc"},
      {"xyz", "xyz", "", ""},
      {"abc", "q", "z", "abc"},
  };
  for (const Case& c : cases) {
    String s(c.s);
    s.gsub(c.from, c.to);
    EXPECT_EQ(Text(s), c.expected) << c.s;
  }
  // 30 characters give capacity 48; a rebuilt three-character string would have 24, so 48 shows
  // that the buffer was kept.
  String big(std::string(30, 'x').c_str());
  big.truncate(3);
  big.gsub("q", "z");  // no occurrence: untouched, capacity too
  EXPECT_EQ(big.capacity, 48);
  EXPECT_EQ(big.length, 3);
  String nul("a\0b", 3);
  nul.gsub("b", "c");  // the result is cut at the first NUL
  EXPECT_EQ(Text(nul), "a");
  std::string many;
  for (int i = 0; i < 20000; i++) many += "ab";
  String m(many.c_str());
  m.gsub("b", "xy");
  EXPECT_EQ(m.length, 60000);
  EXPECT_EQ(std::string(m.buffer, 6), "axyaxy");
}

TEST(String, Padding) {
  EXPECT_EQ(Text(String("42").padl(5, '0')), "00042");
  EXPECT_EQ(Text(String("42").padr(1, ' ')), "42");
  EXPECT_EQ(Text(String("42").padr(4, '.')), "42..");
  String wide = String("x").padl(30, ' ');
  EXPECT_EQ(wide.length, 30);
  EXPECT_EQ(wide.capacity, 48);
  EXPECT_EQ(wide.buffer[29], 'x');
  // Right padding gives the bytes and capacity of appending one byte at a time.
  String empty;
  for (String const& base : {String("42"), String(std::string(40, 'a').c_str()), empty}) {
    // The widths straddle the growth points. At 23, sizing once as a constructor does would give
    // 24, but appending byte by byte gives 48, and padr must agree.
    for (int width : {0, 2, 21, 22, 23, 46, 47, 100, 5000}) {
      String slow(base);
      while (slow.length < width) slow.cat('.');
      String fast = base.padr(width, '.');
      ASSERT_EQ(Text(fast), Text(slow)) << width;
      EXPECT_EQ(fast.capacity, slow.capacity) << base.length << " " << width;
    }
  }
}

TEST(String, GrowMakesRoomGeometrically) {
  String s;
  string_grow(s, 10);
  EXPECT_EQ(s.capacity, 24);
  EXPECT_EQ(Text(s), "");
  s.assign("abc", 3);
  for (int i = 0; i < 1000; i++) {
    int before = s.capacity;
    string_grow(s, 30);
    // At least doubling keeps the total copying proportional to the final length over many
    // appends.
    EXPECT_TRUE(s.capacity == before || s.capacity >= 2 * before) << i;
    EXPECT_GE(s.capacity, s.length + 31);
    // The literal has 31 characters but 30 are appended, hence 3 + 1000 * 30 = 30003.
    s.cat("0123456789012345678901234567890", 30);
  }
  EXPECT_EQ(s.length, 30003);
  EXPECT_EQ(std::string(s.buffer, 3), "abc");
}

TEST(String, Split) {
  // An empty last piece is stored but not counted: "a,b," returns 2 and fills three slots. Text
  // beyond max pieces is dropped.
  struct Case {
    const char* s;
    int max;
    const char* sep;
    int expected;
    std::vector<std::string> pieces;
  } cases[] = {
      {"k=v=w", 2, "=", 2, {"k", "v"}},
      {"k=v=w", 5, "=", 3, {"k", "v", "w"}},
      {"a,b,", 5, ",", 2, {"a", "b", ""}},
      {",a", 5, ",", 2, {"", "a"}},
      {",,", 5, ",", 2, {"", "", ""}},
      {"", 5, ",", 0, {""}},
      {"a::b", 5, "::", 2, {"a", "b"}},
      {"abc", 3, "", 1, {"abc"}},
      {"abc", 0, "", 0, {}},
  };
  for (const Case& c : cases) {
    String pieces[6];
    EXPECT_EQ(split(String(c.s), pieces, c.max, c.sep), c.expected) << c.s;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_NE(pieces[i].buffer, nullptr) << c.s << " piece " << i;
      EXPECT_EQ(Text(pieces[i]), c.pieces[i]) << c.s << " piece " << i;
    }
    // The slot after the last expected piece must stay untouched; six slots leave room for this
    // check.
    EXPECT_EQ(pieces[c.pieces.size()].buffer, nullptr) << c.s;
  }
  String pieces[2];
  EXPECT_EQ(split(String(), pieces, 2, ""), 1);
  EXPECT_EQ(pieces[0].buffer, nullptr);
}

TEST(String, AppendDouble) {
  // Trailing zeros and a bare point are dropped, and a value that rounds to zero keeps its sign,
  // giving "-0".
  struct Case {
    double x;
    const char* expected;
  } cases[] = {
      {5.07, "v5.07"}, {100.0, "v100"}, {5.18, "v5.18"}, {5.0, "v5"},
      {0.5, "v0.5"},   {-2.25, "v-2.25"}, {1e-7, "v0"}, {-1e-7, "v-0"},
      {0.0, "v0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(String("v") + c.x), c.expected);
  EXPECT_EQ(Text(String() + 1.5), "1.5");

  // Large magnitudes print in full instead of overrunning a fixed buffer.
  String big = String("") + 1e200;
  // The double nearest to 1e200 lies just below it, so it has 200 digits, not 201.
  EXPECT_EQ(big.length, 200);
  EXPECT_EQ(Text(big).substr(0, 22), "9999999999999999697331");
  String max = String("") + -1.7976931348623157e308;
  EXPECT_EQ(max.length, 310);
  EXPECT_EQ(Text(max).substr(0, 6), "-17976");
}

TEST(String, ConcatenationAndStrdup) {
  EXPECT_EQ(Text(String("ab") + "cd"), "abcd");
  EXPECT_EQ(Text(String("ab") + static_cast<const char*>(nullptr)), "ab");
  EXPECT_EQ(Text(String("ab") + String("cd")), "abcd");
  EXPECT_EQ(Text(String() + String("cd")), "cd");
  // The copy comes from new[], so it is released with delete[], not free.
  char* d = oxel_strdup("dup");
  EXPECT_STREQ(d, "dup");
  delete[] d;
}

TEST(String, Base64) {
  EXPECT_EQ(Text(String("").Base64_Encode()), "");
  EXPECT_NE(String().Base64_Encode().buffer, nullptr);
  String e = String("hello").Base64_Encode();
  EXPECT_EQ(Text(e), "aGVsbG8=");
  // Integer division gives 5 / 3 * 4 + 5 = 9: eight encoded characters and the NUL, with no
  // rounding to 24.
  EXPECT_EQ(e.capacity, 5 / 3 * 4 + 5);
  String d = e.Base64_Decode();
  EXPECT_EQ(Text(d), "hello");
  EXPECT_EQ(d.capacity, 9);
  // A, A and B stand for 0, 0 and 1, which is 18 bits: two zero bytes, and two spare bits that are
  // dropped even though one is set.
  EXPECT_EQ(Text(String("AAB=").Base64_Decode()), std::string("\0\0", 2));
}

TEST(DecimalText, WritesEveryIntLikePrintf) {
  for (int value : {0, 7, -7, 10, -10, 999999999, 1000000000, INT_MAX, INT_MIN}) {
    // INT_MIN takes 11 characters. It also has no positive int counterpart, so its digits cannot
    // come from simply negating it.
    char out[12];
    char expected[16];
    int length = decimal_text(out, value);
    ASSERT_EQ(length, snprintf(expected, sizeof expected, "%d", value));
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), expected);
  }
}

}  // namespace
