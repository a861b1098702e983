// The four handler tables of the 65c816, one per accumulator and index width. Each row is one
// high nibble of the opcode, each column one low nibble.
#include "core/cpu_instructions.h"
#include "core/cpu_ops.h"

// Maps each opcode byte straight to its handler, with the choice of table settling the operand
// widths. A handler name ends in M1 or M0 where the accumulator or memory width matters, in X1 or
// X0 where the index width does, and has no suffix where one handler serves all four tables.
// MrvResetCPU installs the first table in ICPU.opcode_table; from then on the table in use has to
// match the M and X flags whenever an instruction changes them. A given position must stand for
// the same opcode in all four tables.
const CpuOpcode MrvOpcodesM1X1[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M1,  Op02,    Op03M1,  Op04M1,  Op05M1,  Op06M1,  Op07M1,  Op08,    Op09M1,  Op0AM1,  Op0B,    Op0CM1,  Op0DM1,  Op0EM1,  Op0FM1,
    /* 1x */ Op10,    Op11M1,  Op12M1,  Op13M1,  Op14M1,  Op15M1,  Op16M1,  Op17M1,  Op18,    Op19M1,  Op1AM1,  Op1B,    Op1CM1,  Op1DM1,  Op1EM1,  Op1FM1,
    /* 2x */ Op20,    Op21M1,  Op22,    Op23M1,  Op24M1,  Op25M1,  Op26M1,  Op27M1,  Op28,    Op29M1,  Op2AM1,  Op2B,    Op2CM1,  Op2DM1,  Op2EM1,  Op2FM1,
    /* 3x */ Op30,    Op31M1,  Op32M1,  Op33M1,  Op34M1,  Op35M1,  Op36M1,  Op37M1,  Op38,    Op39M1,  Op3AM1,  Op3B,    Op3CM1,  Op3DM1,  Op3EM1,  Op3FM1,
    /* 4x */ Op40,    Op41M1,  Op42,    Op43M1,  Op44X1,  Op45M1,  Op46M1,  Op47M1,  Op48M1,  Op49M1,  Op4AM1,  Op4B,    Op4C,    Op4DM1,  Op4EM1,  Op4FM1,
    /* 5x */ Op50,    Op51M1,  Op52M1,  Op53M1,  Op54X1,  Op55M1,  Op56M1,  Op57M1,  Op58,    Op59M1,  Op5AX1,  Op5B,    Op5C,    Op5DM1,  Op5EM1,  Op5FM1,
    /* 6x */ Op60,    Op61M1,  Op62,    Op63M1,  Op64M1,  Op65M1,  Op66M1,  Op67M1,  Op68M1,  Op69M1,  Op6AM1,  Op6B,    Op6C,    Op6DM1,  Op6EM1,  Op6FM1,
    /* 7x */ Op70,    Op71M1,  Op72M1,  Op73M1,  Op74M1,  Op75M1,  Op76M1,  Op77M1,  Op78,    Op79M1,  Op7AX1,  Op7B,    Op7C,    Op7DM1,  Op7EM1,  Op7FM1,
    /* 8x */ Op80,    Op81M1,  Op82,    Op83M1,  Op84X1,  Op85M1,  Op86X1,  Op87M1,  Op88X1,  Op89M1,  Op8AM1,  Op8B,    Op8CX1,  Op8DM1,  Op8EX1,  Op8FM1,
    /* 9x */ Op90,    Op91M1,  Op92M1,  Op93M1,  Op94X1,  Op95M1,  Op96X1,  Op97M1,  Op98M1,  Op99M1,  Op9A,    Op9BX1,  Op9CM1,  Op9DM1,  Op9EM1,  Op9FM1,
    /* Ax */ OpA0X1,  OpA1M1,  OpA2X1,  OpA3M1,  OpA4X1,  OpA5M1,  OpA6X1,  OpA7M1,  OpA8X1,  OpA9M1,  OpAAX1,  OpAB,    OpACX1,  OpADM1,  OpAEX1,  OpAFM1,
    /* Bx */ OpB0,    OpB1M1,  OpB2M1,  OpB3M1,  OpB4X1,  OpB5M1,  OpB6X1,  OpB7M1,  OpB8,    OpB9M1,  OpBAX1,  OpBBX1,  OpBCX1,  OpBDM1,  OpBEX1,  OpBFM1,
    /* Cx */ OpC0X1,  OpC1M1,  OpC2,    OpC3M1,  OpC4X1,  OpC5M1,  OpC6M1,  OpC7M1,  OpC8X1,  OpC9M1,  OpCAX1,  OpCB,    OpCCX1,  OpCDM1,  OpCEM1,  OpCFM1,
    /* Dx */ OpD0,    OpD1M1,  OpD2M1,  OpD3M1,  OpD4,    OpD5M1,  OpD6M1,  OpD7M1,  OpD8,    OpD9M1,  OpDAX1,  OpDB,    OpDC,    OpDDM1,  OpDEM1,  OpDFM1,
    /* Ex */ OpE0X1,  OpE1M1,  OpE2,    OpE3M1,  OpE4X1,  OpE5M1,  OpE6M1,  OpE7M1,  OpE8X1,  OpE9M1,  OpEA,    OpEB,    OpECX1,  OpEDM1,  OpEEM1,  OpEFM1,
    /* Fx */ OpF0,    OpF1M1,  OpF2M1,  OpF3M1,  OpF4,    OpF5M1,  OpF6M1,  OpF7M1,  OpF8,    OpF9M1,  OpFAX1,  OpFB,    OpFC,    OpFDM1,  OpFEM1,  OpFFM1,
};

