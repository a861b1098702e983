// DSP-1 computations behind the commands. Operands and results are the chip's globals:
// they keep their values between commands (the matrices and the projection set-up are
// read by later commands).
#pragma once

#include "core/port.h"

extern int16 Op00Multiplicand, Op00Multiplier, Op00Result;
extern int16 Op20Multiplicand, Op20Multiplier, Op20Result;
extern int16 Op10Coefficient, Op10Exponent, Op10CoefficientR, Op10ExponentR;
extern int16 Op04Angle, Op04Radius, Op04Sin, Op04Cos;
extern int16 Op0CA, Op0CX1, Op0CY1, Op0CX2, Op0CY2;
extern int16 Op02FX, Op02FY, Op02FZ, Op02LFE, Op02LES, Op02AAS, Op02AZS;
extern int16 Op02VOF, Op02VVA, Op02CX, Op02CY;
extern int16 Op0AVS, Op0AA, Op0AB, Op0AC, Op0AD;
extern int16 Op06X, Op06Y, Op06Z, Op06H, Op06V;
extern uint16 Op06S;
extern int16 Op0EH, Op0EV, Op0EX, Op0EY;
extern int16 Op01m, Op01Zr, Op01Yr, Op01Xr;
extern int16 Op11m, Op11Zr, Op11Yr, Op11Xr;
extern int16 Op21m, Op21Zr, Op21Yr, Op21Xr;
extern int16 Op0DX, Op0DY, Op0DZ, Op0DF, Op0DL, Op0DU;
extern int16 Op1DX, Op1DY, Op1DZ, Op1DF, Op1DL, Op1DU;
extern int16 Op2DX, Op2DY, Op2DZ, Op2DF, Op2DL, Op2DU;
extern int16 Op03F, Op03L, Op03U, Op03X, Op03Y, Op03Z;
extern int16 Op13F, Op13L, Op13U, Op13X, Op13Y, Op13Z;
extern int16 Op23F, Op23L, Op23U, Op23X, Op23Y, Op23Z;
extern int16 Op0BX, Op0BY, Op0BZ, Op0BS;
extern int16 Op1BX, Op1BY, Op1BZ, Op1BS;
extern int16 Op2BX, Op2BY, Op2BZ, Op2BS;
extern int16 Op08X, Op08Y, Op08Z, Op08Ll, Op08Lh;
extern int16 Op18X, Op18Y, Op18Z, Op18R, Op18D;
extern int16 Op38X, Op38Y, Op38Z, Op38R, Op38D;
extern int16 Op28X, Op28Y, Op28Z, Op28R;
extern int16 Op14Zr, Op14Xr, Op14Yr, Op14U, Op14F, Op14L, Op14Zrr, Op14Xrr, Op14Yrr;
extern int16 Op1CX, Op1CY, Op1CZ, Op1CXBR, Op1CYBR, Op1CZBR, Op1CXAR, Op1CYAR, Op1CZAR;
extern int16 Op0FRamsize, Op0FPass;
extern int16 Op2FUnknown, Op2FSize;

extern int16 matrixA[9], matrixB[9], matrixC[9];

// Projection state of 0x02, read by 0x06, 0x0A and 0x0E.
extern double NAzsB, NAasB;
extern double ViewerXc, ViewerYc, ViewerZc;
extern double CenterX, CenterY;
extern int16 ScrDispl;
extern double RXRes, RYRes;

extern int16 DSPSinTable[256];
extern int16 MulTable[256];
// Seed i of the inverse: 2^22 / (128 + i) rounded, at most 0x7FFF. The chip keeps the same
// table in its data ROM from word 101 on.
constexpr int kDsp1InverseSeeds = 128;
constexpr int16 Dsp1InverseSeed(int i)
{
    const int32 d = 128 + i;
    const int32 v = (4194304 + d / 2) / d;
    return static_cast<int16>(v > 32767 ? 32767 : v);
}
extern int16 InvTable[kDsp1InverseSeeds];
extern double SinTable2[2048];
extern double CosTable2[2048];

// Builds every table; the double tables only the first time.
void DSP1BuildTables();

int16 SinInt(int16 a);
int16 CosInt(int16 a);
void DSP1_Inverse(int16 coefficient, int16 exponent, int16 *result, int16 *result_exponent);

// A double as the chip's conversion gives it: truncated, or -2^31 when NaN or out of range.
int32 DSP1Truncate(double value);

void DSPOp00();
void DSPOp20();
void DSPOp10();
void DSPOp04();
void DSPOp0C();
void DSPOp02();
void DSPOp0A();
void DSPOp06();
void DSPOp0E();
void DSPOp01();
void DSPOp11();
void DSPOp21();
void DSPOp0D();
void DSPOp1D();
void DSPOp2D();
void DSPOp03();
void DSPOp13();
void DSPOp23();
void DSPOp0B();
void DSPOp1B();
void DSPOp2B();
void DSPOp08();
void DSPOp18();
void DSPOp38();
void DSPOp28();
void DSPOp14();
void DSPOp1C();
void DSPOp0F();
void DSPOp2F();
