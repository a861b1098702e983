/*
 * Doubles a 16-bit image in width and height, turning each source pixel into a 2 x 2 block chosen
 * by comparing the 4 x 4 pixels around it. A frame function walks the rows, Line splits each row
 * into groups of four pixels, and the vector or scalar code draws a group by the same rules.
 * Groups whose surroundings match the change log are skipped, so dst must keep its contents
 * between frames. Init_2xSaI sets the channel masks both paths blend with, and its format has to
 * match the pixels. The source must be readable beyond its edges, one row above and two below.
 */
#include "frontend/2xsai.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define MRV_SAI_VECTOR 1
#else
#define MRV_SAI_VECTOR 0
#endif

// 32 selects 32-bit output; with other values the 16-bit pixels are stored as they are. It also
// sets how far dst moves per group, so it must stay constant during a line.
int32 mirvak_is_32 = 16;
// While set, Line draws each group and neither reads nor writes the change log. The log holds
// source pixels only, so a new filter, pixel format or output depth does not by itself cause a
// redraw.
bool mirvak_clear_change_log = false;

namespace {

// Drops the lowest bit of each channel, so that halving a pixel cannot push a bit into the channel
// below. The four masks describe one pixel format and must change together.
uint16 colorMask = 0xF7DE;
uint16 lowPixelMask = 0x0821;
// Drops the two lowest bits of each channel before a division by four; qlowpixelMask keeps exactly
// those two.
uint16 qcolorMask = 0xE79C;
uint16 qlowpixelMask = 0x1863;

bool use_vector = MRV_SAI_VECTOR != 0;

enum Filter { kSaI, kSuper, kEagle };

// ---------------------------------------------------------------------------------------------
// Scalar path: the rules as written, one source pixel at a time.
// ---------------------------------------------------------------------------------------------

inline uint16 Interp(uint16 x, uint16 y) {
  // Averages each channel, rounding down, without unpacking. The halves lose the low bits, which
  // add up to one only when both are set: blue 31 and 1 give 15 + 0 + 1 = 16.
  return uint16(((x & colorMask) >> 1) + ((y & colorMask) >> 1) + (x & y & lowPixelMask));
}

// Mean of four pixels per channel, rounded down. Repeating an argument weights it, so (A, A, A, B)
// is three parts A to one part B.
inline uint16 QInterp(uint16 w, uint16 x, uint16 y, uint16 z) {
  uint32 hi = ((w & qcolorMask) >> 2) + ((x & qcolorMask) >> 2) + ((y & qcolorMask) >> 2) +
              ((z & qcolorMask) >> 2);
  // The two-bit remainders add up to at most 12 per channel, which fits in four bits and does not
  // reach the next channel. Blue 3, 3, 3, 2 gives 11, and 11 >> 2 is 2.
  uint32 lo = (w & qlowpixelMask) + (x & qlowpixelMask) + (y & qlowpixelMask) + (z & qlowpixelMask);
  return uint16(hi + ((lo >> 2) & qlowpixelMask));
}

// Gives +1 when r and s both equal q, -1 when both equal p, and 0 otherwise, for p different from
// q. A positive result thus means q dominates nearby and p is the rarer colour.
inline int Vote(uint16 p, uint16 q, uint16 r, uint16 s) {
  int x = (p == r) + (p == s);
  int y = (p != r && q == r) + (p != s && q == s);
  return (x <= 1) - (y <= 1);
}

// The 4 x 4 neighbourhood of A:   I E F J / G A B K / H C D L / M N O P.
struct Hood {
  // A is the pixel being enlarged, with B to its right, C below and D diagonally below. Both paths
  // fill this by position, so the member order must match their initializer lists.
  uint16 I, E, F, J, G, A, B, K, H, C, D, L, M, N, O, P;
};

// Output block: upper left, upper right, lower left, lower right.
struct Block {
  uint16 ul, ur, ll, lr;
};

// Upper left stays A. The rest depends on which diagonal of the square A B / C D has equal ends:
// A-D, B-C, both or neither.
Block SaIBlock(const Hood &n) {
  const uint16 A = n.A, B = n.B, C = n.C, D = n.D, E = n.E, F = n.F, G = n.G, H = n.H, I = n.I,
               J = n.J, K = n.K, L = n.L, M = n.M, N = n.N, O = n.O;
  Block b{A, 0, 0, 0};
  if (A == D && B != C) {
    // A is kept unblended where the surrounding pixels continue its edge, for example E equal to A
    // and L equal to B; otherwise the new pixel is the mean of A and B.
    b.ur = ((A == E && B == L) || (A == C && A == F && B != E && B == J)) ? A : Interp(A, B);
    b.ll = ((A == G && C == O) || (A == B && A == H && G != C && C == M)) ? A : Interp(A, C);
    b.lr = A;
  } else if (B == C && A != D) {
    b.ur = ((B == F && A == H) || (B == E && B == D && A != F && A == I)) ? B : Interp(A, B);
    b.ll = ((C == H && A == F) || (C == G && C == D && A != H && A == I)) ? C : Interp(A, C);
    b.lr = B;
  } else if (A == D && B == C) {
    if (A == B) {
      b.ur = b.ll = b.lr = A;
    } else {
      b.ur = Interp(A, B);
      b.ll = Interp(A, C);
      // Two colours cross here, so the outer pairs decide. If G, E, L and O all equal B and the
      // other pairs are mixed, r is 1 + 1 = 2 and the rarer colour A takes the corner; a tie mixes
      // all four.
      int r = Vote(A, B, G, E) - Vote(B, A, K, F) - Vote(B, A, H, N) + Vote(A, B, L, O);
      b.lr = r > 0 ? A : r < 0 ? B : QInterp(A, B, C, D);
    }
  } else {
    // Neither diagonal matches, so the centre of the square is the mean of its four pixels.
    b.lr = QInterp(A, B, C, D);
    if (A == C && A == F && B != E && B == J)
      b.ur = A;
    else if (B == E && B == D && A != F && A == I)
      b.ur = B;
    else
      b.ur = Interp(A, B);
    if (A == B && A == H && G != C && C == M)
      b.ll = A;
    else if (C == G && C == D && A != H && A == I)
      b.ll = C;
    else
      b.ll = Interp(A, C);
  }
  return b;
}

// Sums four outer pairs into -4 to 4: positive when A dominates the surroundings, negative when B
// does. Callers use it only where A = D, B = C and A differs from B.
int Votes(const Hood &n) {
  return Vote(n.B, n.A, n.H, n.N) + Vote(n.B, n.A, n.G, n.E) + Vote(n.B, n.A, n.O, n.L) +
         Vote(n.B, n.A, n.F, n.K);
}

// First settles which diagonal owns the right-hand output column, then derives the left-hand
// column from that choice and the neighbours.
Block SuperBlock(const Hood &n) {
  const uint16 A = n.A, B = n.B, C = n.C, D = n.D, E = n.E, F = n.F, G = n.G, H = n.H, I = n.I,
               J = n.J, M = n.M, N = n.N, O = n.O, P = n.P;
  const int s = Votes(n);
  enum { kOpen, kA, kC } right = kOpen;
  // With both diagonals matching in different colours, a positive vote means A is the background,
  // so the B-C line is drawn through. A zero vote leaves the column open.
  if ((C == B && A != D) || (A == D && C == B && A != B && s > 0))
    right = kC;
  else if ((A == D && C != B) || (A == D && D == C && C == B) || (A == D && C == B && A != B && s < 0))
    right = kA;
  Block b{};
  if (right == kA) {
    b.ur = A;
    b.lr = D;
  } else if (right == kC) {
    b.ur = B;
    b.lr = C;
  } else {
    // The open column blends evenly unless an edge runs through it, when the colour on the edge
    // gets three parts out of four. After a tied vote B differs from D and A from C, so both
    // pixels end up as plain means.
    if (B == D && B == E && A != F && B != I)
      b.ur = QInterp(B, B, B, A);
    else if (A == C && A == F && E != B && A != J)
      b.ur = QInterp(A, A, A, B);
    else
      b.ur = Interp(A, B);
    if (B == D && D == N && C != O && D != M)
      b.lr = QInterp(D, D, D, C);
    else if (A == C && C == O && N != D && C != P)
      b.lr = QInterp(C, C, C, D);
    else
      b.lr = Interp(C, D);
  }
  // The left pixels stay A and C unless an edge passes them, when both use the same A-C mean. The
  // first condition depends on the right-hand choice, so it must be settled before this point.
  b.ul = ((right == kC && H == C && C != F) || (G == C && D == C && H != A && C != I)) ? Interp(A, C) : A;
  b.ll = ((right == kA && G == A && A != O) || (A == H && B == A && G != C && A != M)) ? Interp(A, C) : C;
  return b;
}

// Treats the output as the four corners of the square A B / C D, so all four can change, unlike
// SaIBlock where the upper left is fixed.
Block EagleBlock(const Hood &n) {
  const uint16 A = n.A, B = n.B, C = n.C, D = n.D, E = n.E, F = n.F, G = n.G, H = n.H, K = n.K,
               L = n.L, N = n.N, O = n.O;
  Block b{};
  if (C == B && A != D) {
    b.ur = b.ll = C;
    // If the matching diagonal continues into the outer pixels, the two other corners take three
    // parts of its colour; otherwise they are even blends.
    if ((H == C && B == K) || (C == N && B == F)) {
      b.ul = QInterp(C, C, C, A);
      b.lr = QInterp(C, C, C, D);
    } else {
      b.ul = Interp(A, C);
      b.lr = Interp(C, D);
    }
  } else if (A == D && C != B) {
    b.ul = b.lr = A;
    if ((E == A && A == O) || (G == A && A == L)) {
      b.ur = QInterp(A, A, A, B);
      b.ll = QInterp(A, A, A, C);
    } else {
      b.ur = Interp(A, B);
      b.ll = Interp(A, C);
    }
  } else if (A == D && C == B) {
    // All four pixels are equal, so this returns before a vote that has meaning only for two
    // colours.
    if (A == B) return Block{A, A, A, A};
    const int s = Votes(n);
    if (s > 0) {
      // A positive vote marks A as background: the B-C diagonal stays solid and the A corners are
      // blended towards it. The negative branch mirrors this.
      b.ur = b.ll = C;
      b.ul = b.lr = Interp(A, B);
    } else if (s < 0) {
      b.ul = b.lr = A;
      b.ur = b.ll = Interp(A, B);
    } else {
      b.ul = b.lr = QInterp(A, A, A, B);
      b.ur = b.ll = QInterp(B, B, B, A);
    }
  } else if (A == C || B == D) {
    // A vertical pair matches, so the square is copied unblended, which keeps a vertical edge
    // sharp.
    b = Block{A, B, C, D};
  } else {
    b.ul = QInterp(A, A, A, B);
    b.ur = QInterp(B, B, B, A);
    b.ll = QInterp(C, C, C, D);
    b.lr = QInterp(D, D, D, C);
  }
  return b;
}

// dr may be negative, which is why pitch is signed. memcpy reads the pixel without requiring
// alignment.
inline uint16 Pix(const uint8 *row, ptrdiff_t pitch, int dr, int c) {
  uint16 v;
  std::memcpy(&v, row + dr * pitch + ptrdiff_t(c) * 2, 2);
  return v;
}

inline uint32 To32(uint16 p) {
  // Moves the 5-6-5 fields to the top of their 8-bit channels and leaves the low bits zero, so
  // 0xFFFF becomes 0x00F8FCF8.
  return ((uint32(p) & 0xF800) << 8) | ((uint32(p) & 0x07E0) << 5) | ((uint32(p) & 0x001F) << 3);
}

template <Filter F>
void GroupScalar(const uint8 *src, ptrdiff_t pitch, int x, uint8 *dst, uint32 dst_pitch) {
  // Four source pixels give eight output pixels on each of two rows; pixel i fills entries 2i and
  // 2i + 1.
  uint16 up[8], lo[8];
  for (int i = 0; i < 4; i++) {
    const int c = x + i;
    Hood n{Pix(src, pitch, -1, c - 1), Pix(src, pitch, -1, c), Pix(src, pitch, -1, c + 1),
           Pix(src, pitch, -1, c + 2), Pix(src, pitch, 0, c - 1),  Pix(src, pitch, 0, c),
           Pix(src, pitch, 0, c + 1),  Pix(src, pitch, 0, c + 2),  Pix(src, pitch, 1, c - 1),
           Pix(src, pitch, 1, c),      Pix(src, pitch, 1, c + 1),  Pix(src, pitch, 1, c + 2),
           Pix(src, pitch, 2, c - 1),  Pix(src, pitch, 2, c),      Pix(src, pitch, 2, c + 1),
           Pix(src, pitch, 2, c + 2)};
    Block b = F == kSaI ? SaIBlock(n) : F == kSuper ? SuperBlock(n) : EagleBlock(n);
    up[2 * i] = b.ul;
    up[2 * i + 1] = b.ur;
    lo[2 * i] = b.ll;
    lo[2 * i + 1] = b.lr;
  }
  if (mirvak_is_32 == 32) {
    uint32 up32[8], lo32[8];
    for (int i = 0; i < 8; i++) {
      up32[i] = To32(up[i]);
      lo32[i] = To32(lo[i]);
    }
    std::memcpy(dst, up32, 32);
    std::memcpy(dst + dst_pitch, lo32, 32);
  } else {
    std::memcpy(dst, up, 16);
    std::memcpy(dst + dst_pitch, lo, 16);
  }
}

// ---------------------------------------------------------------------------------------------
// Vector path: four source pixels per step as 16-bit lanes; equality tests give lane masks and
// the case logic selects without branches.
// ---------------------------------------------------------------------------------------------

#if MRV_SAI_VECTOR
typedef __m128i V;

// The scalar masks copied into each 16-bit lane.
struct VMasks {
  V color, low, qcolor, qlow;
};

inline V Eq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V Not(V a) { return _mm_xor_si128(a, _mm_set1_epi16(-1)); }
// The intrinsic inverts its first operand, hence the swapped arguments.
inline V AndNot(V a, V b) { return _mm_andnot_si128(b, a); }  // a & ~b
// Takes a where m is set and b elsewhere. Each lane of m must be all ones or all zeros, as Eq
// produces, or bits of both pixels would mix.
inline V Sel(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

inline V VInterp(const VMasks &k, V x, V y) {
  // The same sum as Interp. The shift must be the logical one, since an arithmetic shift would
  // copy the top red bit downwards.
  return _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(And(x, k.color), 1), _mm_srli_epi16(And(y, k.color), 1)),
                       And(And(x, y), k.low));
}

