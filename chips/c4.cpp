// C4 tables, bounded RAM/ROM access, 3D transforms and wire frames.
#include "chips/c4.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/memmap.h"

// Rotates, projects and draws 3D wire frames in C4 RAM, and holds the work variables that other C4
// commands share. A caller loads the C4WF globals with a point, three angle bytes and a scale; a
// transform replaces C4WFXVal and C4WFYVal with the flat result. C4CalcWireFrame then reads the
// same globals as two end points and turns them into a step per axis and a pixel count. Since the
// globals change meaning between these stages, inputs have to be loaded again before each
// transform and end points saved before the step set-up.
uint8 *C4Ram = nullptr;
int16 SinTable[512];
int16 CosTable[512];

int16 C4values[4];
int32 C4Temp;
int16 C41FXVal;
int16 C41FYVal;
int16 C41FAngleRes;
int16 C41FDist;
int16 C41FDistVal;

int16 C4WFXVal;
int16 C4WFYVal;
int16 C4WFZVal;
int16 C4WFX2Val;
int16 C4WFY2Val;
int16 C4WFDist;
int16 C4WFScale;
int32 C4X1, C4Y1, C4Z1, C4X2, C4Y2, C4Z2;
uint8 C4Col;

namespace {

// Set after the first build and not cleared here, so later resets and commands skip the 1024 sine
// and cosine calls.
bool tables_built = false;

int16 TableEntry(double v)
{
    // Cosine of 0 gives 32768, which does not fit an int16, so it becomes 32767. Truncation also
    // turns the tiny non-zero cosine at entries 128 and 384 into exactly 0.
    double t = std::trunc(32768.0 * v);
    if (t > 32767.0) t = 32767.0;
    if (t < -32767.0) t = -32767.0;
    return static_cast<int16>(t);
}

// Angle bytes: 128 units to a turn, turning the other way.
double WFAngle(int16 v)
{
    // An angle byte of 32 gives -pi/2, a quarter turn.
    return -static_cast<double>(v) * 3.14159265 * 2 * 0.0078125;
}

// Rotates (x, y, z) by the three angles in C4WFX2Val, C4WFY2Val, C4WFDist; leaves x3, y3, z3.
void Rotate(double x, double y, double z, double &x3, double &y3, double &z3)
{
    // The three rotations run in a fixed order, about X, then Y, then Z, each feeding the next;
    // swapping them would give another orientation.
    double a = WFAngle(C4WFX2Val);
    double y2 = y * std::cos(a) - z * std::sin(a);
    double z2 = y * std::sin(a) + z * std::cos(a);

    a = WFAngle(C4WFY2Val);
    double x2 = x * std::cos(a) + z2 * std::sin(a);
    z3 = -x * std::sin(a) + z2 * std::cos(a);

    a = WFAngle(C4WFDist);
    x3 = x2 * std::cos(a) - y2 * std::sin(a);
    y3 = x2 * std::sin(a) + y2 * std::cos(a);
}

uint16 RomWordBE(uint32 offset)
{
    // High byte first, the opposite of C4Word: the wire-frame lists and vertices in ROM are
    // big-endian.
    return static_cast<uint16>((C4RomByte(offset) << 8) | C4RomByte(offset + 1));
}

void PlotCanvas(int32 x, int32 y, uint8 colour)
{
    const uint32 at = C4_CANVAS + static_cast<uint32>(y >> 3) * 192 +
                      static_cast<uint32>(x >> 3) * 16 + static_cast<uint32>(y & 7) * 2;
    const uint8 bit = static_cast<uint8>(0x80 >> (x & 7));
    // The pixel is cleared in both planes first, so colour 0 erases and the other seven pixels of
    // the byte pair survive.
    uint8 p0 = static_cast<uint8>(C4Byte(at) & ~bit);
    uint8 p1 = static_cast<uint8>(C4Byte(at + 1) & ~bit);
    if (colour & 1) p0 |= bit;
    if (colour & 2) p1 |= bit;
    C4SetByteAt(at, p0);
    C4SetByteAt(at + 1, p1);
}

}  // namespace

