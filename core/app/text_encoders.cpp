// URL-style attribute, HTML entity and JavaScript string encoders.
#include <cctype>
#include <cstring>

#include "core/app/oxel_application.h"
#include "core/strings/hashing.h"
#include "core/strings/link_buffer.h"

namespace {

char const kHex[] = "0123456789ABCDEF";

// -1 marks a character that is no hex digit, so callers test for it before doing arithmetic. Both
// letter cases are accepted.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fixed ASCII ranges, so the result does not depend on the locale and bytes from 0x80 up are never
// letters.
inline bool letter_or_digit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes copied unchanged by EncodeAttribute.
inline bool attribute_safe(unsigned char c) {
  // '+' is left out on purpose of the format: it is written as %2B, because a bare '+' stands for
  // a space and DecodeAttribute would turn it into one.
  return letter_or_digit(c) || c == '*' || c == '-' || c == '.' || c == '@' || c == '_';
}

// Bytes copied unchanged by EncodeJavaScriptString.
inline bool script_safe(unsigned char c) {
  return letter_or_digit(c) || c == ' ' || c == '$' || c == '+' || c == ',' || c == '-' || c == '.' || c == ':' ||
         c == '@' || c == '_';
}

// Only -1 means measuring up to the NUL. Any other length is taken as given, so the text may then
// contain NUL bytes.
int measure(char const* text, int length) { return length == -1 ? static_cast<int>(strlen(text)) : length; }

// Hands the buffer's bytes over, NUL-terminated, and deletes nothing else.
char* release_terminated(LinkBuffer& buffer, int* out_length, int* size) {
  int length = 0, capacity = 0;
  // The last argument asks for one spare byte, which the closing NUL on the next line needs.
  char* result = buffer.release(&length, &capacity, 1);
  result[length] = 0;
  if (out_length) *out_length = length;
  if (size) *size = capacity;
  return result;
}

// Runs of bytes that need no encoding go in with one copy each.
template <class Safe, class Encode>
void encode(LinkBuffer& out, char const* text, int length, Safe safe, Encode encode_byte) {
  // Everything before start has been written, and the bytes from start up to i are a pending run
  // that needs no encoding. For "a b" the space first flushes "a", then goes in as '+', and "b" is
  // left for the copy after the loop.
  int start = 0;
  for (int i = 0; i < length; i++) {
    if (safe(static_cast<unsigned char>(text[i]))) continue;
    if (i > start) out.cat(text + start, i - start);
    encode_byte(static_cast<unsigned char>(text[i]));
    start = i + 1;
  }
  if (length > start) out.cat(text + start, length - start);
}

void cat_unicode_escape(LinkBuffer& out, unsigned int unit) {
  char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15], kHex[unit & 15]};
  out.cat(escape, 6);
}

}  // namespace

char* OxelApplication::EncodeAttribute(char const* text, int length, int* out_length, int* size) {
  length = measure(text, length);
  LinkBuffer out(length + 512, 512);
  encode(out, text, length, attribute_safe, [&](unsigned char c) {
    if (c == ' ') {
      out.cat("+", 1);
    } else {
      out.cat("%", 1);
      out.cat_hex(c);
    }
  });
  return release_terminated(out, out_length, size);
}

char* OxelApplication::DecodeAttribute(char const* text, int length, int* out_length, int* size) {
  length = measure(text, length);
  // Each step writes one byte for one or three bytes read, so the result never outgrows the input
  // and needs one more byte for the NUL.
  char* result = new char[length + 1];
  int n = 0;
  for (int i = 0; i < length; i++) {
    char c = text[i];
    // Both digits must lie inside the text, and that is tested before they are read. "%26" gives 2
    // * 16 + 6 = 38, which is '&'; a cut-off "%2" or a bad "%g1" is copied as it stands.
    if (c == '%' && i + 2 < length && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      result[n++] = static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Skips the two digits; the loop itself steps over the '%'.
      i += 2;
    } else {
      result[n++] = c == '+' ? ' ' : c;
    }
  }
  result[n] = 0;
  if (out_length) *out_length = n;
  if (size) *size = length + 1;
  return result;
}

char* OxelApplication::EncodeEntities(char const* text, int length, int* out_length, int* size) {
  length = measure(text, length);
  LinkBuffer out(length + 512, 512);
  // These six characters must match the switch below. Its default branch writes &gt;, so a
  // character added here alone would come out as that.
  auto safe = [](unsigned char c) { return c != '"' && c != '&' && c != '(' && c != ')' && c != '<' && c != '>'; };
  encode(out, text, length, safe, [&](unsigned char c) {
    switch (c) {
      case '"': out.cat("&quot;", 6); break;
      case '&': out.cat("&amp;", 5); break;
      case '(': out.cat("&#40;", 5); break;
      case ')': out.cat("&#41;", 5); break;
      case '<': out.cat("&lt;", 4); break;
      default: out.cat("&gt;", 4); break;
    }
  });
  return release_terminated(out, out_length, size);
}

String OxelApplication::EncodeEntities(String const& text) {
  int length = 0, size = 0;
  // A String may have no buffer, and an empty text stands in for it.
  char* result = EncodeEntities(text.buffer ? text.buffer : "", text.length, &length, &size);
  return String(result, length, size);
}