inline V VQInterp(const VMasks &k, V w, V x, V y, V z) {
  V hi = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(And(w, k.qcolor), 2), _mm_srli_epi16(And(x, k.qcolor), 2)),
                       _mm_add_epi16(_mm_srli_epi16(And(y, k.qcolor), 2), _mm_srli_epi16(And(z, k.qcolor), 2)));
  // Four remainders total at most 4 * 0x1863 = 0x618C, so a 16-bit lane holds them without
  // overflow.
  V lo = _mm_add_epi16(_mm_add_epi16(And(w, k.qlow), And(x, k.qlow)), _mm_add_epi16(And(y, k.qlow), And(z, k.qlow)));
  return _mm_add_epi16(hi, And(_mm_srli_epi16(lo, 2), k.qlow));
}

// [x <= 1] - [y <= 1] as a signed lane value.
inline V VVote(V p, V q, V r, V s) {
  V pr = Eq(p, r), ps = Eq(p, s);
  // A count of two matches is at most one unless both comparisons hold, so no counting is needed.
  V x_le1 = Not(And(pr, ps));
  V y_le1 = Not(And(AndNot(Eq(q, r), pr), AndNot(Eq(q, s), ps)));
  return _mm_sub_epi16(y_le1, x_le1);  // a true mask is -1
}

