// Capcom C4: 8 KB of RAM in the window $6000-$7FFF plus scratch; a write to $7F4F runs the
// command held in the registers at once. Registers are plain RAM bytes.
#pragma once

#include "core/port.h"

enum
{
    C4_RAM_SIZE = 0x8000,    // window (first 8 KB) and the effects' scratch
    C4_WINDOW_SIZE = 0x2000,
    C4_CANVAS = 0x0300,      // wire-frame canvas at $6300, 96 x 96 pixels, 2 bit planes
    C4_CANVAS_SIZE = 2304
};

// The C4 RAM (Memory.c4_area); null before the first reset.
extern uint8 *C4Ram;

// Angles are 9 bits, 512 units to a turn; entries are trunc(32768 * sin/cos) limited to
// -32767..32767.
extern int16 SinTable[512];
extern int16 CosTable[512];

// Scratch values of the arithmetic commands.
extern int16 C4values[4];
extern int32 C4Temp;
extern int16 C41FXVal;
extern int16 C41FYVal;
extern int16 C41FAngleRes;
extern int16 C41FDist;
extern int16 C41FDistVal;

// Wire frames and 3D transforms: a point, three angles (or a second point and a step count),
// a scale; the transforms leave their results in C4WFXVal and C4WFYVal.
extern int16 C4WFXVal;
extern int16 C4WFYVal;
extern int16 C4WFZVal;
extern int16 C4WFX2Val;
extern int16 C4WFY2Val;
extern int16 C4WFDist;
extern int16 C4WFScale;
extern int32 C4X1, C4Y1, C4Z1, C4X2, C4Y2, C4Z2;
extern uint8 C4Col;

// Sprite work values.
extern uint8 C4SprPos[4];      // width and height in tiles, width and height in pixels
extern uint32 C4SprPtr;        // source offset (in the ROM image or the C4 RAM)
extern uint32 C4SprPtrInc;     // extra destination advance per tile row
extern int16 C4XXScale, C4XYScale, C4YXScale, C4YYScale;   // 4.12 fixed point
extern int32 C4CXMPos, C4CYMPos, C4PCXMPos, C4PCYMPos;     // 20.12 fixed point
extern uint8 C4sprites;        // OAM entries reserved at the start of the table

// The C4 window $6000-$7FFF (registers and RAM at Memory.c4_area); a write to $7F4F runs the
// command held in the registers.
uint8 MrvGetC4(uint16 address);
void MrvSetC4(uint8 byte, uint16 address);

// C4 reset: RAM cleared, sine tables built.
void MrvInitC4();

// Builds SinTable and CosTable (idempotent).
void C4InitTables();

// x86 truncating conversion: NaN or a value outside the int32 range gives INT32_MIN.
int32 C4DoubleToInt32(double value);

// Perspective and flat point transforms, and the 8.8 line step set-up.
void C4TransfWireFrame();
void C4TransfWireFrame2();
void C4CalcWireFrame();

// Wire frame from the ROM line list into the canvas (clear_canvas: command 0x01).
void C4DrawWireFrame(bool clear_canvas);
// Sprite function 0x05: vertex projection and line set-up.
void C4ProjectVertices();
// Command 0x2D: one point, flat transform.
void C4TransformPoint();

// The sprite functions of command 0x00.
void C4ConvOAM();
void C4DoScaleRotate(bool rotate);
void C4Disintegrate();
void C4BitPlaneWave();

// Bounded C4 RAM and ROM access shared by the command files: offsets outside the RAM read 0
// and drop writes; ROM offsets outside the image area read 0.
uint8 C4Byte(uint32 offset);
void C4SetByteAt(uint32 offset, uint8 byte);
uint16 C4Word(uint32 offset);
void C4SetWordAt(uint32 offset, uint16 word);
void C4SetDwordAt(uint32 offset, uint32 dword);
uint8 C4RomByte(uint32 offset);
// LoROM form of a bank and 16-bit address: (bank << 15) | (address & 0x7FFF).
uint32 C4RomOffset(uint8 bank, uint16 address);