void C4InitTables()
{
    if (tables_built)
        return;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 512; i++) {
        SinTable[i] = TableEntry(std::sin(2.0 * pi * i / 512.0));
        CosTable[i] = TableEntry(std::cos(2.0 * pi * i / 512.0));
    }
    tables_built = true;
}

int32 C4DoubleToInt32(double value)
{
    // Written as a negated range so that NaN, which fails both comparisons, also takes this
    // branch. The limits lie just outside int32 because the cast truncates: -2147483648.5 still
    // converts.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32>(value);
}

uint8 C4Byte(uint32 offset)
{
    if (!C4Ram || offset >= C4_RAM_SIZE)
        return 0;
    return C4Ram[offset];
}

void C4SetByteAt(uint32 offset, uint8 byte)
{
    if (C4Ram && offset < C4_RAM_SIZE)
        C4Ram[offset] = byte;
}

uint16 C4Word(uint32 offset)
{
    // Each byte is bounded separately, so a word at the last RAM byte reads its high half as 0.
    return static_cast<uint16>(C4Byte(offset) | (C4Byte(offset + 1) << 8));
}

void C4SetWordAt(uint32 offset, uint16 word)
{
    C4SetByteAt(offset, static_cast<uint8>(word));
    C4SetByteAt(offset + 1, static_cast<uint8>(word >> 8));
}

void C4SetDwordAt(uint32 offset, uint32 dword)
{
    C4SetWordAt(offset, static_cast<uint16>(dword));
    C4SetWordAt(offset + 2, static_cast<uint16>(dword >> 16));
}

uint8 C4RomByte(uint32 offset)
{
    if (!Memory.rom_image || offset >= CMemory::MAX_ROM_SIZE)
        return 0;
    return Memory.rom_image[offset];
}

uint32 C4RomOffset(uint8 bank, uint16 address)
{
    // Bank 0x02 with address 0x9234 gives 0x11234. The result may exceed the image; C4RomByte does
    // the bounding.
    return (static_cast<uint32>(bank) << 15) | (address & 0x7FFFu);
}

void C4TransfWireFrame()
{
    double x3, y3, z3;
    // The point is moved back by 149 so that it turns about that depth, and the divisor adds 149
    // again for the perspective. At zero angles and z = 149, x is scaled by C4WFScale / 144.
    Rotate(C4WFXVal, C4WFYVal, static_cast<double>(C4WFZVal) - 149.0, x3, y3, z3);
    // A rotated depth of -149 makes t zero; the infinite or NaN quotient converts to INT32_MIN,
    // whose low 16 bits store 0.
    const double t = (z3 + 149.0) * 144.0;
    C4WFXVal = static_cast<int16>(C4DoubleToInt32(C4WFScale * x3 / t * 149.0));
    C4WFYVal = static_cast<int16>(C4DoubleToInt32(C4WFScale * y3 / t * 149.0));
}

void C4TransfWireFrame2()
{
    double x3, y3, z3;
    Rotate(C4WFXVal, C4WFYVal, C4WFZVal, x3, y3, z3);
    // No depth division here: with zero angles, x = 100 and scale 0x80 give 50.
    C4WFXVal = static_cast<int16>(C4DoubleToInt32(C4WFScale * x3 / 256.0));
    C4WFYVal = static_cast<int16>(C4DoubleToInt32(C4WFScale * y3 / 256.0));
}

