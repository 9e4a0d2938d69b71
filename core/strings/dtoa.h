#pragma once
// Correctly rounded decimal text of a double (Gay's algorithm with its own
// big integers), written positionally into a caller's buffer.
#include <cstdint>

extern "C" {

// Unsigned big integer of 2^k 32-bit words, least significant word first.
struct Bigint {
  Bigint* next;
  int k;
  int maxwds;
  int sign;
  int wds;
  uint32_t x[];
};

// Converts value to decimal text in buffer (NUL-terminated). Modes 0 and 1
// give the shortest digits that read back as value (1 with Steele and White's
// stopping rule), written positionally: sign, "0." and leading zeros, the
// point, zeros up to the point, never an exponent. Modes 2 to 9 give Gay's
// bare digit string (2/6: ndigits significant digits, 3/7: ndigits after the
// point, 4/5 and 8/9: the same but shorter when that reads back the same).
// Returns the length written, -1 when the text does not fit in
// buffer_length bytes. *sign is the sign bit; *decpt the index of the '.'
// in modes 0 and 1 when one was written, else the digits before the point;
// 9999 for infinities ("Infinity") and NaNs ("NaN").
int dtoa(char* buffer, int buffer_length, int mode, int ndigits, int* decpt, int* sign,
         double value);

// A zero Bigint of 2^k words.
Bigint* Balloc(int k);
// Releases b; null is ignored.
void Bfree(Bigint* b);
// b * m + a in place; returns b, or a larger copy when b had no room (b is freed).
Bigint* multadd(Bigint* b, int m, int a);
// The Bigint of a non-negative int.
Bigint* i2b(int i);
// A new Bigint a * b.
Bigint* mult(Bigint* a, Bigint* b);
// b * 5^k; b is consumed.
Bigint* pow5mult(Bigint* b, int k);
// b * 2^k; b is consumed.
Bigint* lshift(Bigint* b, int k);
// -1, 0 or 1 as a is below, equal to or above b.
int cmp(Bigint* a, Bigint* b);
// A new Bigint |a - b|, its sign 1 when a < b.
Bigint* diff(Bigint* a, Bigint* b);
// One quotient digit: returns b / S and leaves the remainder in b. Needs
// b < 10 * S; fastest when S's top word is below 2^28.
int quorem(Bigint* b, Bigint* S);
// Leading zero bits of x (32 for 0).
int hi0bits(uint32_t x);
// Shifts *y right past its trailing zero bits and returns their count (32 for 0).
int lo0bits(uint32_t* y);
// The odd integer b with d = b * 2^*e, *bits its bit length; d must be finite and non-zero.
Bigint* d2b(double d, int* e, int* bits);
// The integer of the nd decimal digits at s, whose first nine (or fewer) make
// y9 and after whose first nd0 digits a point of dplen bytes is skipped.
Bigint* s2b(const char* s, int nd0, int nd, uint32_t y9, int dplen);
// One unit in the last place of x.
double ulp(double x);
// The leading 53 bits of a as a double in [1, 2); *e is the bit length of a's top word.
double b2d(Bigint* a, int* e);
// a / b as a double.
double ratio(Bigint* a, Bigint* b);

}  // extern "C"
