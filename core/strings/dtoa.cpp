#include "core/strings/dtoa.h"

#include <cstdlib>
#include <cstring>

namespace {

using ULong = uint32_t;
using ULLong = uint64_t;

constexpr ULLong kFracMask = (ULLong{1} << 52) - 1;
constexpr int kExpAllOnes = 0x7ff;

ULLong bits_of(double d) {
  ULLong u;
  memcpy(&u, &d, sizeof u);
  return u;
}

double double_of(ULLong u) {
  double d;
  memcpy(&d, &u, sizeof d);
  return d;
}

const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kTenPmax = 22;
// Largest k for which an integer below 10^(k+1) converts exactly by
// floating division.
constexpr int kIntMax = 14;

// The hot loops take the 32-bit words two at a time (little-endian order
// makes a pair one 64-bit limb).
using U128 = unsigned __int128;

ULLong load2(const ULong* p) {
  ULLong v;
  memcpy(&v, p, sizeof v);
  return v;
}

void store2(ULong* p, ULLong v) { memcpy(p, &v, sizeof v); }

// b -= q * S over S's words, borrowing on into b's higher words; returns
// the borrow left over (0 when q * S <= b).
ULLong submul(Bigint* b, const Bigint* S, ULLong q) {
  ULong* bx = b->x;
  const ULong* sx = S->x;
  int n = S->wds;
  ULLong carry = 0, borrow = 0;
  int i = 0;
  for (; i + 1 < n; i += 2) {
    U128 p = static_cast<U128>(load2(sx + i)) * q + carry;
    carry = static_cast<ULLong>(p >> 64);
    ULLong lo = static_cast<ULLong>(p);
    ULLong v = load2(bx + i);
    ULLong y = v - lo - borrow;
    borrow = (v < lo) | ((v - lo) < borrow);
    store2(bx + i, y);
  }
  for (; i < n; i++) {
    ULLong p = sx[i] * q + carry;
    carry = p >> 32;
    ULLong y = ULLong{bx[i]} - (p & 0xffffffffu) - borrow;
    bx[i] = static_cast<ULong>(y);
    borrow = (y >> 32) & 1;
  }
  borrow += carry;
  for (; borrow && i < b->wds; i++) {
    ULLong y = ULLong{bx[i]} - (borrow & 0xffffffffu);
    bx[i] = static_cast<ULong>(y);
    borrow = (borrow >> 32) + ((y >> 32) & 1);
  }
  return borrow;
}

void Bcopy(Bigint* to, const Bigint* from) {
  to->sign = from->sign;
  to->wds = from->wds;
  memcpy(to->x, from->x, sizeof(ULong) * from->wds);
}

void trim(Bigint* b) {
  const ULong* x = b->x;
  int n = b->wds;
  while (n > 1 && x[n - 1] == 0) n--;
  b->wds = n;
}

bool is_zero(const Bigint* b) { return b->wds == 0 || (b->wds == 1 && b->x[0] == 0); }

int k_for_words(int words) {
  int k = 0;
  while ((1 << k) < words) k++;
  return k;
}

// c = a * b, c distinct from both and large enough.
void mult_into(Bigint* c, const Bigint* a, const Bigint* b) {
  if (a->wds < b->wds) {
    const Bigint* t = a;
    a = b;
    b = t;
  }
  int wa = a->wds, wb = b->wds, wc = wa + wb;
  const ULong* ax = a->x;
  const ULong* bx = b->x;
  ULong* cx = c->x;
  memset(cx, 0, sizeof(ULong) * wc);
  for (int j = 0; j < wb; j++) {
    ULLong y = bx[j];
    if (y == 0) continue;
    ULLong carry = 0;
    ULong* cj = cx + j;
    int i = 0;
    for (; i + 1 < wa; i += 2) {
      U128 z = static_cast<U128>(load2(ax + i)) * y + load2(cj + i) + carry;
      store2(cj + i, static_cast<ULLong>(z));
      carry = static_cast<ULLong>(z >> 64);
    }
    if (i < wa) {
      U128 z = static_cast<U128>(ax[i]) * y + cj[i] + carry;
      cj[i] = static_cast<ULong>(z);
      carry = static_cast<ULLong>(z >> 32);
      i++;
    }
    // The carry is below 2^32 on both paths.
    cj[i] = static_cast<ULong>(carry);
  }
  c->sign = 0;
  c->wds = wc;
  trim(c);
}

// Compares a + b with c from the top word down, without building the sum:
// the words below the current one add between -1 and +2 units of it, so a
// difference outside {-1, 0} decides.
int cmp_sum(const Bigint* a, const Bigint* b, const Bigint* c) {
  int n = a->wds > b->wds ? a->wds : b->wds;
  if (c->wds > n) n = c->wds;
  const ULong* ax = a->x;
  const ULong* bx = b->x;
  const ULong* cx = c->x;
  int64_t d = 0;
  for (int i = n - 1; i >= 0; i--) {
    int64_t ai = i < a->wds ? ax[i] : 0;
    int64_t bi = i < b->wds ? bx[i] : 0;
    int64_t ci = i < c->wds ? cx[i] : 0;
    d = d * 4294967296LL + ai + bi - ci;
    if (d >= 1) return 1;
    if (d <= -2) return -1;
  }
  return d == 0 ? 0 : -1;
}

// The digit string under construction, in the caller's buffer.
struct DigitBuffer {
  char* buf;
  int size;
  int n = 0;