// Only the X entries differ from MrvOpcodesM1X1, the first being 0x44; rows 0 to 3 and row 6 are
// identical. The width also sets the length of an immediate operand. The bytes A2 34 12 load $1234
// through OpA2X0, while OpA2X1 would load $34 and leave 12 to be run as the next opcode, so a
// stale table loses step with the code. Indexed loads such as OpBDM1 are shared with the 8-bit
// index table, which works because the 65c816 keeps the high bytes of X and Y at zero while the X
// flag is set.
const CpuOpcode MrvOpcodesM1X0[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M1,  Op02,    Op03M1,  Op04M1,  Op05M1,  Op06M1,  Op07M1,  Op08,    Op09M1,  Op0AM1,  Op0B,    Op0CM1,  Op0DM1,  Op0EM1,  Op0FM1,
    /* 1x */ Op10,    Op11M1,  Op12M1,  Op13M1,  Op14M1,  Op15M1,  Op16M1,  Op17M1,  Op18,    Op19M1,  Op1AM1,  Op1B,    Op1CM1,  Op1DM1,  Op1EM1,  Op1FM1,
    /* 2x */ Op20,    Op21M1,  Op22,    Op23M1,  Op24M1,  Op25M1,  Op26M1,  Op27M1,  Op28,    Op29M1,  Op2AM1,  Op2B,    Op2CM1,  Op2DM1,  Op2EM1,  Op2FM1,
    /* 3x */ Op30,    Op31M1,  Op32M1,  Op33M1,  Op34M1,  Op35M1,  Op36M1,  Op37M1,  Op38,    Op39M1,  Op3AM1,  Op3B,    Op3CM1,  Op3DM1,  Op3EM1,  Op3FM1,
    /* 4x */ Op40,    Op41M1,  Op42,    Op43M1,  Op44X0,  Op45M1,  Op46M1,  Op47M1,  Op48M1,  Op49M1,  Op4AM1,  Op4B,    Op4C,    Op4DM1,  Op4EM1,  Op4FM1,
    /* 5x */ Op50,    Op51M1,  Op52M1,  Op53M1,  Op54X0,  Op55M1,  Op56M1,  Op57M1,  Op58,    Op59M1,  Op5AX0,  Op5B,    Op5C,    Op5DM1,  Op5EM1,  Op5FM1,
    /* 6x */ Op60,    Op61M1,  Op62,    Op63M1,  Op64M1,  Op65M1,  Op66M1,  Op67M1,  Op68M1,  Op69M1,  Op6AM1,  Op6B,    Op6C,    Op6DM1,  Op6EM1,  Op6FM1,
    /* 7x */ Op70,    Op71M1,  Op72M1,  Op73M1,  Op74M1,  Op75M1,  Op76M1,  Op77M1,  Op78,    Op79M1,  Op7AX0,  Op7B,    Op7C,    Op7DM1,  Op7EM1,  Op7FM1,
    /* 8x */ Op80,    Op81M1,  Op82,    Op83M1,  Op84X0,  Op85M1,  Op86X0,  Op87M1,  Op88X0,  Op89M1,  Op8AM1,  Op8B,    Op8CX0,  Op8DM1,  Op8EX0,  Op8FM1,
    /* 9x */ Op90,    Op91M1,  Op92M1,  Op93M1,  Op94X0,  Op95M1,  Op96X0,  Op97M1,  Op98M1,  Op99M1,  Op9A,    Op9BX0,  Op9CM1,  Op9DM1,  Op9EM1,  Op9FM1,
    /* Ax */ OpA0X0,  OpA1M1,  OpA2X0,  OpA3M1,  OpA4X0,  OpA5M1,  OpA6X0,  OpA7M1,  OpA8X0,  OpA9M1,  OpAAX0,  OpAB,    OpACX0,  OpADM1,  OpAEX0,  OpAFM1,
    /* Bx */ OpB0,    OpB1M1,  OpB2M1,  OpB3M1,  OpB4X0,  OpB5M1,  OpB6X0,  OpB7M1,  OpB8,    OpB9M1,  OpBAX0,  OpBBX0,  OpBCX0,  OpBDM1,  OpBEX0,  OpBFM1,
    /* Cx */ OpC0X0,  OpC1M1,  OpC2,    OpC3M1,  OpC4X0,  OpC5M1,  OpC6M1,  OpC7M1,  OpC8X0,  OpC9M1,  OpCAX0,  OpCB,    OpCCX0,  OpCDM1,  OpCEM1,  OpCFM1,
    /* Dx */ OpD0,    OpD1M1,  OpD2M1,  OpD3M1,  OpD4,    OpD5M1,  OpD6M1,  OpD7M1,  OpD8,    OpD9M1,  OpDAX0,  OpDB,    OpDC,    OpDDM1,  OpDEM1,  OpDFM1,
    /* Ex */ OpE0X0,  OpE1M1,  OpE2,    OpE3M1,  OpE4X0,  OpE5M1,  OpE6M1,  OpE7M1,  OpE8X0,  OpE9M1,  OpEA,    OpEB,    OpECX0,  OpEDM1,  OpEEM1,  OpEFM1,
    /* Fx */ OpF0,    OpF1M1,  OpF2M1,  OpF3M1,  OpF4,    OpF5M1,  OpF6M1,  OpF7M1,  OpF8,    OpF9M1,  OpFAX0,  OpFB,    OpFC,    OpFDM1,  OpFEM1,  OpFFM1,
};