struct VHood {
  // Each member holds one neighbourhood position for four consecutive source pixels, lane i
  // belonging to pixel x + i.
  V I, E, F, J, G, A, B, K, H, C, D, L, M, N, O, P;
};

inline V Load4(const uint8 *row, ptrdiff_t pitch, int dr, int c) {
  // Fills the low four lanes and zeroes the upper four. Results in the upper lanes mean nothing
  // and are dropped when the outputs are interleaved.
  return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + dr * pitch + ptrdiff_t(c) * 2));
}

inline V VVotes(const VHood &n) {
  return _mm_add_epi16(_mm_add_epi16(VVote(n.B, n.A, n.H, n.N), VVote(n.B, n.A, n.G, n.E)),
                       _mm_add_epi16(VVote(n.B, n.A, n.O, n.L), VVote(n.B, n.A, n.F, n.K)));
}

// Works out the result of each SaIBlock case for all lanes, then lets the case masks choose. A
// rule changed here must be changed in SaIBlock too, or the two paths will draw different
// pictures.
void VSaI(const VMasks &k, const VHood &n, V *ul, V *ur, V *ll, V *lr) {
  const V A = n.A, B = n.B, C = n.C, D = n.D;
  const V AD = Eq(A, D), BC = Eq(B, C), AB = Eq(A, B), AC = Eq(A, C);
  const V iAB = VInterp(k, A, B), iAC = VInterp(k, A, C), q = VQInterp(k, A, B, C, D);
  // These masks exclude one another; a lane with none of them set is the fourth case, where
  // neither diagonal matches.
  const V case1 = AndNot(AD, BC), case2 = AndNot(BC, AD), case3 = And(AD, BC);
  // Shared sub-conditions.
  const V p_a_alt = And(And(AC, Eq(A, n.F)), AndNot(Eq(B, n.J), Eq(B, n.E)));   // A=C, A=F, B!=E, B=J
  const V p_b_alt = And(And(Eq(B, n.E), Eq(B, D)), AndNot(Eq(A, n.I), Eq(A, n.F)));  // B=E, B=D, A!=F, A=I
  const V p1_a_alt = And(And(AB, Eq(A, n.H)), AndNot(Eq(C, n.M), Eq(n.G, C)));  // A=B, A=H, G!=C, C=M
  const V p1_c_alt = And(And(Eq(C, n.G), Eq(C, D)), AndNot(Eq(A, n.I), Eq(A, n.H)));  // C=G, C=D, A!=H, A=I

  // Case 1.
  V p1c = Sel(Or(And(Eq(A, n.E), Eq(B, n.L)), p_a_alt), A, iAB);
  V q1c = Sel(Or(And(Eq(A, n.G), Eq(C, n.O)), p1_a_alt), A, iAC);
  // Case 2.
  V p2c = Sel(Or(And(Eq(B, n.F), Eq(A, n.H)), p_b_alt), B, iAB);
  V q2c = Sel(Or(And(Eq(C, n.H), Eq(A, n.F)), p1_c_alt), C, iAC);
  // Case 3.
  V r = _mm_sub_epi16(_mm_sub_epi16(VVote(A, B, n.G, n.E), VVote(B, A, n.K, n.F)),
                      _mm_sub_epi16(VVote(B, A, n.H, n.N), VVote(A, B, n.L, n.O)));
  const V zero = _mm_setzero_si128();
  // The comparisons are signed because r can be negative; a lane with r = 0 falls through to the
  // four-way mean.
  V lr3 = Sel(_mm_cmpgt_epi16(r, zero), A, Sel(_mm_cmplt_epi16(r, zero), B, q));
  V ur3 = Sel(AB, A, iAB), ll3 = Sel(AB, A, iAC);
  // Overrides the vote where A = B, since the flat square must stay A whatever r came to.
  lr3 = Sel(AB, A, lr3);
  // Case 4.
  V p4 = Sel(p_a_alt, A, Sel(p_b_alt, B, iAB));
  V q4 = Sel(p1_a_alt, A, Sel(p1_c_alt, C, iAC));

  *ul = A;
  *ur = Sel(case1, p1c, Sel(case2, p2c, Sel(case3, ur3, p4)));
  *ll = Sel(case1, q1c, Sel(case2, q2c, Sel(case3, ll3, q4)));
  *lr = Sel(case1, A, Sel(case2, B, Sel(case3, lr3, q)));
}