  // Appends c when it leaves room for the NUL.
  bool put(char c) {
    if (n + 1 >= size) return false;
    buf[n++] = c;
    return true;
  }
  // Adds one unit in the last digit; 999 becomes 1 and the exponent grows.
  void round_up(int* k) {
    while (n > 0 && buf[n - 1] == '9') n--;
    if (n == 0) {
      buf[n++] = '1';
      ++*k;
    } else {
      buf[n - 1]++;
    }
  }
  void trim_zeros() {
    while (n > 1 && buf[n - 1] == '0') n--;
  }
};

// b / S and b %= S, for a quotient below 2^32 and S's top word at least
// 2^27: the estimate from the top 96 bits of b and 64 of S is short by at
// most one.
ULong quotient(Bigint* b, Bigint* S) {
  int n = S->wds;
  auto word = [](const Bigint* x, int i) -> ULLong {
    return i >= 0 && i < x->wds ? x->x[i] : 0;
  };
  U128 top = (static_cast<U128>(word(b, n)) << 64) | (word(b, n - 1) << 32) | word(b, n - 2);
  ULLong s2 = (word(S, n - 1) << 32) | word(S, n - 2);
  ULLong q = static_cast<ULLong>(top / (static_cast<U128>(s2) + 1));
  if (q) {
    submul(b, S, q);
    trim(b);
  }
  while (cmp(b, S) >= 0) {
    submul(b, S, 1);
    trim(b);
    q++;
  }
  return static_cast<ULong>(q);
}

// b += S * t; grows b when it has no room.
Bigint* addmul(Bigint* b, const Bigint* S, ULong t) {
  int n = S->wds;
  if (b->maxwds < n + 1) {
    Bigint* b1 = Balloc(k_for_words(n + 1));
    Bcopy(b1, b);
    Bfree(b);
    b = b1;
  }
  ULong* bx = b->x;
  const ULong* sx = S->x;
  for (int i = b->wds; i < n + 1; i++) bx[i] = 0;
  if (b->wds < n + 1) b->wds = n + 1;
  ULLong carry = 0;
  int i = 0;
  for (; i < n; i++) {
    ULLong y = ULLong{sx[i]} * t + bx[i] + carry;
    bx[i] = static_cast<ULong>(y);
    carry = y >> 32;
  }
  for (; carry && i < b->wds; i++) {
    ULLong y = ULLong{bx[i]} + carry;
    bx[i] = static_cast<ULong>(y);
    carry = y >> 32;
  }
  trim(b);
  return b;
}

// b /= d for a d that divides b.
void divide_exact(Bigint* b, ULong d) {
  ULong* x = b->x;
  ULLong rest = 0;
  for (int i = b->wds - 1; i >= 0; i--) {
    ULLong current = (rest << 32) | x[i];
    x[i] = static_cast<ULong>(current / d);
    rest = current % d;
  }
  trim(b);
}

// The big integers of one conversion, released together.
struct Work {
  Bigint* b = nullptr;
  Bigint* S = nullptr;
  Bigint* mlo = nullptr;
  Bigint* mhi = nullptr;
  // Powers of ten owed to mlo and mhi: scaling them is put off while they
  // are too small to decide anything.
  int pending = 0;

