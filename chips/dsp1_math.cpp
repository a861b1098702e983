// DSP-1 mathematics: 1.15 fixed point for the integer commands, doubles for the projection.
#include "chips/dsp1_math.h"

#include <cmath>
#include <cstdint>

// Computes the DSP-1 commands on global operands and results, which keep their values so that
// later commands can build on earlier ones. The integer commands take sine, cosine and reciprocal
// seeds from tables that DSP1BuildTables must have filled first. Op01, Op11 and Op21 each fill a
// matrix that the conversion and scalar commands then read. Op02 derives the viewer state in
// doubles; Op0A and Op0E project screen positions onto the ground through it, while Op06 works
// from Op02's operands directly.
int16 Op00Multiplicand, Op00Multiplier, Op00Result;
int16 Op20Multiplicand, Op20Multiplier, Op20Result;
int16 Op10Coefficient, Op10Exponent, Op10CoefficientR, Op10ExponentR;
int16 Op04Angle, Op04Radius, Op04Sin, Op04Cos;
int16 Op0CA, Op0CX1, Op0CY1, Op0CX2, Op0CY2;
int16 Op02FX, Op02FY, Op02FZ, Op02LFE, Op02LES, Op02AAS, Op02AZS;
int16 Op02VOF, Op02VVA, Op02CX, Op02CY;
int16 Op0AVS, Op0AA, Op0AB, Op0AC, Op0AD;
int16 Op06X, Op06Y, Op06Z, Op06H, Op06V;
uint16 Op06S;
int16 Op0EH, Op0EV, Op0EX, Op0EY;
int16 Op01m, Op01Zr, Op01Yr, Op01Xr;
int16 Op11m, Op11Zr, Op11Yr, Op11Xr;
int16 Op21m, Op21Zr, Op21Yr, Op21Xr;
int16 Op0DX, Op0DY, Op0DZ, Op0DF, Op0DL, Op0DU;
int16 Op1DX, Op1DY, Op1DZ, Op1DF, Op1DL, Op1DU;
int16 Op2DX, Op2DY, Op2DZ, Op2DF, Op2DL, Op2DU;
int16 Op03F, Op03L, Op03U, Op03X, Op03Y, Op03Z;
int16 Op13F, Op13L, Op13U, Op13X, Op13Y, Op13Z;
int16 Op23F, Op23L, Op23U, Op23X, Op23Y, Op23Z;
int16 Op0BX, Op0BY, Op0BZ, Op0BS;
int16 Op1BX, Op1BY, Op1BZ, Op1BS;
int16 Op2BX, Op2BY, Op2BZ, Op2BS;
int16 Op08X, Op08Y, Op08Z, Op08Ll, Op08Lh;
int16 Op18X, Op18Y, Op18Z, Op18R, Op18D;
int16 Op38X, Op38Y, Op38Z, Op38R, Op38D;
int16 Op28X, Op28Y, Op28Z, Op28R;
int16 Op14Zr, Op14Xr, Op14Yr, Op14U, Op14F, Op14L, Op14Zrr, Op14Xrr, Op14Yrr;
int16 Op1CX, Op1CY, Op1CZ, Op1CXBR, Op1CYBR, Op1CZBR, Op1CXAR, Op1CYAR, Op1CZAR;
int16 Op0FRamsize, Op0FPass;
int16 Op2FUnknown, Op2FSize;

// Rows 0, 1 and 2 produce F, L and U. The entries carry half the scale given in m, because
// Attitude halves it first.
int16 matrixA[9], matrixB[9], matrixC[9];

double NAzsB, NAasB;
double ViewerXc, ViewerYc, ViewerZc;
double CenterX, CenterY;
int16 ScrDispl;
double RXRes, RYRes;

int16 DSPSinTable[256];
int16 MulTable[256];
int16 InvTable[kDsp1InverseSeeds];
double SinTable2[2048];
double CosTable2[2048];

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTurn = 6.2832;  // the chip's full turn in the projection model

