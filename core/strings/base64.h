#pragma once
// Base64 with the standard alphabet and '=' padding; the decoder is lenient.

// Writes the base64 text of the length bytes of data to out (no line breaks,
// no NUL) and returns its length. out holds at least 4 * ceil(length / 3).
int zt_base64_encode(const char* data, char* out, int length);

// Decodes the length characters of text into out and returns the number of
// bytes written; characters outside the alphabet count as 0. out holds at
// least 3 * ceil(length / 4) bytes.
int zt_base64_decode(const char* text, char* out, int length);