  ~Work() {
    if (mhi != mlo) Bfree(mhi);
    Bfree(mlo);
    Bfree(b);
    Bfree(S);
  }

  void times10() {
    b = multadd(b, 10, 0);
    pending++;
  }
  void scale_margins() {
    while (pending > 0) {
      int p = pending > 9 ? 9 : pending;
      pending -= p;
      int factor = static_cast<int>(tens[p]);
      if (mlo == mhi) {
        mlo = mhi = multadd(mlo, factor, 0);
      } else {
        mlo = multadd(mlo, factor, 0);
        mhi = multadd(mhi, factor, 0);
      }
    }
  }
  // True when b > mlo * 10^pending and b + mhi * 10^pending < S for sure:
  // mhi * 10^pending is below 2^bound, b is at least 2^bound, and S - b
  // is at least 2^(32 * (S->wds - 1)).
  bool margins_negligible() const {
    if (pending == 0) return false;
    int n = S->wds;
    int bound = 32 * mhi->wds - hi0bits(mhi->x[mhi->wds - 1]) + (pending * 3322 + 999) / 1000;
    int bbits = 32 * b->wds - hi0bits(b->x[b->wds - 1]);
    if (bbits <= bound || bound > 32 * (n - 1)) return false;
    ULong btop = b->wds == n ? b->x[n - 1] : 0;
    return btop + 2 <= S->x[n - 1];
  }

  // Takes up to nine digits at once: no stop is possible at a digit i
  // while the margins, even owed 10^(pending + 8), stay below S / 10^(9 - i)
  // and the digits after i are neither all zeros nor all nines, since the
  // remainder after digit i is (t * S + r) / 10^(9 - i) with t those digits
  // and r the remainder after the ninth. So the digits before a final run of
  // zeros or nines are safe; the run is taken back. The last digit taken
  // (still to be tested) is left in *dig and the others in out. Returns the
  // number of digits taken, 0 with nothing changed.
  int digits_at_once(DigitBuffer& out, char* dig) {
    int bound = 32 * mhi->wds - hi0bits(mhi->x[mhi->wds - 1]) + ((pending + 8) * 3322 + 999) / 1000;
    int sbits = 32 * S->wds - hi0bits(S->x[S->wds - 1]);
    if (bound >= sbits || out.n + 9 >= out.size) return 0;
    b = multadd(b, 100000000, 0);
    ULong q = quotient(b, S);
    char digits[9];
    for (int i = 8; i >= 0; i--) {
      digits[i] = static_cast<char>('0' + q % 10);
      q /= 10;
    }
    int run = 0;
    if (digits[8] == '0' || digits[8] == '9') {
      while (run < 9 && digits[8 - run] == digits[8]) run++;
    }
    int taken = 9 - run;
    if (run > 0) {
      // Back to the remainder after the last digit taken (before the first
      // digit when none is).
      int undo = taken > 0 ? run : 8;
      ULong t = 0;
      for (int i = 9 - run; i < 9; i++) t = t * 10 + (digits[i] - '0');
      b = addmul(b, S, t);
      divide_exact(b, static_cast<ULong>(tens[undo]));
      if (taken == 0) return 0;
    }
    memcpy(out.buf + out.n, digits, taken);
    out.n += taken - 1;
    *dig = digits[taken - 1];
    pending += taken - 1;
    return taken;
  }
};

// Sets b to m * 5^e, by factors of 5^13 (the largest power below 2^31).
Bigint* pow5_times(Bigint* b, ULLong m, int e) {
  static const int small[13] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125,
                                9765625, 48828125, 244140625};
  b->sign = 0;
  b->x[0] = static_cast<ULong>(m);
  b->wds = 1;
  if (m >> 32) b->x[b->wds++] = static_cast<ULong>(m >> 32);
  for (; e >= 13; e -= 13) b = multadd(b, 1220703125, 0);
  if (e > 0) b = multadd(b, small[e], 0);
  return b;
}