// Both widths are 16 bits, the state that REP #$30 gives in native mode. Every M1 entry of
// MrvOpcodesM1X0 becomes M0 and the X0 entries stay. Register transfers follow the width of their
// destination: 0x8A and 0x98 write the accumulator and carry M, while 0xA8 and 0xAA write an index
// register and carry X. Pushes split the same way, 0x48 by M but 0x5A and 0xDA by X. Opcodes 0x62,
// 0xD4 and 0xF4 push 16 bits whatever the flags say, so they need no suffix.
const CpuOpcode MrvOpcodesM0X0[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M0,  Op02,    Op03M0,  Op04M0,  Op05M0,  Op06M0,  Op07M0,  Op08,    Op09M0,  Op0AM0,  Op0B,    Op0CM0,  Op0DM0,  Op0EM0,  Op0FM0,
    /* 1x */ Op10,    Op11M0,  Op12M0,  Op13M0,  Op14M0,  Op15M0,  Op16M0,  Op17M0,  Op18,    Op19M0,  Op1AM0,  Op1B,    Op1CM0,  Op1DM0,  Op1EM0,  Op1FM0,
    /* 2x */ Op20,    Op21M0,  Op22,    Op23M0,  Op24M0,  Op25M0,  Op26M0,  Op27M0,  Op28,    Op29M0,  Op2AM0,  Op2B,    Op2CM0,  Op2DM0,  Op2EM0,  Op2FM0,
    /* 3x */ Op30,    Op31M0,  Op32M0,  Op33M0,  Op34M0,  Op35M0,  Op36M0,  Op37M0,  Op38,    Op39M0,  Op3AM0,  Op3B,    Op3CM0,  Op3DM0,  Op3EM0,  Op3FM0,
    /* 4x */ Op40,    Op41M0,  Op42,    Op43M0,  Op44X0,  Op45M0,  Op46M0,  Op47M0,  Op48M0,  Op49M0,  Op4AM0,  Op4B,    Op4C,    Op4DM0,  Op4EM0,  Op4FM0,
    /* 5x */ Op50,    Op51M0,  Op52M0,  Op53M0,  Op54X0,  Op55M0,  Op56M0,  Op57M0,  Op58,    Op59M0,  Op5AX0,  Op5B,    Op5C,    Op5DM0,  Op5EM0,  Op5FM0,
    /* 6x */ Op60,    Op61M0,  Op62,    Op63M0,  Op64M0,  Op65M0,  Op66M0,  Op67M0,  Op68M0,  Op69M0,  Op6AM0,  Op6B,    Op6C,    Op6DM0,  Op6EM0,  Op6FM0,
    /* 7x */ Op70,    Op71M0,  Op72M0,  Op73M0,  Op74M0,  Op75M0,  Op76M0,  Op77M0,  Op78,    Op79M0,  Op7AX0,  Op7B,    Op7C,    Op7DM0,  Op7EM0,  Op7FM0,
    /* 8x */ Op80,    Op81M0,  Op82,    Op83M0,  Op84X0,  Op85M0,  Op86X0,  Op87M0,  Op88X0,  Op89M0,  Op8AM0,  Op8B,    Op8CX0,  Op8DM0,  Op8EX0,  Op8FM0,
    /* 9x */ Op90,    Op91M0,  Op92M0,  Op93M0,  Op94X0,  Op95M0,  Op96X0,  Op97M0,  Op98M0,  Op99M0,  Op9A,    Op9BX0,  Op9CM0,  Op9DM0,  Op9EM0,  Op9FM0,
    /* Ax */ OpA0X0,  OpA1M0,  OpA2X0,  OpA3M0,  OpA4X0,  OpA5M0,  OpA6X0,  OpA7M0,  OpA8X0,  OpA9M0,  OpAAX0,  OpAB,    OpACX0,  OpADM0,  OpAEX0,  OpAFM0,
    /* Bx */ OpB0,    OpB1M0,  OpB2M0,  OpB3M0,  OpB4X0,  OpB5M0,  OpB6X0,  OpB7M0,  OpB8,    OpB9M0,  OpBAX0,  OpBBX0,  OpBCX0,  OpBDM0,  OpBEX0,  OpBFM0,
    /* Cx */ OpC0X0,  OpC1M0,  OpC2,    OpC3M0,  OpC4X0,  OpC5M0,  OpC6M0,  OpC7M0,  OpC8X0,  OpC9M0,  OpCAX0,  OpCB,    OpCCX0,  OpCDM0,  OpCEM0,  OpCFM0,
    /* Dx */ OpD0,    OpD1M0,  OpD2M0,  OpD3M0,  OpD4,    OpD5M0,  OpD6M0,  OpD7M0,  OpD8,    OpD9M0,  OpDAX0,  OpDB,    OpDC,    OpDDM0,  OpDEM0,  OpDFM0,
    /* Ex */ OpE0X0,  OpE1M0,  OpE2,    OpE3M0,  OpE4X0,  OpE5M0,  OpE6M0,  OpE7M0,  OpE8X0,  OpE9M0,  OpEA,    OpEB,    OpECX0,  OpEDM0,  OpEEM0,  OpEFM0,
    /* Fx */ OpF0,    OpF1M0,  OpF2M0,  OpF3M0,  OpF4,    OpF5M0,  OpF6M0,  OpF7M0,  OpF8,    OpF9M0,  OpFAX0,  OpFB,    OpFC,    OpFDM0,  OpFEM0,  OpFFM0,
};