void C4CalcWireFrame()
{
    // Differences wrap to 16 bits before widening, so the absolute value of -32768 is still
    // representable.
    const int32 dx = static_cast<int16>(C4WFX2Val - C4WFXVal);
    const int32 dy = static_cast<int16>(C4WFY2Val - C4WFYVal);
    const int32 adx = std::abs(dx);
    const int32 ady = std::abs(dy);
    // The longer axis moves one whole pixel (0x100) per step and the other a fraction. From (0, 0)
    // to (10, 5) the count is 11, the X step 256 and the Y step 128. Equal lengths take the second
    // branch.
    if (ady < adx) {
        C4WFDist = static_cast<int16>(adx + 1);
        C4WFYVal = static_cast<int16>(dy * 256 / adx);
        C4WFXVal = static_cast<int16>(dx < 0 ? 0xFF00 : 0x0100);
    } else if (dy != 0) {
        C4WFDist = static_cast<int16>(ady + 1);
        C4WFXVal = static_cast<int16>(dx * 256 / ady);
        C4WFYVal = static_cast<int16>(dy < 0 ? 0xFF00 : 0x0100);
    } else {
        // For coinciding points only the count is set; the step variables still hold the first
        // point. Callers raise the count to 1.
        C4WFDist = 0;
    }
}

void C4TransformPoint()
{
    // Inputs sit one byte above the cells that receive the results, so storing them overwrites
    // part of the input; a second run needs the coordinates written again.
    C4WFXVal = static_cast<int16>(C4Word(0x1F81));
    C4WFYVal = static_cast<int16>(C4Word(0x1F84));
    C4WFZVal = static_cast<int16>(C4Word(0x1F87));
    C4WFX2Val = C4Byte(0x1F89);
    C4WFY2Val = C4Byte(0x1F8A);
    C4WFDist = C4Byte(0x1F8B);
    C4WFScale = C4Byte(0x1F90);
    C4TransfWireFrame2();
    C4SetWordAt(0x1F80, static_cast<uint16>(C4WFXVal));
    C4SetWordAt(0x1F83, static_cast<uint16>(C4WFYVal));
}

void C4ProjectVertices()
{
    // Read before the loop because a long vertex list can reach the registers: record 504 starts
    // at 0x1F80, and its Y result covers 0x1F86.
    const int16 ax = C4Byte(0x1F83), ay = C4Byte(0x1F86), az = C4Byte(0x1F89);
    const int16 scale = C4Byte(0x1F8C);

    // Only records inside the window are projected.
    const uint32 vertices = C4Word(0x1F80);
    for (uint32 i = 0; i < vertices && i * 16 + 10 < C4_WINDOW_SIZE; i++) {
        const uint32 rec = i * 16;
        C4WFXVal = static_cast<int16>(C4Word(rec + 1));
        C4WFYVal = static_cast<int16>(C4Word(rec + 5));
        C4WFZVal = static_cast<int16>(C4Word(rec + 9));
        C4WFX2Val = ax;
        C4WFY2Val = ay;
        C4WFDist = az;
        C4WFScale = scale;
        C4TransfWireFrame();
        // Screen coordinates replace the record's X and Y, with the origin moved to (128, 80); the
        // line pass below reads them from there.
        C4SetWordAt(rec + 1, static_cast<uint16>(C4WFXVal + 0x80));
        C4SetWordAt(rec + 5, static_cast<uint16>(C4WFYVal + 0x50));
    }

    // Default entries for the first two lines, kept when the list has fewer than two lines and
    // overwritten otherwise.
    C4SetWordAt(0x600, 0x17);
    C4SetWordAt(0x602, 0x60);
    C4SetWordAt(0x605, 0x40);
    C4SetWordAt(0x608, 0x17);
    C4SetWordAt(0x60A, 0x60);
    C4SetWordAt(0x60D, 0x40);

    const uint32 lines = C4Word(0xB00);
    for (uint32 i = 0; i < lines && 0x600 + i * 8 + 7 < C4_WINDOW_SIZE &&
                       0xB02 + i * 2 + 1 < C4_WINDOW_SIZE; i++) {
        // Vertex numbers select 16-byte records: number 3 reads X at 0x31 and Y at 0x35.
        const uint32 a = C4Byte(0xB02 + i * 2) * 16u;
        const uint32 b = C4Byte(0xB03 + i * 2) * 16u;
        C4WFXVal = static_cast<int16>(C4Word(a + 1));
        C4WFYVal = static_cast<int16>(C4Word(a + 5));
        C4WFX2Val = static_cast<int16>(C4Word(b + 1));
        C4WFY2Val = static_cast<int16>(C4Word(b + 5));
        C4CalcWireFrame();
        const uint32 out = 0x600 + i * 8;
        C4SetWordAt(out, static_cast<uint16>(C4WFDist ? C4WFDist : 1));
        C4SetWordAt(out + 2, static_cast<uint16>(C4WFXVal));
        C4SetWordAt(out + 5, static_cast<uint16>(C4WFYVal));
    }
}