// b * m in place for a 64-bit m; grows b when it has no room.
Bigint* mult64(Bigint* b, ULLong m) {
  if (b->wds + 2 > b->maxwds) {
    Bigint* b1 = Balloc(k_for_words(b->wds + 2));
    Bcopy(b1, b);
    Bfree(b);
    b = b1;
  }
  ULong* x = b->x;
  int n = b->wds;
  ULLong carry = 0;
  int i = 0;
  for (; i + 1 < n; i += 2) {
    U128 y = static_cast<U128>(load2(x + i)) * m + carry;
    store2(x + i, static_cast<ULLong>(y));
    carry = static_cast<ULLong>(y >> 64);
  }
  if (i < n) {
    U128 y = static_cast<U128>(x[i]) * m + carry;
    x[i++] = static_cast<ULong>(y);
    carry = static_cast<ULLong>(y >> 32);  // below 2^64: (2^32 - 1) * m + carry >> 32
  }
  x[i] = static_cast<ULong>(carry);
  x[i + 1] = static_cast<ULong>(carry >> 32);
  b->wds = i + 2;
  trim(b);
  return b;
}

// Generates the digits of the positive finite d into out and sets *kp to the
// decimal exponent of the first digit. False when the digits do not fit.
bool generate_digits(double d, int mode, int ndigits, DigitBuffer& out, int* kp) {
  // d = bm * 2^be with bm odd and bbits long; the ulp of d is 2^ue.
  ULLong u = bits_of(d);
  int bexp = static_cast<int>(u >> 52);
  ULLong frac = u & kFracMask;
  ULLong mant = bexp ? frac | (ULLong{1} << 52) : frac;
  int ue = (bexp ? bexp : 1) - 1075;
  int tz = __builtin_ctzll(mant);
  ULLong bm = mant >> tz;
  int be = ue + tz;
  int bbits = 64 - __builtin_clzll(bm);

  // Estimate k = floor(log10(d)) from log2(d), by a tangent to log10 at 1.5:
  // exact or one too big, put right below.
  int i = bbits + be - 1;
  double d2 = double_of((ULLong{1023} << 52) | ((bm << (53 - bbits)) & kFracMask));
  double ds = (d2 - 1.5) * 0.289529654602168 + 0.1760912590558 + i * 0.301029995663981;
  int k = static_cast<int>(ds);
  if (ds < 0. && ds != k) k--;
  if (k >= 0 && k <= kTenPmax && d < tens[k]) k--;

  bool leftright = mode == 0 || mode == 1 || mode == 4 || mode == 5;

  // A small integer converts exactly by floating division.
  if (mode <= 1 && be >= 0 && k <= kIntMax) {
    double dv = d;
    double dt = tens[k];
    for (;;) {
      int digit = static_cast<int>(dv / dt);
      dv -= digit * dt;
      if (!out.put(static_cast<char>('0' + digit))) return false;
      if (dv == 0) break;
      dv *= 10;
    }
    *kp = k;
    return true;
  }

  // Scale so that d / 10^k = b / S and the half-gaps to the neighbouring
  // doubles are mhi / S (above) and mlo / S (below), all integers. Just above
  // a power of two the gap below is half the gap above.
  bool spec_case = leftright && frac == 0 && bexp >= 2;
  int lg = spec_case ? 2 : 1;
  int b2 = be - ue + lg, m2 = 0, s2 = lg - ue;
  if (s2 < 0) {
    b2 -= s2;
    m2 -= s2;
    s2 = 0;
  }
  int b5 = 0, s5 = 0;
  if (k >= 0) {
    s5 = k;
    s2 += k;
  } else {
    b5 = -k;
    b2 -= k;
    m2 -= k;
  }
  int common = s2 < b2 ? s2 : b2;
  if (leftright && m2 < common) common = m2;
  b2 -= common;
  m2 -= common;
  s2 -= common;

  // Every number of the loop stays below 10 * S: one size fits all, and
  // the powers are built in place.
  Work w;
  int words = (s5 * 2322 / 1000 + s2 + 64) / 32 + 2;
  w.S = pow5_times(Balloc(k_for_words(words)), 1, s5);
  // Put S's top bit at bit 27 of its top word: then 10 * S has as many words
  // as S, and quorem's estimate is off by at most one.
  int sbits = s2 + 32 * w.S->wds - hi0bits(w.S->x[w.S->wds - 1]);
  int extra = ((28 - sbits % 32) % 32 + 32) % 32;
  b2 += extra;
  m2 += extra;
  s2 += extra;
  w.S = lshift(w.S, s2);
  w.b = pow5_times(Balloc(w.S->k), 1, b5);
  if (leftright) {
    w.mlo = Balloc(w.S->k);
    Bcopy(w.mlo, w.b);
  }
  w.b = lshift(mult64(w.b, bm), b2);
  if (leftright) {
    w.mlo = w.mhi = lshift(w.mlo, m2);
    if (spec_case) {
      w.mhi = Balloc(w.mlo->k);
      Bcopy(w.mhi, w.mlo);
      w.mhi = lshift(w.mhi, 1);
    }
  }

  if (cmp(w.b, w.S) < 0) {
    k--;
    if (leftright) {
      w.times10();
    } else {
      w.b = multadd(w.b, 10, 0);
    }
  }

  int ilim = -1;
  if (mode == 2 || mode == 4) {
    ilim = ndigits <= 0 ? 1 : ndigits;
  } else if (mode == 3 || mode == 5) {
    ilim = ndigits + k + 1;
    if (ilim <= 0) {
      // Rounding falls at or above the first digit: either no digits or a 1.
      w.S = multadd(w.S, 5, 0);
      if (ilim < 0 || cmp(w.b, w.S) <= 0) {
        *kp = -1 - ndigits;
        return true;
      }
      if (!out.put('1')) return false;
      *kp = k + 1;
      return true;
    }
  }

  char dig = '0';
  if (leftright) {
    // Mode 0 accepts a string lying exactly on the boundary of the rounding
    // interval when the mantissa is even (reading back rounds half to even);
    // the others never do.
    bool even_ok = mode != 1 && (u & 1) == 0;
    int single = 0;  // digits to take one by one after a failed try
    for (int n = 1;; n++) {
      int c = 0;
      if (single > 0) {
        single--;
      } else if (ilim < 0 || n + 8 <= ilim) {
        c = w.digits_at_once(out, &dig);
        if (c == 0) single = 8;
      }
      if (c > 0) {
        n += c - 1;
      } else {
        dig = static_cast<char>('0' + quorem(w.b, w.S));
      }
      if (w.margins_negligible()) {
        if (!out.put(dig)) return false;
        if (n == ilim) break;
        w.times10();
        continue;
      }
      w.scale_margins();
      int j = cmp(w.b, w.mlo);
      int j1 = cmp_sum(w.b, w.mhi, w.S);
      if (j1 == 0 && even_ok) {
        if (dig == '9') goto round_9_up;
        if (j > 0) dig++;
        if (!out.put(dig)) return false;
        *kp = k;
        return true;
      }
      if (j < 0 || (j == 0 && even_ok)) {
        if (!is_zero(w.b) && j1 > 0) {
          // Both dig and dig + 1 read back: take the nearer, the even one on a tie.
          w.b = lshift(w.b, 1);
          int r = cmp(w.b, w.S);
          if (r > 0 || (r == 0 && (dig & 1))) {
            if (dig == '9') goto round_9_up;
            dig++;
          }
        }
        if (!out.put(dig)) return false;
        *kp = k;
        return true;
      }
      if (j1 > 0) {
        if (dig == '9') goto round_9_up;
        if (!out.put(static_cast<char>(dig + 1))) return false;
        *kp = k;
        return true;
      }
      if (!out.put(dig)) return false;
      if (n == ilim) break;
      w.times10();
    }
  } else {
    for (int n = 1;; n++) {
      dig = static_cast<char>('0' + quorem(w.b, w.S));
      if (!out.put(dig)) return false;
      if (is_zero(w.b)) {
        *kp = k;
        return true;
      }
      if (n >= ilim) break;
      w.b = multadd(w.b, 10, 0);
    }
  }

  {
    // Round off the last digit, half to even.
    w.b = lshift(w.b, 1);
    int j = cmp(w.b, w.S);
    if (j > 0 || (j == 0 && (dig & 1))) {
      out.round_up(&k);
    } else {
      out.trim_zeros();
    }
    *kp = k;
    return true;
  }

round_9_up:
  if (!out.put('9')) return false;
  out.round_up(&k);
  *kp = k;
  return true;
}