void VSuper(const VMasks &k, const VHood &n, V *ul, V *ur, V *ll, V *lr) {
  const V A = n.A, B = n.B, C = n.C, D = n.D;
  const V zero = _mm_setzero_si128();
  const V s = VVotes(n);
  const V AD = Eq(A, D), CB = Eq(C, B), AB = Eq(A, B);
  const V tie = AndNot(And(AD, CB), AB);  // A=D, C=B, A!=B
  // rightC and rightA cannot both be set in a lane, so the order in which the selections test them
  // does not matter. A lane with neither is open.
  const V rightC = Or(AndNot(CB, AD), And(tie, _mm_cmpgt_epi16(s, zero)));
  const V rightA = Or(Or(AndNot(AD, CB), And(And(AD, CB), AB)), And(tie, _mm_cmplt_epi16(s, zero)));
  const V iAB = VInterp(k, A, B), iAC = VInterp(k, A, C), iCD = VInterp(k, C, D);

  // Not(Or(...)) stands for the two inequalities of the scalar rule. The value is computed for
  // each lane but used only in open ones.
  V r1_open = Sel(And(And(Eq(B, D), Eq(B, n.E)), Not(Or(Eq(A, n.F), Eq(B, n.I)))), VQInterp(k, B, B, B, A),
                  Sel(And(And(Eq(A, C), Eq(A, n.F)), Not(Or(Eq(n.E, B), Eq(A, n.J)))), VQInterp(k, A, A, A, B), iAB));
  V r2_open = Sel(And(And(Eq(B, D), Eq(D, n.N)), Not(Or(Eq(C, n.O), Eq(D, n.M)))), VQInterp(k, D, D, D, C),
                  Sel(And(And(Eq(A, C), Eq(C, n.O)), Not(Or(Eq(n.N, D), Eq(C, n.P)))), VQInterp(k, C, C, C, D), iCD));
  *ur = Sel(rightA, A, Sel(rightC, B, r1_open));
  *lr = Sel(rightA, D, Sel(rightC, C, r2_open));
  V q1 = Or(And(And(rightC, Eq(n.H, C)), Not(Eq(C, n.F))),
            And(And(Eq(n.G, C), Eq(D, C)), Not(Or(Eq(n.H, A), Eq(C, n.I)))));
  V q2 = Or(And(And(rightA, Eq(n.G, A)), Not(Eq(A, n.O))),
            And(And(Eq(A, n.H), Eq(B, A)), Not(Or(Eq(n.G, C), Eq(A, n.M)))));
  *ul = Sel(q1, iAC, A);
  *ll = Sel(q2, iAC, C);
}