// Cut to the low 16 bits.
inline int16 S16(int64_t v)
{
    return static_cast<int16>(static_cast<uint16>(static_cast<uint64_t>(v) & 0xFFFF));
}

// Low 32 bits, as the chip's 32-bit sums wrap.
inline int32 W32(int64_t v)
{
    return static_cast<int32>(static_cast<uint32>(static_cast<uint64_t>(v)));
}

// 1.15 product.
inline int32 Mul(int32 p, int32 q)
{
    // The shift rounds towards minus infinity, so Mul(-1, 1) is -1 while Mul(1, 1) is 0.
    return (p * q) >> 15;
}

inline int32 Sat(int32 v)
{
    if (v > 32767)
        return 32767;
    if (v < -32768)
        return -32767;
    return v;
}

// Values past 16 bits wrap: 40000.0 becomes -25536. NaN and values outside 32 bits come out as 0,
// the low half of -2^31.
inline int16 Trunc16(double v)
{
    return S16(DSP1Truncate(v));
}

// Clamps where Trunc16 alone would wrap. NaN fails both tests and passes through.
inline double Limit(double v)
{
    if (v < -32768.0)
        return -32768.0;
    if (v > 32767.0)
        return 32767.0;
    return v;
}

// Builds the rotation for the three angles, scaled by m. Halving m keeps the three-product sums of
// GlobalToObject within 16 bits. Because m is a reference, the command's operand stays halved, and
// a second run without a new value halves it again. With all angles 0 and m = 0x4000 the diagonal
// is 8190, not 8192, since the cosine peaks at 32767 and each product rounds down.
void Attitude(int16 &m, int16 zr, int16 yr, int16 xr, int16 *matrix)
{
    m = static_cast<int16>(m >> 1);
    const int32 sz = SinInt(zr), cz = CosInt(zr);
    const int32 sy = SinInt(yr), cy = CosInt(yr);
    const int32 sx = SinInt(xr), cx = CosInt(xr);
    matrix[0] = S16(Mul(Mul(m, cz), cy));
    matrix[1] = S16(-Mul(Mul(m, sz), cy));
    matrix[2] = S16(Mul(m, sy));
    matrix[3] = S16(Mul(Mul(m, sz), cx) + Mul(Mul(Mul(m, cz), sx), sy));
    matrix[4] = S16(Mul(Mul(m, cz), cx) - Mul(Mul(Mul(m, sz), sx), sy));
    matrix[5] = S16(-Mul(Mul(m, sx), cy));
    matrix[6] = S16(Mul(Mul(m, sz), sx) - Mul(Mul(Mul(m, cz), cx), sy));
    matrix[7] = S16(Mul(Mul(m, cz), sx) + Mul(Mul(Mul(m, sz), cx), sy));
    matrix[8] = S16(Mul(Mul(m, cx), cy));
}

void GlobalToObject(const int16 *m, int16 x, int16 y, int16 z, int16 &f, int16 &l, int16 &u)
{
    f = S16(Mul(x, m[0]) + Mul(y, m[1]) + Mul(z, m[2]));
    l = S16(Mul(x, m[3]) + Mul(y, m[4]) + Mul(z, m[5]));
    u = S16(Mul(x, m[6]) + Mul(y, m[7]) + Mul(z, m[8]));
}

// Uses the columns, that is the transpose, which undoes the rotation but not the scale: with m
// near 1.0, a round trip returns about a quarter of the vector.
void ObjectToGlobal(const int16 *m, int16 f, int16 l, int16 u, int16 &x, int16 &y, int16 &z)
{
    x = S16(Mul(f, m[0]) + Mul(l, m[3]) + Mul(u, m[6]));
    y = S16(Mul(f, m[1]) + Mul(l, m[4]) + Mul(u, m[7]));
    z = S16(Mul(f, m[2]) + Mul(l, m[5]) + Mul(u, m[8]));
}

