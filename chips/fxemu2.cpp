// SuperFX (GSU): the instruction set.
//
// The four handler sets are folded into one interpreter that is told which set it stands for:
//   kSetA  called for the instruction governed by TO, FROM R0-R14, ALT and for delay slots;
//   kSetB  after FROM R15 / WITH R15 (R15 is the source);
//   kSetC  after WITH R0-R14 ($1n is MOVE, $Bn is MOVES);
//   kSetD  the top level of a run: STOP ends the run, branches test the budget and the
//          256-colour PLOT does not dither.
// A top-level loop stands for the threaded dispatch, so the stack never grows with the run.
#include <array>
#include <utility>

#include "chips/fxinst.h"

namespace {

enum HandlerSet { kSetA, kSetB, kSetC, kSetD };

SfxStateBlock &S = SfxState;

uint16 pc;        // fetch position within the program bank
uint8 pipe;       // opcode being executed on entry; the next one on exit
uint8 alt;        // prefix state 0-3
uint8 sreg, dreg; // source and destination register numbers
uint8 withr15sk;
bool run_ended;

inline uint8 Fetch() { return SfxCPB[pc++]; }
inline void NextPipe() { pipe = Fetch(); }
inline uint32 R(uint32 n) { return S.SfxR[n] & 0xFFFF; }
inline uint32 Rs() { return R(sreg); }

// Writes a register: R14 refreshes the ROM buffer, R15 is a jump (the pipe byte, already
// fetched, runs first).
inline void SetReg(uint32 n, uint32 v)
{
    v &= 0xFFFF;
    S.SfxR[n] = v;
    if (n == 14)
        SfxRefreshRomBuffer();
    else if (n == 15)
        pc = static_cast<uint16>(v);
}

inline void Result(uint32 v)
{
    SetReg(dreg, v);
}

inline void SZ(uint32 v) { S.SfxSignZero = v & 0xFFFF; }

inline uint32 RamOffset(uint32 a) { return SfxRamBankOffset(S.SfxRAMBR) + (a & 0xFFFF); }
inline uint8 RamRead(uint32 offset) { return sfxramdata[offset & (kSfxRamSize - 1)]; }
inline void RamWrite(uint32 offset, uint8 v) { sfxramdata[offset & (kSfxRamSize - 1)] = v; }

uint32 LoadWord(uint32 a, bool pair_xor)
{
    const uint32 lo = RamOffset(a);
    const uint32 hi = RamOffset(pair_xor ? (a ^ 1) : (a + 1));
    S.SfxLastRamAdr = lo;
    return RamRead(lo) | (RamRead(hi) << 8);
}

void StoreWord(uint32 a, uint32 v, bool pair_xor)
{
    const uint32 lo = RamOffset(a);
    const uint32 hi = RamOffset(pair_xor ? (a ^ 1) : (a + 1));
    S.SfxLastRamAdr = lo;
    RamWrite(lo, static_cast<uint8>(v));
    RamWrite(hi, static_cast<uint8>(v >> 8));
}

inline uint8 RomBufferByte() { return *SfxRomBufPtr; }

void SetColour(uint32 v)
{
    v &= 0xFF;
    if (S.SfxPOR & 0x04) v = (v & 0xF0) | (v >> 4);
    if (S.SfxPOR & 0x08) v = (S.SfxCOLR & 0xF0) | (v & 0x0F);
    if (v != S.SfxCOLR) {
        S.SfxCOLR = v;
        SfxRefreshColourMasks();
    }
}

inline uint32 Planes() { return (S.SfxSCMR & 3) == 0 ? 2 : (S.SfxSCMR & 3) == 3 ? 8 : 4; }

// Host-side row address of pixel (x, y) in character c of a screen with the given planes;
// every plane byte is folded into RAM.
inline uint32 RowOffset(uint32 base, int32 c, uint32 y, uint32 planes)
{
    return base + static_cast<uint32>(c) * planes * 8 + 2 * (y & 7);
}

inline uint32 PlaneByte(uint32 row, uint32 k) { return row + (k >> 1) * 16 + (k & 1); }

// PLOT, specialised at compile time: the mode is chosen once, when it changes, so a pixel costs
// a character look-up and one masked clear and set per plane pair.
template <uint32 kPlanes, bool kOpaque, bool kDither, bool kFreeze>
void PlotWith()
{
    NextPipe();
    // Everything is read before the first RAM byte is written, so the stores cannot force the
    // registers and masks to be read again.
    const uint32 r1 = S.SfxR[1];
    const uint32 x = r1 & 0xFF, y = S.SfxR[2] & 0xFF;
    S.SfxR[1] = (r1 + 1) & 0xFFFF;
    const int32 c = sfxclineloc ? sfxclineloc[x * 256 + y] : -1;
    constexpr uint32 kMask = kPlanes == 2 ? 3 : kPlanes == 4 || kFreeze ? 0x0F : 0xFF;
    // The transparency test looks at COLR's low bits, also where dither plots the high nibble.
    if (c < 0 || !(kOpaque || (S.SfxCOLR & kMask))) return;
    constexpr uint32 kDitherMasks = kPlanes == 8 ? kPcalSwap : kPcalHigh;
    const uint16 *m = fxbitpcal[kDither && ((x ^ y) & 1) ? kDitherMasks : kPcalColour];
    uint16 set[kPlanes / 2];
    for (uint32 p = 0; p < kPlanes / 2; p++) set[p] = m[p];
    const uint32 keep = fxxand[x];
    uint8 *const ram = sfxramdata;
    // Rows start on even offsets, so both bytes of a pair stay inside the folded RAM.
    const uint32 row = RowOffset(SCBRrel, c, y, kPlanes);
    for (uint32 p = 0; p < kPlanes / 2; p++) {
        uint8 *at = ram + ((row + 16 * p) & (kSfxRamSize - 1));
        const uint32 w = ((at[0] | (at[1] << 8)) & keep) | (set[p] & ~keep);
        at[0] = static_cast<uint8>(w);
        at[1] = static_cast<uint8>(w >> 8);
    }
}

// Index bits: 0-1 depth, 2 opaque, 3 dither, 4 unused, 5 freeze high (256 colours only). The
// threaded set's 256-colour routines do not dither.
template <uint32 kIndex, bool kThreaded>
constexpr SfxPlotRoutine PlotRoutine()
{
    constexpr uint32 depth = kIndex & 3;
    constexpr uint32 planes = depth == 0 ? 2 : depth == 3 ? 8 : 4;
    constexpr bool dither = (kIndex & 8) && !(planes == 8 && kThreaded);
    return &PlotWith<planes, (kIndex & 4) != 0, dither, planes == 8 && (kIndex & 32)>;
}

template <bool kThreaded, size_t... I>
constexpr std::array<SfxPlotRoutine, 64> PlotTable(std::index_sequence<I...>)
{
    return {PlotRoutine<I, kThreaded>()...};
}

void Rpix()
{
    NextPipe();
    const uint32 x = R(1) & 0xFF, y = R(2) & 0xFF;
    const int32 c = sfxclineloc ? sfxclineloc[x * 256 + y] : -1;
    uint32 v = 0xFF;
    if (c >= 0) {
        v = 0;
        const uint32 n = Planes();
        const uint32 row = RowOffset((S.SfxSCBR & 0xFF) << 10, c, y, n);
        const uint8 bit = static_cast<uint8>(0x80 >> (x & 7));
        for (uint32 k = 0; k < n; k++)
            if (RamRead(PlaneByte(row, k)) & bit) v |= 1u << k;
    }
    Result(v);
    SZ(v);
}

void Add(uint32 s, uint32 o, uint32 carry_in)
{
    const uint32 r = s + o + carry_in;
    S.SfxCarry = r >= 0x10000;
    S.SfxOverflow = (~(s ^ o) & (o ^ r) & 0x8000) != 0;
    NextPipe();
    Result(r);
    SZ(r);
}

uint32 Sub(uint32 s, uint32 o, uint32 borrow)
{
    const int32 r = static_cast<int32>(s) - static_cast<int32>(o) - static_cast<int32>(borrow);
    S.SfxCarry = r >= 0;
    S.SfxOverflow = ((s ^ o) & (s ^ static_cast<uint32>(r)) & 0x8000) != 0;
    SZ(static_cast<uint32>(r));
    return static_cast<uint32>(r) & 0xFFFF;
}

inline void Logic(uint32 r)
{
    NextPipe();
    Result(r);
    SZ(r);
}

bool Condition(uint8 op)
{
    const bool s = (S.SfxSignZero & 0x88000) != 0;
    const bool z = (S.SfxSignZero & 0xFFFF) == 0;
    const bool c = S.SfxCarry & 1;
    const bool v = S.SfxOverflow & 1;
    switch (op) {
    case 0x05: return true;
    case 0x06: return s == v;
    case 0x07: return s != v;
    case 0x08: return !z;
    case 0x09: return z;
    case 0x0A: return !s;
    case 0x0B: return s;
    case 0x0C: return !c;
    case 0x0D: return c;
    case 0x0E: return !v;
    default: return v;
    }
}

void Exec(HandlerSet set);

// Prefixes and delay slots call the handler of the instruction they govern. A bank full of
// prefixes would nest without end: past this depth the governed byte only moves the pipe on.
constexpr int kMaxNesting = 256;
int nesting;
int32 steps;  // instruction bytes executed in this run, prefixes and delay slots included

void Nested(HandlerSet set)
{
    steps++;
    if (nesting >= kMaxNesting) {
        NextPipe();
        return;
    }
    nesting++;
    Exec(set);
    nesting--;
}

// The instruction whose opcode is in the pipe, run through the given set, with a prefix
// state restored afterwards by the caller.
inline HandlerSet CallSet(HandlerSet set) { return set == kSetD ? kSetA : set; }

void Moves(uint32 v)
{
    NextPipe();
    S.SfxOverflow = (v & 0x80) != 0;
    SZ(v);
    Result(v);
}

void Exec(HandlerSet set)
{
    const uint8 op = pipe;
    const uint32 n = op & 0x0F;
    S.SfxR[15] = pc;  // R15 read as an operand: the byte after the opcode

    switch (op >> 4) {
    case 0x0:
        switch (op) {
        case 0x00: // STOP
            NextPipe();
            S.SfxSFR &= 0xFFDF;
            if (!(S.SfxCFGR & 0x80)) S.SfxSFR |= 0x8000;
            ChangeOps = static_cast<int32>(static_cast<uint32>(ChangeOps) +
                                           static_cast<uint32>(NumberOfOpcodes) - 0x10000000u);
            NumberOfOpcodes = 1;
            if (set == kSetD)
                run_ended = true;
            else
                pipe = 0;  // the caller's next dispatch is a second STOP
            return;
        case 0x01: NextPipe(); return;
        case 0x02: {
            const uint32 line = R(15) & 0xFFF0;
            if (S.SfxCBR != line && S.SfxCacheActive != 1) {
                S.SfxCBR = line;
                S.SfxCacheActive = 1;
            }
            NextPipe();
            return;
        }
        case 0x03: {
            const uint32 v = Rs();
            S.SfxCarry = v & 1;
            Logic(v >> 1);
            return;
        }
        case 0x04: {
            const uint32 v = Rs();
            const uint32 r = ((v << 1) | (S.SfxCarry & 1)) & 0xFFFF;
            S.SfxCarry = v >> 15;
            Logic(r);
            return;
        }
        default: { // branches: d, delay slot, then on at X + 2 + d
            const int8 d = static_cast<int8>(Fetch());
            const uint16 target = static_cast<uint16>(pc + d);
            NextPipe();
            if (Condition(op)) pc = target;
            Nested(CallSet(set));
            return;
        }
        }

    case 0x1: // TO / MOVE
        if (set == kSetC) {
            NextPipe();
            SetReg(n, Rs());
            return;
        }
        if (set == kSetB && S.SfxB) {
            NextPipe();
            SetReg(n, R(15));
            withr15sk = 1;
            return;
        }
        dreg = static_cast<uint8>(n);
        NextPipe();
        Nested(set == kSetB ? kSetB : kSetA);
        if (set == kSetB) withr15sk = 1;
        if (n == 14) SfxRefreshRomBuffer();
        dreg = 0;
        return;

    case 0x2: // WITH
        sreg = dreg = static_cast<uint8>(n);
        S.SfxB = 1;
        NextPipe();
        if (n == 15) {
            withr15sk = 0;
            Nested(kSetB);
        } else {
            Nested(kSetC);
            if (n == 14) SfxRefreshRomBuffer();
        }
        S.SfxB = 0;
        sreg = dreg = 0;
        return;

    case 0x3:
        if (n < 12) {
            const uint32 a = R(n);
            if (alt == 1) {
                const uint32 at = RamOffset(a);
                S.SfxLastRamAdr = at;
                RamWrite(at, static_cast<uint8>(Rs()));
            } else {
                StoreWord(a, Rs(), true);
            }
            NextPipe();
            return;
        }
        if (n == 12) { // LOOP
            const uint32 r12 = (R(12) - 1) & 0xFFFF;
            SZ(r12);
            NextPipe();
            SetReg(12, r12);
            if (r12 != 0) SetReg(15, R(13));
            return;
        }
        { // ALT1-ALT3
            const uint8 k = static_cast<uint8>(n - 12);
            S.SfxB = 0;
            alt = static_cast<uint8>(alt | k);
            NextPipe();
            HandlerSet next = kSetA;
            if (set == kSetC) next = kSetC;
            if (set == kSetB && k == 1) next = kSetB;
            Nested(next);
            alt = 0;
            return;
        }

    case 0x4:
        if (n < 12) {
            const uint32 a = R(n);
            uint32 v;
            if (alt == 1) {
                const uint32 at = RamOffset(a);
                S.SfxLastRamAdr = at;
                v = RamRead(at);
            } else {
                v = LoadWord(a, true);
            }
            NextPipe();
            Result(v);
            return;
        }
        switch (op) {
        case 0x4C:
            if (alt == 1)
                Rpix();
            else
                (set == kSetD ? SfxPlotD : SfxPlotA)();
            return;
        case 0x4D: {
            const uint32 v = Rs();
            Logic(((v >> 8) | (v << 8)) & 0xFFFF);
            return;
        }
        case 0x4E:
            if (alt == 1) {
                S.SfxPOR = Rs();
                UpdatePORSCMR();
            } else {
                SetColour(Rs());
            }
            NextPipe();
            return;
        default:
            Logic(Rs() ^ 0xFFFF);
            return;
        }

    case 0x5:
        switch (alt) {
        case 0: Add(Rs(), R(n), 0); return;
        case 1: Add(Rs(), R(n), S.SfxCarry & 1); return;
        case 2: Add(Rs(), n, 0); return;
        default: Add(Rs(), n, S.SfxCarry & 1); return;
        }

    case 0x6: {
        uint32 r;
        switch (alt) {
        case 0: r = Sub(Rs(), R(n), 0); break;
        case 1: r = Sub(Rs(), R(n), 1 - (S.SfxCarry & 1)); break;
        case 2: r = Sub(Rs(), n, 0); break;
        default:
            Sub(Rs(), R(n), 0);
            NextPipe();
            return;
        }
        NextPipe();
        Result(r);
        return;
    }

    case 0x7:
        if (n == 0) { // MERGE
            const uint32 r = (R(7) & 0xFF00) | (R(8) >> 8);
            S.SfxSignZero = (r & 0xF0F0) ? 0 : 1;
            if (r & 0x8080) S.SfxSignZero |= 0x80000;
            S.SfxOverflow = (r & 0xC0C0) != 0;
            S.SfxCarry = (r & 0xE0E0) != 0;
            NextPipe();
            Result(r);
            return;
        }
        switch (alt) {
        case 0: Logic(Rs() & R(n)); return;
        case 1: Logic(Rs() & (R(n) ^ 0xFFFF)); return;
        case 2: Logic(Rs() & n); return;
        default: Logic(Rs() & (0xFFFF - n)); return;
        }

    case 0x8: {
        const uint32 s = Rs();
        uint32 r;
        switch (alt) {
        case 0: r = static_cast<uint32>(static_cast<int8>(s) * static_cast<int8>(R(n))); break;
        case 1: r = (s & 0xFF) * (R(n) & 0xFF); break;
        case 2: r = static_cast<uint32>(static_cast<int8>(s) * static_cast<int32>(n)); break;
        default: r = (s & 0xFF) * n; break;
        }
        Logic(r & 0xFFFF);
        return;
    }

    case 0x9:
        switch (op) {
        case 0x90: { // SBK
            const uint32 at = S.SfxLastRamAdr & (kSfxRamSize - 1);
            const uint32 v = Rs();
            RamWrite(at, static_cast<uint8>(v));
            RamWrite(at ^ 1, static_cast<uint8>(v >> 8));
            NextPipe();
            return;
        }
        case 0x91:
        case 0x92:
        case 0x93:
        case 0x94: {
            const uint32 v = R(15) + n;
            NextPipe();
            SetReg(11, v);
            return;
        }
        case 0x95: Logic(static_cast<uint32>(static_cast<int8>(Rs())) & 0xFFFF); return;
        case 0x96: {
            const uint32 v = Rs();
            S.SfxCarry = v & 1;
            uint32 r = ((v >> 1) | (v & 0x8000)) & 0xFFFF;
            if (alt == 1 && v == 0xFFFF) r = 0;
            Logic(r);
            return;
        }
        case 0x97: {
            const uint32 v = Rs();
            const uint32 r = (v >> 1) | ((S.SfxCarry & 1) << 15);
            S.SfxCarry = v & 1;
            Logic(r);
            return;
        }
        case 0x9E: {
            const uint32 r = Rs() & 0xFF;
            NextPipe();
            Result(r);
            SZ(r << 8);
            return;
        }
        case 0x9F: {
            const int32 p = static_cast<int16>(Rs()) * static_cast<int16>(R(6));
            const uint32 up = static_cast<uint32>(p);
            S.SfxCarry = (up >> 15) & 1;
            NextPipe();
            if (alt == 1) SetReg(4, up);
            Result(up >> 16);
            SZ(up >> 16);
            if (alt == 1 && dreg == 4) SetReg(4, up);
            return;
        }
        default: // $98-$9D
            if (alt == 1) { // LJMP
                const uint32 target = Rs();
                NextPipe();
                S.SfxPBR = R(n) & 0x7F;
                SfxCPB = SfxMemTable[S.SfxPBR];
                SetReg(15, target);
                S.SfxCacheActive = 0;
                const uint32 line = target & 0xFFF0;
                if (S.SfxCBR != line && S.SfxCacheActive != 1) {
                    S.SfxCBR = line;
                    S.SfxCacheActive = 1;
                }
            } else {
                NextPipe();
                SetReg(15, R(n));
            }
            return;
        }

    case 0xA: {
        const uint32 imm = Fetch();
        if (alt == 1) { // LMS
            const uint32 v = LoadWord(imm * 2, false);
            NextPipe();
            SetReg(n, v);
        } else if (alt == 2) { // SMS
            StoreWord(imm * 2, R(n), false);
            NextPipe();
        } else { // IBT
            NextPipe();
            SetReg(n, static_cast<uint32>(static_cast<int8>(imm)));
        }
        return;
    }

    case 0xB: // FROM / MOVES
        if (set == kSetC) {
            Moves(R(n));
            return;
        }
        if (set == kSetB && S.SfxB) {
            Moves(R(n));
            return;
        }
        sreg = static_cast<uint8>(n);
        NextPipe();
        Nested(n == 15 ? kSetB : kSetA);
        sreg = 0;
        return;

    case 0xC:
        if (n == 0) { // HIB
            const uint32 v = Rs();
            NextPipe();
            Result(v >> 8);
            SZ(v & 0xFF00);
            return;
        }
        switch (alt) {
        case 0: Logic(Rs() | R(n)); return;
        case 1: Logic(Rs() ^ R(n)); return;
        case 2: Logic(Rs() | n); return;
        default: Logic(Rs() ^ n); return;
        }

    case 0xD:
        if (n < 15) {
            const uint32 v = (R(n) + 1) & 0xFFFF;
            SZ(v);
            NextPipe();
            SetReg(n, v);
            return;
        }
        if (alt == 2) { // RAMB
            S.SfxRAMBR = Rs() & ((S.SfxnRamBanks - 1) & 3);
            SfxRAMMem = sfxramdata + SfxRamBankOffset(S.SfxRAMBR);
        } else if (alt == 3) { // ROMB
            S.SfxROMBR = Rs() & 0x7F;
            SfxCROM = SfxMemTable[S.SfxROMBR];
        } else { // GETC
            SetColour(RomBufferByte());
        }
        NextPipe();
        return;

    case 0xE:
        if (n < 15) {
            const uint32 v = (R(n) - 1) & 0xFFFF;
            SZ(v);
            NextPipe();
            SetReg(n, v);
            return;
        }
        {
            const uint32 b = RomBufferByte();
            uint32 r;
            switch (alt) {
            case 0: r = b; break;
            case 1: r = (Rs() & 0xFF) | (b << 8); break;
            case 2: r = (Rs() & 0xFF00) | b; break;
            default: r = static_cast<uint32>(static_cast<int8>(b)) & 0xFFFF; break;
            }
            NextPipe();
            Result(r);
            return;
        }

    default: { // $F0-$FF
        const uint32 lo = Fetch();
        const uint32 hi = Fetch();
        const uint32 w = lo | (hi << 8);
        if (alt == 1) { // LM
            const uint32 v = LoadWord(w, true);
            NextPipe();
            SetReg(n, v);
        } else if (alt == 2) { // SM
            StoreWord(w, R(n), true);
            NextPipe();
        } else { // IWT
            NextPipe();
            SetReg(n, w);
        }
        return;
    }
    }
}

} // namespace