void VEagle(const VMasks &k, const VHood &n, V *ul, V *ur, V *ll, V *lr) {
  const V A = n.A, B = n.B, C = n.C, D = n.D;
  const V zero = _mm_setzero_si128();
  const V AD = Eq(A, D), CB = Eq(C, B), AB = Eq(A, B);
  // Same split as in EagleBlock; lanes outside the three masks take the results of case 4.
  const V case1 = AndNot(CB, AD), case2 = AndNot(AD, CB), case3 = And(AD, CB);
  const V iAB = VInterp(k, A, B), iAC = VInterp(k, A, C), iCD = VInterp(k, C, D);
  const V qAAAB = VQInterp(k, A, A, A, B), qBBBA = VQInterp(k, B, B, B, A);
  const V qCCCD = VQInterp(k, C, C, C, D), qDDDC = VQInterp(k, D, D, D, C);

  // Case 1.
  V c1 = Or(And(Eq(n.H, C), Eq(B, n.K)), And(Eq(C, n.N), Eq(B, n.F)));
  V ul1 = Sel(c1, VQInterp(k, C, C, C, A), iAC), lr1 = Sel(c1, VQInterp(k, C, C, C, D), iCD);
  // Case 2.
  V c2 = Or(And(Eq(n.E, A), Eq(A, n.O)), And(Eq(n.G, A), Eq(A, n.L)));
  V ur2 = Sel(c2, qAAAB, iAB), ll2 = Sel(c2, VQInterp(k, A, A, A, C), iAC);
  // Case 3.
  const V s = VVotes(n);
  const V pos = _mm_cmpgt_epi16(s, zero), neg = _mm_cmplt_epi16(s, zero);
  // In this case opposite corners are equal, so ul3 also serves as the lower right and ur3 as the
  // lower left.
  V ul3 = Sel(pos, iAB, Sel(neg, A, qAAAB));
  V ur3 = Sel(pos, C, Sel(neg, iAB, qBBBA));
  // Flat squares are put back to A here, replacing the early return of the scalar code.
  ul3 = Sel(AB, A, ul3);
  ur3 = Sel(AB, A, ur3);
  // Case 4.
  V keep = Or(Eq(A, C), Eq(B, D));
  V ul4 = Sel(keep, A, qAAAB), ur4 = Sel(keep, B, qBBBA), ll4 = Sel(keep, C, qCCCD), lr4 = Sel(keep, D, qDDDC);

  *ul = Sel(case1, ul1, Sel(case2, A, Sel(case3, ul3, ul4)));
  *ur = Sel(case1, C, Sel(case2, ur2, Sel(case3, ur3, ur4)));
  *ll = Sel(case1, C, Sel(case2, ll2, Sel(case3, ur3, ll4)));
  *lr = Sel(case1, lr1, Sel(case2, A, Sel(case3, ul3, lr4)));
}