// Same direction as F in GlobalToObject, but the products are summed before a single shift, so the
// last digit can differ.
int16 Scalar(const int16 *m, int16 x, int16 y, int16 z)
{
    const int64_t sum = int64_t(x) * m[0] + int64_t(y) * m[1] + int64_t(z) * m[2];
    return S16(W32(sum) >> 15);
}

// The sum of three squares as the chip's 32-bit register holds it.
int32 SquareSum(int16 x, int16 y, int16 z)
{
    // Three components of -32768 sum to 3 * 2^30, which wraps to -2^30.
    return W32(int64_t(x) * x + int64_t(y) * y + int64_t(z) * z);
}

// Squared length minus squared radius, so the sign tells outside from inside. x = 0x4000, y = z =
// 0 and r = 0x2000 give 201326592 >> 15 = 6144.
int16 RangeTest(int16 x, int16 y, int16 z, int16 r)
{
    return S16(W32(int64_t(SquareSum(x, y, z)) - int64_t(r) * r) >> 15);
}

// Follows the line of sight through a screen position to the ground and leaves the point in RXRes
// and RYRes, which the next call overwrites. It needs the state set by DSPOp02. Op02LES is a
// divisor, so with 0 it returns early and the previous point stays.
void GetRXYPos(double rv_pos, double rh_pos)
{
    if (Op02LES == 0)
        return;
    const double les = Op02LES;
    double a = rv_pos / les;
    // Approximate arctangent: a ratio of 1 gives 0.78125, close to pi / 4.
    a = a / (1.0 + 0.28 * a * a);
    double nazs = NAzsB - a;
    const double naas = NAasB;
    // Move off angles where the tangent is unbounded or zero, since it divides below.
    if (std::cos(nazs) == 0.0)
        nazs += 0.001;
    if (std::tan(nazs) == 0.0)
        nazs += 0.001;
    RXRes = ViewerXc - std::sin(naas) * ViewerZc / std::tan(nazs);
    RYRes = ViewerYc + std::cos(naas) * ViewerZc / std::tan(nazs);
    // Ground distance per screen column at this row; the quarter turn added to naas lays it along
    // the row.
    const double d = ViewerZc / std::sin(nazs) / les;
    RXRes = RXRes - d * std::sin(naas + 1.5707963267948966) * rh_pos;
    RYRes = RYRes + d * std::cos(naas + 1.5707963267948966) * rh_pos;
}

}  // namespace

// The range is tested before the cast because converting an out-of-range double to an integer is
// undefined in C++.
int32 DSP1Truncate(double value)
{
    // NaN fails both tests.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32>(value);
}

void DSP1BuildTables()
{
    static bool doubles_built = false;
    for (int i = 0; i < 256; i++) {
        // One turn in 256 steps. The peaks of 32768 and -32768 are held to 32767 and -32767, so
        // the entries fit 16 bits and stay symmetric.
        int32 s = DSP1Truncate(32768.0 * std::sin(2.0 * kPi * i / 256.0));
        if (s > 32767)
            s = 32767;
        if (s < -32767)
            s = -32767;
        DSPSinTable[i] = static_cast<int16>(s);
        // One angle unit is 1/65536 of a turn, which is pi in 1.15 radians, so entry i is the size
        // in radians of a low angle byte i.
        MulTable[i] = static_cast<int16>(DSP1Truncate(i * kPi));
    }
    // 113 * pi is 354.99997 and 226 * pi is 709.99994, which truncate to 354 and 709; these two
    // entries hold the rounded values instead.
    MulTable[113] = 355;
    MulTable[226] = 710;
    for (int i = 0; i < kDsp1InverseSeeds; i++)
        InvTable[i] = Dsp1InverseSeed(i);
    if (!doubles_built) {
        for (int i = 0; i < 2048; i++) {
            SinTable2[i] = std::sin(i * 6.283185307179586 * 0.00048828125);
            CosTable2[i] = std::cos(i * 6.283185307179586 * 0.00048828125);
        }
        doubles_built = true;
    }
}

