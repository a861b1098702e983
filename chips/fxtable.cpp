// SuperFX (GSU): the bank table, the character tables and the plot context.
#include "chips/fxinst.h"

// Builds the lookup data the GSU interpreter runs on and keeps the plot context in step with the
// registers. InitFxTables must come first: the colour masks are copied from tables it fills, and
// it leaves the layout pointer null until UpdatePORSCMR picks one. PLOT then combines the chosen
// layout, the screen base and the current colour's masks.
int32 *sfxclineloc;
uint32 SCBRrel;
int32 *sfx128lineloc;
int32 *sfx160lineloc;
int32 *sfx192lineloc;
int32 *sfxobjlineloc;
uint16 fxbit01[256], fxbit23[256], fxbit45[256], fxbit67[256];
uint16 fxxand[256];
uint16 fxbitpcal[3][4];
SfxPlotRoutine SfxPlotA = PLOTJmpa[0];
SfxPlotRoutine SfxPlotD = PLOTJmpb[0];

void InitFxTables()
{
    // Bank table; later rules overwrite earlier ones.
    for (uint32 b = 0; b < 0x40; b++) SfxMemVirt[b] = 0x200000 + b * 0x10000;
    for (uint32 b = 0x40; b < 0x80; b++) SfxMemVirt[b] = (b - 0x40) * 0x10000;
    for (uint32 b = 0x80; b < 0xC0; b++) SfxMemVirt[b] = 0x200000 + (b - 0x80) * 0x10000;
    for (uint32 b = 0xC0; b < 0x100; b++) SfxMemVirt[b] = (b - 0xC0) * 0x10000;
    // RAM banks 2 and 3 lie past the 128 KB battery RAM: they fold onto banks 0 and 1.
    for (uint32 b = 0; b < 4; b++) {
        SfxMemVirt[0x70 + b] = kSfxRamVirt + SfxRamBankOffset(b);
        SfxMemVirt[0xF0 + b] = kSfxRamVirt + SfxRamBankOffset(b);
    }
    for (uint32 b = 0; b < 256; b++) SfxMemTable[b] = SfxVirtToHost(SfxMemVirt[b]);

    // Colour masks.
    uint16 *pairs[4] = {fxbit01, fxbit23, fxbit45, fxbit67};
    for (uint32 c = 0; c < 256; c++) {
        for (uint32 p = 0; p < 4; p++)
            pairs[p][c] = static_cast<uint16>(((c >> (2 * p)) & 1 ? 0x00FF : 0) |
                                              ((c >> (2 * p + 1)) & 1 ? 0xFF00 : 0));
        // Pixel 0 is the leftmost, bit 7: x = 10 gives a shift of 5 and the mask $DFDF.
        fxxand[c] = static_cast<uint16>(~(0x0101u << (7 - (c & 7))));
    }

    sfxclineloc = nullptr;
    if (!sfxplottable) return;
    // The four tables lie end to end, 65536 int32 entries each, so the buffer must hold 1 MB.
    int32 *t = reinterpret_cast<int32 *>(sfxplottable);
    sfx128lineloc = t;
    sfx160lineloc = t + 0x10000;
    sfx192lineloc = t + 0x20000;
    sfxobjlineloc = t + 0x30000;
    for (int32 x = 0; x < 256; x++) {
        for (int32 y = 0; y < 256; y++) {
            const int32 i = x * 256 + y;
            // Characters run down the columns: x = 17, y = 9 gives 2 * 16 + 1 = 33. Below the
            // screen, -1 makes PLOT draw nothing and RPIX return $FF.
            sfx128lineloc[i] = y < 128 ? (x / 8) * 16 + y / 8 : -1;
            sfx160lineloc[i] = y < 160 ? (x / 8) * 20 + y / 8 : -1;
            sfx192lineloc[i] = y < 192 ? (x / 8) * 24 + y / 8 : -1;
            // Four 16 x 16 character quadrants: x = 130, y = 9 gives 16 + 0 + 256 = 272.
            sfxobjlineloc[i] = ((y / 8) % 16) * 16 + (x / 8) % 16 + (x >= 128 ? 256 : 0) + (y >= 128 ? 512 : 0);
        }
    }
}

void UpdatePORSCMR()
{
    const uint32 por = SfxState.SfxPOR, scmr = SfxState.SfxSCMR;
    const uint32 index = (scmr & 3) | ((por & 15) << 2);
    SfxPlotA = PLOTJmpa[index];
    SfxPlotD = PLOTJmpb[index];
    if (!sfxplottable) return;
    // POR bit 4 forces the object layout whatever height SCMR selects.
    if (por & 0x10) {
        sfxclineloc = sfxobjlineloc;
        return;
    }
    switch (scmr & 0x24) {
    case 0x00: sfxclineloc = sfx128lineloc; break;
    case 0x04: sfxclineloc = sfx160lineloc; break;
    case 0x20: sfxclineloc = sfx192lineloc; break;
    default: sfxclineloc = sfxobjlineloc; break;
    }
}

void SfxRefreshColourMasks()
{
    const uint32 colr = SfxState.SfxCOLR & 0xFF;
    // COLR $3A gives $3A, $03 and $A3.
    const uint32 values[3] = {colr, colr >> 4, ((colr << 4) | (colr >> 4)) & 0xFF};
    for (uint32 k = 0; k < 3; k++) {
        fxbitpcal[k][0] = fxbit01[values[k]];
        fxbitpcal[k][1] = fxbit23[values[k]];
        fxbitpcal[k][2] = fxbit45[values[k]];
        fxbitpcal[k][3] = fxbit67[values[k]];
    }
}

void UpdateSCBRCOLR()
{
    // Base $FF gives $3FC00, past the 128 KB RAM; PLOT folds the final address.
    SCBRrel = (SfxState.SfxSCBR & 0xFF) << 10;
    SfxRefreshColourMasks();
}