inline void Store32(uint8 *dst, V pixels16) {
  // c(p) for eight 16-bit pixels: two stores of four 0x00RRGGBB words.
  const V zero = _mm_setzero_si128();
  // Interleaving with zero puts each pixel in the low half of a 32-bit lane, leaving room for the
  // shifts, which match those of To32.
  V halves[2] = {_mm_unpacklo_epi16(pixels16, zero), _mm_unpackhi_epi16(pixels16, zero)};
  for (int h = 0; h < 2; h++) {
    V p = halves[h];
    V r = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xF800)), 8);
    V g = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x07E0)), 5);
    V b = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x001F)), 3);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16 * h), _mm_or_si128(_mm_or_si128(r, g), b));
  }
}

template <Filter F>
void GroupVector(const uint8 *src, ptrdiff_t pitch, int x, uint8 *dst, uint32 dst_pitch) {
  // The masks are read again for each group, so both paths follow the latest Init_2xSaI. The cast
  // to short keeps the bit pattern.
  const VMasks k{_mm_set1_epi16(short(colorMask)), _mm_set1_epi16(short(lowPixelMask)),
                 _mm_set1_epi16(short(qcolorMask)), _mm_set1_epi16(short(qlowpixelMask))};
  // Neighbouring members are overlapping loads one pixel apart. The last starts at x + 2 and ends
  // at x + 5, the rightmost column the group depends on.
  VHood n{Load4(src, pitch, -1, x - 1), Load4(src, pitch, -1, x), Load4(src, pitch, -1, x + 1),
          Load4(src, pitch, -1, x + 2), Load4(src, pitch, 0, x - 1),  Load4(src, pitch, 0, x),
          Load4(src, pitch, 0, x + 1),  Load4(src, pitch, 0, x + 2),  Load4(src, pitch, 1, x - 1),
          Load4(src, pitch, 1, x),      Load4(src, pitch, 1, x + 1),  Load4(src, pitch, 1, x + 2),
          Load4(src, pitch, 2, x - 1),  Load4(src, pitch, 2, x),      Load4(src, pitch, 2, x + 1),
          Load4(src, pitch, 2, x + 2)};
  V ul, ur, ll, lr;
  if (F == kSaI)
    VSaI(k, n, &ul, &ur, &ll, &lr);
  else if (F == kSuper)
    VSuper(k, n, &ul, &ur, &ll, &lr);
  else
    VEagle(k, n, &ul, &ur, &ll, &lr);
  // Interleaves left and right pixels as ul0 ur0 ul1 ur1 and so on, using just the four lanes that
  // were loaded.
  V up = _mm_unpacklo_epi16(ul, ur), lo = _mm_unpacklo_epi16(ll, lr);
  if (mirvak_is_32 == 32) {
    Store32(dst, up);
    Store32(dst + dst_pitch, lo);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), up);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + dst_pitch), lo);
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// Row kernel, the same for the three filters.
// ---------------------------------------------------------------------------------------------