// Takes the sine of the high byte and adds the low byte times the cosine. 0x2040 reads 23170 and
// adds (201 * 23170) >> 15 = 142, giving 23312. Negative angles use the odd symmetry; -32768 is
// caught first because its negation does not fit int16 and the recursion would not end.
int16 SinInt(int16 a)
{
    if (a == -32768)
        return 0;
    if (a < 0)
        return static_cast<int16>(-SinInt(static_cast<int16>(-a)));
    const int32 s = DSPSinTable[a >> 8] +
                    ((MulTable[a & 0xFF] * DSPSinTable[(a + 0x4000) >> 8]) >> 15);
    return static_cast<int16>(Sat(s));
}

// Cosine is even, so the angle is made positive first. The sine for the correction is read half a
// turn further on and negated; v of at most 32767 keeps that index within 255.
int16 CosInt(int16 a)
{
    if (a == -32768)
        return -32768;
    int32 v = a < 0 ? -a : a;
    const int32 c = DSPSinTable[(v + 0x4000) >> 8] -
                    ((MulTable[v & 0xFF] * -DSPSinTable[(v + 0x8000) >> 8]) >> 15);
    return static_cast<int16>(Sat(c));
}

// Reciprocal of coefficient * 2^exponent as a 1.15 mantissa and an exponent. 0x6000 (0.75) with
// exponent 0 starts from seed 21845, settles at 21846 and returns exponent 1: 21846 / 32768 * 2 =
// 1.3333. Zero returns the largest mantissa with exponent 0x2F.
void DSP1_Inverse(int16 coefficient, int16 exponent, int16 *result, int16 *result_exponent)
{
    int32 c = coefficient;
    int32 e = exponent;
    if (c == 0) {
        *result = 0x7FFF;
        *result_exponent = 0x002F;
        return;
    }
    int32 sign = 1;
    if (c < 0) {
        c = c == -32768 ? 32767 : -c;
        sign = -1;
    }
    // Scale into 0x4000..0x7FFF, lowering the exponent to keep the value. This bounds the seed
    // index to 0..127; a zero would loop forever, hence the early return above.
    while (c < 0x4000) {
        c *= 2;
        e -= 1;
    }
    int32 r;
    // One half has the reciprocal 2, held as nearly 1.0 * 2^1; the negative side is exact as -0.5
    // * 2^2.
    if (c == 0x4000) {
        if (sign == 1) {
            r = 0x7FFF;
        } else {
            r = -0x4000;
            e -= 1;
        }
    } else {
        int32 i = InvTable[(c - 0x4000) >> 7];
        // Two Newton steps bring the seed towards 2^29 / c.
        for (int round = 0; round < 2; round++)
            i = S16(2 * i + 2 * ((-i * ((c * i) >> 15)) >> 15));
        r = i * sign;
    }
    *result = S16(r);
    *result_exponent = S16(1 - e);
}

// 0x4000 squared gives 0x2000. -32768 squared gives 32768, which wraps to -32768.
void DSPOp00()
{
    Op00Result = S16(Mul(Op00Multiplicand, Op00Multiplier));
}

void DSPOp20()
{
    Op20Result = S16(Mul(Op20Multiplicand, Op20Multiplier) + 1);
}

void DSPOp10()
{
    DSP1_Inverse(Op10Coefficient, Op10Exponent, &Op10CoefficientR, &Op10ExponentR);
}

// A quarter turn (0x4000) with radius 1000 gives sine 999 and cosine 0; the peak of 32767 and the
// rounding down cost the last unit.
void DSPOp04()
{
    Op04Sin = S16(Mul(SinInt(Op04Angle), Op04Radius));
    Op04Cos = S16(Mul(CosInt(Op04Angle), Op04Radius));
}