// Constant tables: built by the compiler, ready before any reset.
constinit const std::array<SfxPlotRoutine, 64> PLOTJmpa = PlotTable<false>(std::make_index_sequence<64>());
constinit const std::array<SfxPlotRoutine, 64> PLOTJmpb = PlotTable<true>(std::make_index_sequence<64>());

void MainLoop()
{
    pc = static_cast<uint16>(S.SfxR[15]);
    pipe = static_cast<uint8>(S.SfxPIPE);
    alt = static_cast<uint8>((S.SfxSFR >> 8) & 3);
    sreg = static_cast<uint8>(S.SfxSREG & 15);
    dreg = static_cast<uint8>(S.SfxDREG & 15);
    SfxRAMMem = sfxramdata + SfxRamBankOffset(S.SfxRAMBR);
    SfxRomBufPtr = SfxVirtToHost(S.SfxRomBuffer);
    run_ended = false;
    nesting = 0;
    steps = 0;
    // Registers changed behind the window's back (a loaded state, a debugger) still plot right.
    UpdatePORSCMR();
    SfxRefreshColourMasks();
    for (;;) {
        const uint8 op = pipe;
        steps++;
        Exec(kSetD);
        if (run_ended) break;
        NumberOfOpcodes--;
        if (op >= 0x05 && op <= 0x0F && NumberOfOpcodes < 0) break;
        // Every instruction byte takes the chip at least one cycle, so a program that has used
        // up the cycles the chip's clock gave it would still be running on the chip too: it
        // goes on at a later line end, where it stops between two instructions exactly as it
        // would at a branch. No program the chip finishes in a frame is cut; a runaway one
        // (a damaged cartridge or state) costs at most a frame of the chip's clock per frame.
        if (steps >= SfxCycleAllowance) break;
    }
    SfxCycleAllowance -= steps;
    // Run exit.
    S.SfxR[15] = pc;
    S.SfxPIPE = pipe;
    S.SfxSFR = (S.SfxSFR & ~0x300u) | (static_cast<uint32>(alt) << 8);
    S.SfxSREG = sreg;
    S.SfxDREG = dreg;
}