template <Filter F>
void Line(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst, uint32 dst_pitch) {
  const ptrdiff_t pitch = ptrdiff_t(src_pitch);
  // Width is in effect rounded up to a multiple of four: 6 gives groups at 0 and 4, which draw 16
  // output pixels per row. The buffers must have room for that.
  for (uint32 x = 0; x < width; x += 4) {
    const ptrdiff_t col = ptrdiff_t(x) * 2;
    bool same = false;
    if (!mirvak_clear_change_log) {
      // Source (r, c) is logged at (r + 1, c + 1): rows y-1..y+2, columns x-1..x+5 against log
      // rows y..y+3, columns x..x+6.
      same = true;
      // Fourteen bytes are the seven columns x-1 to x+5, exactly what the drawing code reads.
      // Comparing fewer would leave stale pixels when only an outer neighbour changed.
      for (int dr = -1; dr <= 2 && same; dr++)
        same = std::memcmp(src + dr * pitch + col - 2, delta + (dr + 1) * pitch + col, 14) == 0;
      // Must follow the comparison. It logs only row y-1, columns x-1 to x+2, which neither the
      // next group nor the next line compares, so their checks still see the old entries.
      std::memcpy(delta + col, src - pitch + col - 2, 8);
    }
    if (!same) {
#if MRV_SAI_VECTOR
      if (use_vector)
        GroupVector<F>(src, pitch, int(x), dst, dst_pitch);
      else
#endif
        GroupScalar<F>(src, pitch, int(x), dst, dst_pitch);
    }
    // Runs for skipped groups as well, so that dst stays in step with x.
    dst += mirvak_is_32 == 32 ? 32 : 16;
  }
}