// A quarter turn takes (100, 0) to (0, -99).
void DSPOp0C()
{
    const int32 s = SinInt(Op0CA), c = CosInt(Op0CA);
    Op0CX2 = S16(Mul(Op0CY1, s) + Mul(Op0CX1, c));
    Op0CY2 = S16(Mul(Op0CY1, c) - Mul(Op0CX1, s));
}

// Places the viewer at distance LFE from the point F along the angles AZS and AAS, then derives
// the raster values and the stored state. Op0A and Op0E see changed operands correctly only after
// this has run again.
void DSPOp02()
{
    const uint16 azs = static_cast<uint16>(Op02AZS);
    const uint16 aas = static_cast<uint16>(Op02AAS);
    const double sz = SinTable2[azs >> 5], cz = CosTable2[azs >> 5];
    const double sa = SinTable2[aas >> 5], ca = CosTable2[aas >> 5];
    const double viewer_x = Op02FX - sz * sa * Op02LFE;
    const double viewer_y = Op02FY - sz * ca * Op02LFE;
    const double viewer_z = Op02FZ + cz * Op02LFE;

    int32 lesb = Op02LES;
    bool reversed = false;
    // Distances from 30848 up are mirrored about that value, as 0xF100 is twice 30848: 32000
    // becomes 29696. They then fall in the window below, and VOF ends up negated.
    if (Op02LES >= 30848) {
        reversed = true;
        lesb = (0xF100 - Op02LES) & 0xFFFF;
    }
    Op02VVA = Trunc16(std::tan((int32(azs) - 16384) * kTurn / 65536.0) * lesb);
    Op02VOF = 0;
    const uint16 lesb_unsigned = static_cast<uint16>(lesb);
    if (lesb_unsigned >= 14464 && lesb_unsigned <= 30848) {
        Op02VOF = Trunc16(std::tan((int32(azs) - 30848) * kTurn / 65536.0) * lesb);
        // VVA gives up the part moved into VOF, before VOF changes sign for a mirrored distance.
        Op02VVA = S16(int32(Op02VVA) - Op02VOF);
    }
    if (reversed)
        Op02VOF = S16(-int32(Op02VOF));

    NAzsB = (int32(azs) - 16384) * kTurn / 65536.0;
    NAasB = aas * kTurn / 65536.0;
    if (std::tan(NAzsB) == 0.0)
        NAzsB = 0.1;
    ScrDispl = 0;
    // Keep the view at least 0.15 radian below level so that the ground distance stays bounded,
    // and shift Op0A's rows instead. AZS = 0x4000 with LES = 256 has VVA 0 and so a shift of 38.
    if (NAzsB > -0.15) {
        NAzsB = -0.15;
        ScrDispl = S16(int32(Op02VVA) + 38);
    }
    const double cx_distance = 1.0 / std::tan(NAzsB);
    Op02CX = Trunc16(Op02FX - std::sin(NAasB) * Op02FZ * cx_distance);
    Op02CY = Trunc16(Op02FY + std::cos(NAasB) * Op02FZ * cx_distance);

    ViewerXc = viewer_x;
    ViewerYc = viewer_y;
    ViewerZc = viewer_z;
    // Ground point at the screen centre, from which Op0A measures B and D. It is clamped, whereas
    // CX and CY wrap.
    CenterX = Limit(ViewerXc - std::sin(NAasB) * ViewerZc * cx_distance);
    CenterY = Limit(ViewerYc + std::cos(NAasB) * ViewerZc * cx_distance);
}

