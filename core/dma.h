// The eight DMA channels: general-purpose block transfers started by $420B and the per-line
// HDMA transfers enabled by $420C.
#pragma once

#include "core/port.h"

// Decoded registers and HDMA line state of one channel (registers $43x0-$43xF).
struct DmaChannel {
  uint8 b_to_a;            // $43x0 bit 7: B bus to A bus
  uint8 a_fixed;           // $43x0 bit 3: the A address does not step
  uint8 a_decrement;       // $43x0 bit 4: the A address steps down
  uint8 transfer_mode;     // $43x0 bits 0-2: B-register pattern 0-7
  uint8 a_bank;            // $43x4: A-bus bank, also the bank of HDMA tables
  uint16 a_address;        // $43x2/$43x3: A-bus address; start of the HDMA table
  uint16 table_address;    // $43x8/$43x9: current HDMA table address
  uint8 b_address;         // $43x1: low byte of the $21xx register
  uint16 byte_count;       // $43x5/$43x6: 0 means 65536
  uint8 hdma_indirect;     // $43x0 bit 6: the HDMA table holds pointers to the data
  uint16 indirect_address; // address of the current HDMA data; shares $43x5/$43x6
  uint8 indirect_bank;     // $43x7: bank of the HDMA data
  uint8 first_line_only;   // the current HDMA entry transfers on its first line only
  uint8 line_count;        // lines left in the current HDMA entry; 0 = read a new entry
  uint8 first_line;        // 1 until the first line of the current entry has transferred
};

extern DmaChannel DMA[8];

// Host address of each channel's next HDMA data byte, or null when it must be recomputed
// (the $43x4-$43x9 writes and MrvStartHDMA null it), and its value when last computed.
extern uint8 *HDMAMemPointers[8];
extern uint8 *HDMABasePointers[8];

// Bytes one HDMA line moves in each transfer mode.
extern const int32 HDMA_ModeByteCounts[8];

// A byte of the A bus read without the side effects or costs of the bus: host memory of the
// address's own block when it has some, else the open bus.
uint8 MrvPlainByte(uint32 address);

// The general DMAs of a $420B write, channel 0 first.
void MrvStartDMA(uint8 channels);
// One general DMA on the channel (0-7); ignored while another DMA runs. An HDMA on the channel
// before the transfer would end cuts it off there.
void MrvDoDMA(uint8 channel);
// Loads the frame's HDMA channels from $420C (at the frame wrap).
void MrvStartHDMA();
// One line of HDMA for the channels in mask; returns the mask of channels still running.
uint8 MrvDoHDMA(uint8 mask);
// Channel reset of MrvReset and MrvSoftReset.
void MrvResetDMA();
