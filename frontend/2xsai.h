// The edge-directed 2x magnifiers of the direct draw mode (graphics modes 3-5: 2xSaI, Super2xSaI,
// SuperEagle). Each RGB565 source pixel becomes a 2 x 2 block chosen from its 4 x 4 neighbourhood.
// The filters write straight into the screen's frame buffer (16- or 32-bit pixels) and keep a
// change log (the previous frame, shifted one row down and one column right) so groups of four
// source pixels whose neighbourhood did not change are neither computed nor written again.
//
// Reads reach one row above and two below the source rows, one column left and up to six columns
// right of a group: the caller passes a source with that margin readable. The change log needs
// the same pitch as the source and height + 3 rows.
#pragma once

#include "core/port.h"

// Destination bytes per group of four source pixels in one output row: 16 (16-bit output) or
// 32 (32-bit output, each pixel converted to 0x00RRGGBB).
extern int32 mirvak_is_32;
// When set the change-log test is skipped and every group is computed.
extern bool mirvak_clear_change_log;

// 565 or 555 selects the blend masks and returns true; anything else returns false and changes
// nothing.
bool Init_2xSaI(uint32 format);

void _2xSaI(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width,
            int height);
void Super2xSaI(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width,
                int height);
void SuperEagle(uint8 *src, uint32 src_pitch, uint8 *delta, uint8 *dst, uint32 dst_pitch, int width,
                int height);

// Row kernels: one source row (and its change-log row) into two destination rows.
void _2xSaILine(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst, uint32 dst_pitch);
void _2xSaISuper2xSaILine(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst,
                          uint32 dst_pitch);
void _2xSaISuperEagleLine(uint8 *src, uint8 *delta, uint32 src_pitch, uint32 width, uint8 *dst,
                          uint32 dst_pitch);

// The vector kernels (SSE2, x86-64) give the same pixels as the scalar path. Chooses between
// them; returns whether the vector path is now in use (false where it is not built).
bool MrvSaIUseVector(bool enable);