// Takes its M0 entries from MrvOpcodesM0X0 and its X1 entries from MrvOpcodesM1X1, so a handler
// changed in either of those tables has to be changed here too. SEP #$10 leads here from the
// all-16-bit state, as it sets X alone. Block moves 0x44 and 0x54 carry X rather than M because
// their byte count is the full 16-bit accumulator in either M state, while the index width governs
// their addresses. Opcodes 0x28, 0x40, 0xC2, 0xE2 and 0xFB can change the widths themselves, yet
// each uses one handler in all four tables.
const CpuOpcode MrvOpcodesM0X1[256] = {
    //       x0       x1       x2       x3       x4       x5       x6       x7       x8       x9       xA       xB       xC       xD       xE       xF
    /* 0x */ Op00,    Op01M0,  Op02,    Op03M0,  Op04M0,  Op05M0,  Op06M0,  Op07M0,  Op08,    Op09M0,  Op0AM0,  Op0B,    Op0CM0,  Op0DM0,  Op0EM0,  Op0FM0,
    /* 1x */ Op10,    Op11M0,  Op12M0,  Op13M0,  Op14M0,  Op15M0,  Op16M0,  Op17M0,  Op18,    Op19M0,  Op1AM0,  Op1B,    Op1CM0,  Op1DM0,  Op1EM0,  Op1FM0,
    /* 2x */ Op20,    Op21M0,  Op22,    Op23M0,  Op24M0,  Op25M0,  Op26M0,  Op27M0,  Op28,    Op29M0,  Op2AM0,  Op2B,    Op2CM0,  Op2DM0,  Op2EM0,  Op2FM0,
    /* 3x */ Op30,    Op31M0,  Op32M0,  Op33M0,  Op34M0,  Op35M0,  Op36M0,  Op37M0,  Op38,    Op39M0,  Op3AM0,  Op3B,    Op3CM0,  Op3DM0,  Op3EM0,  Op3FM0,
    /* 4x */ Op40,    Op41M0,  Op42,    Op43M0,  Op44X1,  Op45M0,  Op46M0,  Op47M0,  Op48M0,  Op49M0,  Op4AM0,  Op4B,    Op4C,    Op4DM0,  Op4EM0,  Op4FM0,
    /* 5x */ Op50,    Op51M0,  Op52M0,  Op53M0,  Op54X1,  Op55M0,  Op56M0,  Op57M0,  Op58,    Op59M0,  Op5AX1,  Op5B,    Op5C,    Op5DM0,  Op5EM0,  Op5FM0,
    /* 6x */ Op60,    Op61M0,  Op62,    Op63M0,  Op64M0,  Op65M0,  Op66M0,  Op67M0,  Op68M0,  Op69M0,  Op6AM0,  Op6B,    Op6C,    Op6DM0,  Op6EM0,  Op6FM0,
    /* 7x */ Op70,    Op71M0,  Op72M0,  Op73M0,  Op74M0,  Op75M0,  Op76M0,  Op77M0,  Op78,    Op79M0,  Op7AX1,  Op7B,    Op7C,    Op7DM0,  Op7EM0,  Op7FM0,
    /* 8x */ Op80,    Op81M0,  Op82,    Op83M0,  Op84X1,  Op85M0,  Op86X1,  Op87M0,  Op88X1,  Op89M0,  Op8AM0,  Op8B,    Op8CX1,  Op8DM0,  Op8EX1,  Op8FM0,
    /* 9x */ Op90,    Op91M0,  Op92M0,  Op93M0,  Op94X1,  Op95M0,  Op96X1,  Op97M0,  Op98M0,  Op99M0,  Op9A,    Op9BX1,  Op9CM0,  Op9DM0,  Op9EM0,  Op9FM0,
    /* Ax */ OpA0X1,  OpA1M0,  OpA2X1,  OpA3M0,  OpA4X1,  OpA5M0,  OpA6X1,  OpA7M0,  OpA8X1,  OpA9M0,  OpAAX1,  OpAB,    OpACX1,  OpADM0,  OpAEX1,  OpAFM0,
    /* Bx */ OpB0,    OpB1M0,  OpB2M0,  OpB3M0,  OpB4X1,  OpB5M0,  OpB6X1,  OpB7M0,  OpB8,    OpB9M0,  OpBAX1,  OpBBX1,  OpBCX1,  OpBDM0,  OpBEX1,  OpBFM0,
    /* Cx */ OpC0X1,  OpC1M0,  OpC2,    OpC3M0,  OpC4X1,  OpC5M0,  OpC6M0,  OpC7M0,  OpC8X1,  OpC9M0,  OpCAX1,  OpCB,    OpCCX1,  OpCDM0,  OpCEM0,  OpCFM0,
    /* Dx */ OpD0,    OpD1M0,  OpD2M0,  OpD3M0,  OpD4,    OpD5M0,  OpD6M0,  OpD7M0,  OpD8,    OpD9M0,  OpDAX1,  OpDB,    OpDC,    OpDDM0,  OpDEM0,  OpDFM0,
    /* Ex */ OpE0X1,  OpE1M0,  OpE2,    OpE3M0,  OpE4X1,  OpE5M0,  OpE6M0,  OpE7M0,  OpE8X1,  OpE9M0,  OpEA,    OpEB,    OpECX1,  OpEDM0,  OpEEM0,  OpEFM0,
    /* Fx */ OpF0,    OpF1M0,  OpF2M0,  OpF3M0,  OpF4,    OpF5M0,  OpF6M0,  OpF7M0,  OpF8,    OpF9M0,  OpFAX1,  OpFB,    OpFC,    OpFDM0,  OpFEM0,  OpFFM0,
};
