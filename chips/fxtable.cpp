// SuperFX (GSU): the bank table, the character tables and the plot context.
#include "chips/fxinst.h"

int32 *sfxclineloc;
uint32 SCBRrel;
int32 *sfx128lineloc;
int32 *sfx160lineloc;
int32 *sfx192lineloc;
int32 *sfxobjlineloc;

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

    sfxclineloc = nullptr;
    if (!sfxplottable) return;
    int32 *t = reinterpret_cast<int32 *>(sfxplottable);
    sfx128lineloc = t;
    sfx160lineloc = t + 0x10000;
    sfx192lineloc = t + 0x20000;
    sfxobjlineloc = t + 0x30000;
    for (int32 x = 0; x < 256; x++) {
        for (int32 y = 0; y < 256; y++) {
            const int32 i = x * 256 + y;
            sfx128lineloc[i] = y < 128 ? (x / 8) * 16 + y / 8 : -1;
            sfx160lineloc[i] = y < 160 ? (x / 8) * 20 + y / 8 : -1;
            sfx192lineloc[i] = y < 192 ? (x / 8) * 24 + y / 8 : -1;
            sfxobjlineloc[i] = ((y / 8) % 16) * 16 + (x / 8) % 16 + (x >= 128 ? 256 : 0) + (y >= 128 ? 512 : 0);
        }
    }
}

void UpdatePORSCMR()
{
    if (!sfxplottable) return;
    const uint32 por = SfxState.SfxPOR, scmr = SfxState.SfxSCMR;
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

void UpdateSCBRCOLR()
{
    SCBRrel = (SfxState.SfxSCBR & 0xFF) << 10;
}
