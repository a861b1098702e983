// Every 65c816 handler, one line per opcode, in opcode order: S(op) for the handlers that
// serve all widths, X(op) for the X1/X0 pairs and M(op) for the M1/M0 pairs.
#pragma once

// Expands one caller-supplied macro per opcode, so declarations and anything else built from the
// list share one record of which widths split a handler. Each row holds one high digit and each
// column one low digit, giving 256 entries whose position equals the opcode; keep that order,
// since tables are indexed by the fetched byte. Entries have no separators, so the macros passed
// in must supply their own.
#define MRV_CPU_OPCODE_LIST(S, X, M) \
  S(00) M(01) S(02) M(03) M(04) M(05) M(06) M(07) S(08) M(09) M(0A) S(0B) M(0C) M(0D) M(0E) M(0F) \
  S(10) M(11) M(12) M(13) M(14) M(15) M(16) M(17) S(18) M(19) M(1A) S(1B) M(1C) M(1D) M(1E) M(1F) \
  S(20) M(21) S(22) M(23) M(24) M(25) M(26) M(27) S(28) M(29) M(2A) S(2B) M(2C) M(2D) M(2E) M(2F) \
  S(30) M(31) M(32) M(33) M(34) M(35) M(36) M(37) S(38) M(39) M(3A) S(3B) M(3C) M(3D) M(3E) M(3F) \
  S(40) M(41) S(42) M(43) X(44) M(45) M(46) M(47) M(48) M(49) M(4A) S(4B) S(4C) M(4D) M(4E) M(4F) \
  S(50) M(51) M(52) M(53) X(54) M(55) M(56) M(57) S(58) M(59) X(5A) S(5B) S(5C) M(5D) M(5E) M(5F) \
  S(60) M(61) S(62) M(63) M(64) M(65) M(66) M(67) M(68) M(69) M(6A) S(6B) S(6C) M(6D) M(6E) M(6F) \
  S(70) M(71) M(72) M(73) M(74) M(75) M(76) M(77) S(78) M(79) X(7A) S(7B) S(7C) M(7D) M(7E) M(7F) \
  S(80) M(81) S(82) M(83) X(84) M(85) X(86) M(87) X(88) M(89) M(8A) S(8B) X(8C) M(8D) X(8E) M(8F) \
  S(90) M(91) M(92) M(93) X(94) M(95) X(96) M(97) M(98) M(99) S(9A) X(9B) M(9C) M(9D) M(9E) M(9F) \
  X(A0) M(A1) X(A2) M(A3) X(A4) M(A5) X(A6) M(A7) X(A8) M(A9) X(AA) S(AB) X(AC) M(AD) X(AE) M(AF) \
  S(B0) M(B1) M(B2) M(B3) X(B4) M(B5) X(B6) M(B7) S(B8) M(B9) X(BA) X(BB) X(BC) M(BD) X(BE) M(BF) \
  X(C0) M(C1) S(C2) M(C3) X(C4) M(C5) M(C6) M(C7) X(C8) M(C9) X(CA) S(CB) X(CC) M(CD) M(CE) M(CF) \
  S(D0) M(D1) M(D2) M(D3) S(D4) M(D5) M(D6) M(D7) S(D8) M(D9) X(DA) S(DB) S(DC) M(DD) M(DE) M(DF) \
  X(E0) M(E1) S(E2) M(E3) X(E4) M(E5) M(E6) M(E7) X(E8) M(E9) S(EA) S(EB) X(EC) M(ED) M(EE) M(EF) \
  S(F0) M(F1) M(F2) M(F3) S(F4) M(F5) M(F6) M(F7) S(F8) M(F9) X(FA) S(FB) S(FC) M(FD) M(FE) M(FF)

// A handler declared here serves every width, so one that depends on M or X must test P itself, as
// Op28 does through ClearIndexHighIfX.
#define MRV_DECLARE_OP_S(op) void Op##op();
// X1 means 8-bit index registers and X0 16-bit: X(44) declares Op44X1 and Op44X0.
#define MRV_DECLARE_OP_X(op) void Op##op##X1(); void Op##op##X0();
#define MRV_DECLARE_OP_M(op) void Op##op##M1(); void Op##op##M0();
// The signatures must match CpuOpcode, taking and returning nothing.
MRV_CPU_OPCODE_LIST(MRV_DECLARE_OP_S, MRV_DECLARE_OP_X, MRV_DECLARE_OP_M)
#undef MRV_DECLARE_OP_S
#undef MRV_DECLARE_OP_X
#undef MRV_DECLARE_OP_M