template <Filter F>
void Frame(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width, int height) {
  for (int y = 0; y < height; y++) {
    // F is fixed at compile time, so each instantiation calls a single line function.
    if (F == kSaI)
      _2xSaILine(src, delta, src_pitch, uint32(width), dst, dst_pitch);
    else if (F == kSuper)
      _2xSaISuper2xSaILine(src, delta, src_pitch, uint32(width), dst, dst_pitch);
    else
      _2xSaISuperEagleLine(src, delta, src_pitch, uint32(width), dst, dst_pitch);
    src += src_pitch;
    // The log shares the source pitch. The last line compares log rows up to height + 2, so delta
    // needs height + 3 rows.
    delta += src_pitch;
    // Each source row yields two output rows.
    dst += 2 * size_t(dst_pitch);
  }
}

}  // namespace

// Accepts the decimal numbers 565 and 555. Any other value returns false and leaves the current
// masks in place.
bool Init_2xSaI(uint32 format) {
  if (format == 565) {
    colorMask = 0xF7DE;
    lowPixelMask = 0x0821;
    qcolorMask = 0xE79C;
    qlowpixelMask = 0x1863;
    return true;
  }
  if (format == 555) {
    // Bit 15 belongs to no channel in 555, so these masks leave it out and blended pixels have it
    // clear.
    colorMask = 0x7BDE;
    lowPixelMask = 0x0421;
    qcolorMask = 0x739C;
    qlowpixelMask = 0x0C63;
    return true;
  }
  return false;
}

// Draws one source row as two output rows. The caller advances src, delta and dst, as Frame does.
void _2xSaILine(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst, uint32 dst_pitch) {
  Line<kSaI>(src, delta, src_pitch, width, dst, dst_pitch);
}
void _2xSaISuper2xSaILine(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst,
                          uint32 dst_pitch) {
  Line<kSuper>(src, delta, src_pitch, width, dst, dst_pitch);
}
void _2xSaISuperEagleLine(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst,
                          uint32 dst_pitch) {
  Line<kEagle>(src, delta, src_pitch, width, dst, dst_pitch);
}

// Draws height source rows. src points at the first visible pixel, not at the border around it.
void _2xSaI(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width, int height) {
  Frame<kSaI>(src, src_pitch, delta, dst, dst_pitch, width, height);
}
void Super2xSaI(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width,
                int height) {
  Frame<kSuper>(src, src_pitch, delta, dst, dst_pitch, width, height);
}
void SuperEagle(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width,
                int height) {
  Frame<kEagle>(src, src_pitch, delta, dst, dst_pitch, width, height);
}

// Chooses the drawing path at run time and returns the one in effect; without SSE2 that is false
// even when true is requested.
bool MrvSaIUseVector(bool enable) {
  use_vector = enable && MRV_SAI_VECTOR;
  return use_vector;
}