char* OxelApplication::DecodeEntities(char const* text, int length, int* out_length, int* size) {
  length = measure(text, length);
  // A decoded entity shrinks to one byte and the rest is copied unchanged, so the input's length
  // plus the NUL is enough.
  char* result = new char[length + 1];
  int n = 0;
  int i = 0;
  while (i < length) {
    if (text[i] != '&') {
      result[n++] = text[i++];
      continue;
    }
    // The name ends at ';', at whitespace or at the end of the text. A second '&' does not end it,
    // so "&&lt;" is read as one unknown name and copied whole.
    int j = i + 1;
    while (j < length && text[j] != ';' && !isspace(static_cast<unsigned char>(text[j]))) j++;
    if (j < length && text[j] != ';') {
      // Whitespace before any ';': no entity, copied through the whitespace.
      memcpy(result + n, text + i, j + 1 - i);
      n += j + 1 - i;
      i = j + 1;
      continue;
    }
    char const* name = text + i + 1;
    // The length is compared before the bytes, which keeps the comparisons inside the name and
    // rejects longer names that merely begin alike.
    int name_length = j - i - 1;
    // 0 means not recognised, which works because none of the known entities decodes to a NUL.
    char decoded = 0;
    if (name_length == 3 && memcmpi(name, "amp", 3) == 0)
      decoded = '&';
    else if (name_length == 3 && memcmp(name, "#40", 3) == 0)
      decoded = '(';
    else if (name_length == 3 && memcmp(name, "#41", 3) == 0)
      decoded = ')';
    else if (name_length == 4 && memcmpi(name, "quot", 4) == 0)
      decoded = '"';
    else if (name_length == 2 && memcmpi(name, "lt", 2) == 0)
      decoded = '<';
    else if (name_length == 2 && memcmpi(name, "gt", 2) == 0)
      decoded = '>';
    // A known name is also decoded when the text ends without the ';', so "a&lt" becomes "a<".
    int end = j < length ? j + 1 : length;  // past the ';' when there is one
    if (decoded) {
      result[n++] = decoded;
    } else {
      memcpy(result + n, text + i, end - i);
      n += end - i;
    }
    i = end;
  }
  result[n] = 0;
  if (out_length) *out_length = n;
  if (size) *size = length + 1;
  return result;
}

char* OxelApplication::StripNULLs(char const* text, int length, int* out_length, int* size) {
  length = measure(text, length);
  char* result = new char[length + 1];
  int n = 0;
  for (int i = 0; i < length; i++)
    if (text[i]) result[n++] = text[i];
  result[n] = 0;
  if (out_length) *out_length = n;
  // The size is that of the allocation, not of the shortened result.
  if (size) *size = length + 1;
  return result;
}

// The buffer written to is returned. When the caller passed null it is a new one, which then
// belongs to the caller.
LinkBuffer* OxelApplication::EncodeJavaScriptString(char const* text, int length, LinkBuffer* buffer) {
  length = measure(text, length);
  if (!buffer) buffer = new LinkBuffer(length + 512, 512);
  LinkBuffer& out = *buffer;
  unsigned char const* bytes = reinterpret_cast<unsigned char const*>(text);
  int start = 0;
  int i = 0;
  while (i < length) {
    // Read as unsigned, since the lead-byte ranges below would not match negative char values.
    unsigned char c = bytes[i];
    if (script_safe(c)) {
      i++;
      continue;
    }
    // The pending run has to go in before the escape to keep the text in order.
    if (i > start) out.cat(text + start, i - start);
    int used = 1;
    switch (c) {
      case '\b': out.cat("\\b", 2); break;
      case '\t': out.cat("\\t", 2); break;
      case '\n': out.cat("\\n", 2); break;
      case '\f': out.cat("\\f", 2); break;
      case '\r': out.cat("\\r", 2); break;
      case '"': out.cat("\\\"", 2); break;
      case '/': out.cat("\\/", 2); break;
      case '\\': out.cat("\\\\", 2); break;
      default: {
        unsigned int code = 0;
        int extra = 0;
        if (utf8_) {
          // Bytes 80 to C1 and F8 to FF match no range and keep extra at 0, so they are escaped
          // singly.
          if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
          } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
          } else if (c >= 0xF0 && c <= 0xF7) {
            extra = 3;
            code = c & 0x07;
          }
          if (i + extra >= length) extra = 0;  // the sequence must lie inside the text
          // Each further byte adds its low six bits. E2 82 AC goes from 2 to 0x82 to 0x20AC.
          for (int k = 1; k <= extra; k++) code = (code << 6) | (bytes[i + k] & 0x3F);
          // Only real supplementary code points get a surrogate pair.
          if (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) extra = 0;
        }
        if (extra == 0) {
          // Writes the lead byte, not code, which may hold a rejected value by now.
          cat_unicode_escape(out, c);
        } else if (extra < 3) {
          cat_unicode_escape(out, code);
        } else {
          // Leaves at most 20 bits, ten for each half. 0x1F600 becomes 0xF600, which gives 0xD800
          // + 0x3D and 0xDC00 + 0x200, that is D83D DE00.
          code -= 0x10000;
          cat_unicode_escape(out, 0xD800 + (code >> 10));
          cat_unicode_escape(out, 0xDC00 + (code & 0x3FF));
        }
        used = 1 + extra;
      }
    }
    i += used;
    start = i;
  }
  if (length > start) out.cat(text + start, length - start);
  return buffer;
}

char* OxelApplication::EncodeJavaScriptString(char const* text, int length, int* out_length, int* size) {
  LinkBuffer* buffer = EncodeJavaScriptString(text, length, static_cast<LinkBuffer*>(nullptr));
  // Takes the bytes out first, so deleting the buffer afterwards leaves the result intact for the
  // caller, who frees it with delete[].
  char* result = release_terminated(*buffer, out_length, size);
  delete buffer;
  return result;
}