void DSPOp0A()
{
    if (Op0AVS == 0) {
        Op0AVS = 1;
        return;
    }
    const double rv_pos = int32(Op0AVS) - ScrDispl;
    GetRXYPos(rv_pos, 0.0);
    // Each point is copied before the next call overwrites it.
    const double x0 = RXRes, y0 = RYRes;
    GetRXYPos(rv_pos, -128.0);
    const double xl = RXRes, yl = RYRes;
    GetRXYPos(rv_pos, 127.0);
    const double xr = RXRes, yr = RYRes;
    Op0AA = Trunc16(Limit((xr - xl) / 256.0 * 256.0));
    Op0AC = Trunc16(Limit((yr - yl) / 256.0 * 256.0));
    if (rv_pos != 0.0) {
        Op0AB = Trunc16(Limit((x0 - CenterX) / rv_pos * 256.0));
        Op0AD = Trunc16(Limit((y0 - CenterY) / rv_pos * 256.0));
    } else {
        Op0AB = 0;
        Op0AD = 0;
    }
    Op0AVS = S16(int32(Op0AVS) + 1);
}

// Turns the object's offset from F by both angles and divides by its depth. An object 100 along X
// from F, with both angles 0 and LFE = LES = 256, gives H = 100, V = 0 and S = 0x100.
void DSPOp06()
{
    const double px = int32(Op06X) - Op02FX;
    const double py = int32(Op06Y) - Op02FY;
    const double pz = int32(Op06Z) - Op02FZ;
    const int32 aas = static_cast<uint16>(Op02AAS);
    const int32 azs = static_cast<uint16>(Op02AZS);

    // The mask wraps negative quotients round the turn: -16384 / 32 = -512 becomes entry 1536.
    int32 t = ((32768 - aas) / 32) & 2047;
    const double px1 = px * CosTable2[t] - py * SinTable2[t];
    const double py1 = px * SinTable2[t] + py * CosTable2[t];
    t = ((-azs) / 32) & 2047;
    const double py2 = py1 * CosTable2[t] - pz * SinTable2[t];
    const double pz2 = py1 * SinTable2[t] + pz * CosTable2[t] - Op02LFE;

    // A negative depth is in front of the viewer. Otherwise fixed results are given, which also
    // avoids dividing by zero.
    if (pz2 < 0.0) {
        Op06H = Trunc16(-px1 * Op02LES / -pz2);
        Op06V = Trunc16(-py2 * Op02LES / -pz2);
        double s = Op02LES * 256.0 / -pz2;
        if (!(s >= 0.0))
            s = 0.0;
        if (s > 65535.0)
            s = 65535.0;
        Op06S = static_cast<uint16>(DSP1Truncate(s));
    } else {
        Op06H = 0;
        Op06V = 224;
        Op06S = 0xFFFF;
    }
}

// V is used without ScrDispl, unlike in Op0A. With Op02LES 0 the result repeats the last point.
void DSPOp0E()
{
    GetRXYPos(Op0EV, Op0EH);
    Op0EX = Trunc16(RXRes);
    Op0EY = Trunc16(RYRes);
}

void DSPOp01()
{
    Attitude(Op01m, Op01Zr, Op01Yr, Op01Xr, matrixA);
}

void DSPOp11()
{
    Attitude(Op11m, Op11Zr, Op11Yr, Op11Xr, matrixB);
}

void DSPOp21()
{
    Attitude(Op21m, Op21Zr, Op21Yr, Op21Xr, matrixC);
}

// Before DSPOp01 has run, matrixA is all zero and so is the result.
void DSPOp0D()
{
    GlobalToObject(matrixA, Op0DX, Op0DY, Op0DZ, Op0DF, Op0DL, Op0DU);
}

void DSPOp1D()
{
    GlobalToObject(matrixB, Op1DX, Op1DY, Op1DZ, Op1DF, Op1DL, Op1DU);
}

void DSPOp2D()
{
    GlobalToObject(matrixC, Op2DX, Op2DY, Op2DZ, Op2DF, Op2DL, Op2DU);
}

void DSPOp03()
{
    ObjectToGlobal(matrixA, Op03F, Op03L, Op03U, Op03X, Op03Y, Op03Z);
}

void DSPOp13()
{
    ObjectToGlobal(matrixB, Op13F, Op13L, Op13U, Op13X, Op13Y, Op13Z);
}

