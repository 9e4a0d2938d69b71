/*
 * Converts between bytes and base64 text by packing each group into a 24-bit number and slicing it
 * again, 6 bits per character and 8 per byte. Both directions handle whole groups in a loop and
 * the remainder separately, and return the count written without adding a NUL.
 */
#include "core/strings/base64.h"

namespace {

const char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

int zt_base64_encode(const char* data, char* out, int length) {
  // Unsigned bytes keep values from 0x80 up from sign-extending into the neighbouring bits.
  const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
  int o = 0;
  int i = 0;
  for (; i + 3 <= length; i += 3) {
    // "foo" is 0x666F6F, which splits into 25, 38, 61 and 47, giving "Zm9v".
    unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  int rest = length - i;
  if (rest == 1) {
    unsigned v = in[i] << 16;
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (rest == 2) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8);
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
  return o;
}

int zt_base64_decode(const char* text, char* out, int length) {
  // At most two '=' are padding; a further one stays and decodes as 0.
  if (length > 0 && text[length - 1] == '=') {
    --length;
    if (length > 0 && text[length - 1] == '=') --length;
  }
  if (length < 0) length = 0;
  int o = 0;
  int i = 0;
  for (; i + 4 <= length; i += 4) {
    unsigned v = (Value(text[i]) << 18) | (Value(text[i + 1]) << 12) |
                 (Value(text[i + 2]) << 6) | Value(text[i + 3]);
    out[o++] = static_cast<char>(v >> 16);
    out[o++] = static_cast<char>(v >> 8);
    out[o++] = static_cast<char>(v);
  }
  switch (length - i) {
    case 1:
      // A lone character has only 6 bits, which become the high bits of one byte: 'Z' is 25,
      // giving 100.
      out[o++] = static_cast<char>(Value(text[i]) << 2);
      break;
    case 2: {
      // Two characters carry 12 bits; the top 8 make the byte and the low 4 are dropped.
      unsigned v = (Value(text[i]) << 18) | (Value(text[i + 1]) << 12);
      out[o++] = static_cast<char>(v >> 16);
      break;
    }
    case 3: {
      unsigned v = (Value(text[i]) << 18) | (Value(text[i + 1]) << 12) |
                   (Value(text[i + 2]) << 6);
      out[o++] = static_cast<char>(v >> 16);
      out[o++] = static_cast<char>(v >> 8);
      break;
    }
  }
  return o;
}