void C4DrawWireFrame(bool clear_canvas)
{
    if (clear_canvas)
        for (uint32 i = 0; i < C4_CANVAS_SIZE; i++)
            C4SetByteAt(C4_CANVAS + i, 0);

    const uint8 bank = C4Byte(0x1F82);
    const uint32 list = C4RomOffset(bank, C4Word(0x1F80));
    const uint32 lines = C4Byte(0x295);
    const int16 ax = C4Byte(0x1F86), ay = C4Byte(0x1F87), az = C4Byte(0x1F88);
    const int16 scale = C4Byte(0x1F90);

    for (uint32 i = 0; i < lines; i++) {
        // A line takes five bytes: two vertex addresses and a colour. Address 0xFFFF as the first
        // vertex continues from where an earlier line ended.
        const uint32 line = list + i * 5;
        uint16 v1 = RomWordBE(line);
        const uint16 v2 = RomWordBE(line + 2);
        if (v1 == 0xFFFF) {
            // Back to the nearest earlier line with a real vertex-2 address; a chain that
            // runs out before the list's first line draws nothing.
            int32 k = static_cast<int32>(i) - 1;
            while (k >= 0 && RomWordBE(list + static_cast<uint32>(k) * 5 + 2) == 0xFFFF)
                k--;
            if (k < 0)
                continue;
            v1 = RomWordBE(list + static_cast<uint32>(k) * 5 + 2);
        }
        C4Col = C4RomByte(line + 4);

        int16 p[2][2];
        const uint16 verts[2] = {v1, v2};
        for (int v = 0; v < 2; v++) {
            const uint32 at = C4RomOffset(bank, verts[v]);
            C4WFXVal = static_cast<int16>(RomWordBE(at));
            C4WFYVal = static_cast<int16>(RomWordBE(at + 2));
            C4WFZVal = static_cast<int16>(RomWordBE(at + 4));
            C4WFX2Val = ax;
            C4WFY2Val = ay;
            C4WFDist = az;
            C4WFScale = scale;
            C4TransfWireFrame2();
            p[v][0] = static_cast<int16>(C4WFXVal + 0x30);
            p[v][1] = static_cast<int16>(C4WFYVal + 0x30);
        }
        // End points are saved here because C4CalcWireFrame overwrites C4WFXVal and C4WFYVal with
        // the steps.
        C4X1 = p[0][0];
        C4Y1 = p[0][1];
        C4X2 = p[1][0];
        C4Y2 = p[1][1];

        C4WFXVal = p[0][0];
        C4WFYVal = p[0][1];
        C4WFX2Val = p[1][0];
        C4WFY2Val = p[1][1];
        C4CalcWireFrame();
        // Taken as unsigned, since a count above 32767 is negative in the int16.
        uint32 n = static_cast<uint16>(C4WFDist);
        if (n == 0) n = 1;
        int32 x = C4X1 * 256;
        int32 y = C4Y1 * 256;
        const int32 sx = C4WFXVal, sy = C4WFYVal;
        while (n--) {
            // The shift rounds down, so -128 (half a pixel left of the canvas) becomes -1 and is
            // clipped instead of landing on column 0. Clipping is per pixel, as a line may enter
            // the canvas later.
            const int32 px = x >> 8, py = y >> 8;
            if (px >= 0 && px <= 95 && py >= 0 && py <= 95)
                PlotCanvas(px, py, C4Col);
            x += sx;
            y += sy;
        }
    }
}