void DSPOp23()
{
    ObjectToGlobal(matrixC, Op23F, Op23L, Op23U, Op23X, Op23Y, Op23Z);
}

void DSPOp0B()
{
    Op0BS = Scalar(matrixA, Op0BX, Op0BY, Op0BZ);
}

void DSPOp1B()
{
    Op1BS = Scalar(matrixB, Op1BX, Op1BY, Op1BZ);
}

void DSPOp2B()
{
    Op2BS = Scalar(matrixC, Op2BX, Op2BY, Op2BZ);
}

// The doubled sum is split into two words: X = 0x100 alone gives 0x20000, so Ll = 0 and Lh = 2.
// Doubling as unsigned avoids signed overflow and drops the top bit.
void DSPOp08()
{
    const uint32 size = static_cast<uint32>(SquareSum(Op08X, Op08Y, Op08Z)) * 2u;
    Op08Ll = S16(size & 0xFFFF);
    Op08Lh = S16(size >> 16);
}

void DSPOp18()
{
    Op18D = RangeTest(Op18X, Op18Y, Op18Z, Op18R);
}

void DSPOp38()
{
    Op38D = S16(int32(RangeTest(Op38X, Op38Y, Op38Z, Op38R)) + 1);
}

// (3, 4, 0) gives 5. A sum that wrapped negative has a NaN root, which Trunc16 turns into 0.
void DSPOp28()
{
    Op28R = Trunc16(std::sqrt(static_cast<double>(SquareSum(Op28X, Op28Y, Op28Z))));
}

void DSPOp14()
{
    int16 csec, esec;
    DSP1_Inverse(CosInt(Op14Xr), 0, &csec, &esec);
    // A 1.15 product is shifted by 15 less the secant's exponent: Xr = 0 has exponent 1 and shift
    // 14. A zero cosine has exponent 47; the mask turns -32 into a valid shift of 0, and Sat
    // bounds the result.
    const int32 n = (15 - esec) & 31;
    const int32 sy = SinInt(Op14Yr), cy = CosInt(Op14Yr);
    const int32 sx = SinInt(Op14Xr);

    const int32 a = S16(Mul(Op14U, cy) - Mul(Op14F, sy));
    Op14Zrr = S16(Op14Zr + Sat((csec * a) >> n));
    Op14Xrr = S16(Op14Xr + Mul(Op14U, sy) + Mul(Op14F, cy));
    const int32 b = S16(Mul(Op14U, cy) + Mul(Op14F, sy));
    Op14Yrr = S16(Op14Yr + Op14L - Sat((sx * ((csec * b) >> 15)) >> n));
}

// Applies the Z, Y and X angles in that order, and the order affects the result. Each stage is cut
// to 16 bits before the next reads it.
void DSPOp1C()
{
    const int32 sz = SinInt(Op1CZ), cz = CosInt(Op1CZ);
    const int32 sy = SinInt(Op1CY), cy = CosInt(Op1CY);
    const int32 sx = SinInt(Op1CX), cx = CosInt(Op1CX);

    const int32 x1 = S16(Mul(Op1CXBR, cz) + Mul(Op1CYBR, sz));
    const int32 y1 = S16(-(Mul(Op1CXBR, sz) + Mul(Op1CYBR, cz)));
    const int32 z1 = Op1CZBR;
    const int32 x2 = S16(Mul(x1, cy) - Mul(z1, sy));
    const int32 y2 = y1;
    const int32 z2 = S16(Mul(x1, sy) + Mul(z1, cy));

    Op1CXAR = S16(x2);
    Op1CYAR = S16(Mul(y2, cx) + Mul(z2, sx));
    // Negating sx inside the product rounds differently from negating a Mul: y2 = sx = 1 gives -1
    // here, not 0.
    Op1CZAR = S16(-(((y2 * -sx) >> 15) + Mul(z2, cx)));
}

void DSPOp0F()
{
    Op0FPass = 0;
}

void DSPOp2F()
{
    Op2FSize = 0x100;
}