// Lays the digits buf[0..n), first digit at 10^k, out as a positional
// number in place. Returns the length, or -1 when it does not fit.
int format_positional(char* buf, int size, int n, int k, int neg, int* decpt) {
  int len;
  if (k < 0) {
    int zeros = -k - 1;
    len = neg + 2 + zeros + n;
    if (len + 1 > size) return -1;
    memmove(buf + neg + 2 + zeros, buf, n);
    buf[neg] = '0';
    buf[neg + 1] = '.';
    memset(buf + neg + 2, '0', zeros);
    *decpt = neg + 1;
  } else if (n > k + 1) {
    len = neg + n + 1;
    if (len + 1 > size) return -1;
    memmove(buf + neg + k + 2, buf + k + 1, n - k - 1);
    memmove(buf + neg, buf, k + 1);
    buf[neg + k + 1] = '.';
    *decpt = neg + k + 1;
  } else {
    len = neg + k + 1;
    if (len + 1 > size) return -1;
    memmove(buf + neg, buf, n);
    memset(buf + neg + n, '0', k + 1 - n);
    *decpt = k + 1;
  }
  if (neg) buf[0] = '-';
  buf[len] = '\0';
  return len;
}

}  // namespace

extern "C" {

Bigint* Balloc(int k) {
  int words = 1 << k;
  Bigint* b = static_cast<Bigint*>(malloc(sizeof(Bigint) + sizeof(ULong) * words));
  b->next = nullptr;
  b->k = k;
  b->maxwds = words;
  b->sign = 0;
  b->wds = 0;
  return b;
}

void Bfree(Bigint* b) { free(b); }

Bigint* multadd(Bigint* b, int m, int a) {
  ULLong carry = static_cast<ULong>(a);
  ULLong factor = static_cast<ULong>(m);
  ULong* x = b->x;
  int n = b->wds;
  int i = 0;
  for (; i + 1 < n; i += 2) {
    U128 y = static_cast<U128>(load2(x + i)) * factor + carry;
    store2(x + i, static_cast<ULLong>(y));
    carry = static_cast<ULLong>(y >> 64);
  }
  if (i < n) {
    ULLong y = x[i] * factor + carry;
    x[i] = static_cast<ULong>(y);
    carry = y >> 32;
  }
  if (carry) {
    if (n >= b->maxwds) {
      Bigint* b1 = Balloc(b->k + 1);
      Bcopy(b1, b);
      Bfree(b);
      b = b1;
    }
    b->x[b->wds++] = static_cast<ULong>(carry);
  }
  return b;
}

Bigint* i2b(int i) {
  Bigint* b = Balloc(1);
  b->x[0] = static_cast<ULong>(i);
  b->wds = 1;
  return b;
}

Bigint* mult(Bigint* a, Bigint* b) {
  if (a->wds < b->wds) {
    Bigint* t = a;
    a = b;
    b = t;
  }
  int wc = a->wds + b->wds;
  Bigint* c = Balloc(wc > a->maxwds ? a->k + 1 : a->k);
  mult_into(c, a, b);
  return c;
}

Bigint* pow5mult(Bigint* b, int k) {
  static const int p05[3] = {5, 25, 125};
  if (int i = k & 3) b = multadd(b, p05[i - 1], 0);
  if (!(k >>= 2)) return b;
  // Products and squares alternate between two buffers each, sized once
  // for 5^(4k) (at most 0.291 * k words).
  int words = b->wds + (k * 75 >> 8) + 2;
  Bigint* spare_b = Balloc(k_for_words(words));
  Bigint* p5 = Balloc(spare_b->k);
  p5->x[0] = 625;
  p5->wds = 1;
  Bigint* spare_p5 = Balloc(spare_b->k);
  for (;;) {
    if (k & 1) {
      if (spare_b->maxwds < b->wds + p5->wds) {
        Bfree(spare_b);
        spare_b = Balloc(k_for_words(b->wds + p5->wds));
      }
      mult_into(spare_b, b, p5);
      Bigint* t = b;
      b = spare_b;
      spare_b = t;
    }
    if (!(k >>= 1)) break;
    mult_into(spare_p5, p5, p5);
    Bigint* t = p5;
    p5 = spare_p5;
    spare_p5 = t;
  }
  Bfree(spare_b);
  Bfree(p5);
  Bfree(spare_p5);
  return b;
}

Bigint* lshift(Bigint* b, int k) {
  if (k <= 0) return b;
  int n = k >> 5;
  int bits = k & 31;
  int wds = b->wds;
  int n1 = n + wds + 1;
  Bigint* b1 = b;
  if (n1 > b->maxwds) {
    int k1 = b->k;
    while (n1 > (1 << k1)) k1++;
    b1 = Balloc(k1);
    b1->sign = b->sign;
  }
  // From the top down, so that shifting in place is safe.
  const ULong* from = b->x;
  ULong* to = b1->x + n;
  if (bits) {
    to[wds] = from[wds - 1] >> (32 - bits);
    for (int i = wds - 1; i > 0; i--) to[i] = (from[i] << bits) | (from[i - 1] >> (32 - bits));
    to[0] = from[0] << bits;
  } else {
    to[wds] = 0;
    for (int i = wds - 1; i >= 0; i--) to[i] = from[i];
  }
  memset(b1->x, 0, sizeof(ULong) * n);
  b1->wds = n1;
  trim(b1);
  if (b1 != b) Bfree(b);
  return b1;
}

int cmp(Bigint* a, Bigint* b) {
  if (a->wds != b->wds) return a->wds < b->wds ? -1 : 1;
  const ULong* ax = a->x;
  const ULong* bx = b->x;
  for (int i = a->wds; i-- > 0;) {
    if (ax[i] != bx[i]) return ax[i] < bx[i] ? -1 : 1;
  }
  return 0;
}

Bigint* diff(Bigint* a, Bigint* b) {
  int i = cmp(a, b);
  if (i == 0) {
    Bigint* c = Balloc(0);
    c->wds = 1;
    c->x[0] = 0;
    return c;
  }
  int sign = 0;
  if (i < 0) {
    Bigint* t = a;
    a = b;
    b = t;
    sign = 1;
  }
  Bigint* c = Balloc(a->k);
  c->sign = sign;
  ULLong borrow = 0;
  int j = 0;
  for (; j < b->wds; j++) {
    ULLong y = ULLong{a->x[j]} - b->x[j] - borrow;
    c->x[j] = static_cast<ULong>(y);
    borrow = (y >> 32) & 1;
  }
  for (; j < a->wds; j++) {
    ULLong y = ULLong{a->x[j]} - borrow;
    c->x[j] = static_cast<ULong>(y);
    borrow = (y >> 32) & 1;
  }
  c->wds = a->wds;
  trim(c);
  return c;
}

int quorem(Bigint* b, Bigint* S) {
  int n = S->wds;
  if (b->wds < n) return 0;
  ULong q = 0;
  if (b->wds == n) q = static_cast<ULong>(b->x[n - 1] / (ULLong{S->x[n - 1]} + 1));
  if (q) {
    submul(b, S, q);  // q is at most the true quotient: nothing is left to borrow
    trim(b);
  }
  while (cmp(b, S) >= 0) {
    submul(b, S, 1);
    trim(b);
    q++;
  }
  return static_cast<int>(q);
}

int hi0bits(uint32_t x) { return x ? __builtin_clz(x) : 32; }

int lo0bits(uint32_t* y) {
  if (*y == 0) return 32;
  int k = __builtin_ctz(*y);
  *y >>= k;
  return k;
}

Bigint* d2b(double d, int* e, int* bits) {
  ULLong u = bits_of(d);
  int bexp = static_cast<int>((u >> 52) & kExpAllOnes);
  ULLong m = u & kFracMask;
  int de;
  if (bexp) {
    m |= ULLong{1} << 52;
    de = bexp - 1075;
  } else {
    de = -1074;
  }
  int z = __builtin_ctzll(m);
  m >>= z;
  Bigint* b = Balloc(1);
  b->x[0] = static_cast<ULong>(m);
  b->x[1] = static_cast<ULong>(m >> 32);
  b->wds = b->x[1] ? 2 : 1;
  *e = de + z;
  *bits = 64 - __builtin_clzll(m);
  return b;
}

Bigint* s2b(const char* s, int nd0, int nd, uint32_t y9, int dplen) {
  int words = (nd + 8) / 9;
  Bigint* b = Balloc(k_for_words(words < 1 ? 1 : words));
  b->x[0] = y9;
  b->wds = 1;
  for (int i = 9; i < nd; i++) {
    const char* p = i < nd0 ? s + i : s + i + dplen;
    b = multadd(b, 10, *p - '0');
  }
  return b;
}

double ulp(double x) {
  int bexp = static_cast<int>((bits_of(x) >> 52) & kExpAllOnes);
  if (bexp == 0) bexp = 1;
  if (bexp > 52) return double_of(static_cast<ULLong>(bexp - 52) << 52);
  return double_of(ULLong{1} << (bexp - 1));
}

double b2d(Bigint* a, int* e) {
  // Gather the top 64 bits, the leading one at bit 63.
  int n = a->wds;
  ULong top = a->x[n - 1];
  *e = 32 - hi0bits(top);
  ULLong hi = ULLong{top} << 32;
  if (n > 1) hi |= a->x[n - 2];
  int shift = hi0bits(top);
  hi <<= shift;
  if (shift && n > 2) hi |= a->x[n - 3] >> (32 - shift);
  ULLong m = hi >> 11;  // 53 bits, truncated
  return double_of((ULLong{1023} << 52) | (m & kFracMask));
}

double ratio(Bigint* a, Bigint* b) {
  int ka, kb;
  double da = b2d(a, &ka);
  double db = b2d(b, &kb);
  int k = ka - kb + 32 * (a->wds - b->wds);
  // Move the power of two into one operand's exponent field.
  if (k > 0) {
    da = double_of(bits_of(da) + (static_cast<ULLong>(k) << 52));
  } else if (k < 0) {
    db = double_of(bits_of(db) + (static_cast<ULLong>(-k) << 52));
  }
  return da / db;
}

int dtoa(char* buffer, int buffer_length, int mode, int ndigits, int* decpt, int* sign,
         double value) {
  *decpt = -1;
  ULLong u = bits_of(value);
  *sign = static_cast<int>(u >> 63);
  u &= ~(ULLong{1} << 63);

  if ((u >> 52) == kExpAllOnes) {
    *decpt = 9999;
    const char* text = (u & kFracMask) ? "NaN" : "Infinity";
    int len = static_cast<int>(strlen(text));
    if (buffer_length > len) {
      memcpy(buffer, text, len + 1);
      return len;
    }
    if (buffer_length > 0) buffer[0] = '\0';
    return 0;
  }
  if (u == 0) {
    *decpt = 1;
    if (buffer_length < 2) return -1;
    buffer[0] = '0';
    buffer[1] = '\0';
    return 1;
  }
  if (buffer_length < 1) return -1;
  if (mode < 0 || mode > 9) mode = 0;
  if (mode > 5) mode -= 4;
  // A double has fewer than 1100 significant places on either side of the
  // point: beyond that every ndigits gives the same digits, and the
  // arithmetic on it stays far from overflow.
  if (ndigits > 1000000) ndigits = 1000000;
  if (ndigits < -1000000) ndigits = -1000000;

  DigitBuffer out{buffer, buffer_length};
  int k = 0;
  if (!generate_digits(double_of(u), mode, ndigits, out, &k)) return -1;
  if (mode <= 1) return format_positional(buffer, buffer_length, out.n, k, *sign, decpt);
  buffer[out.n] = '\0';
  *decpt = k + 1;
  return out.n;
}

}  // extern "C"
