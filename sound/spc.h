// BRR sample decoding: the block decoder with its sample cache, and three alternative decoders
// chosen by Settings.alt_sample_decode.
#pragma once

#include "core/port.h"

struct Channel;

// Decodes the block at ch->brr_addr: afterwards ch->block_ptr points at its 16 samples,
// end_block and block_loops follow its header, hist holds the decoder history and brr_addr
// has moved on by 9. A block that would run past the end of RAM ends the sample instead.
void DecodeBlock(Channel *ch);
// Empties the sample cache: nothing decoded before is served again (the sound unit's reset).
void MrvClearSampleCache();

// The alternatives (settings 1, 2 and above 2). The first two take the block's header byte
// and its 8 data bytes, write 16 samples and keep the history in *prev0 (last) and *prev1.
void DecodeBlockAsm(const uint8 *data, int16 *out, int32 *prev0, int32 *prev1);
void DecodeBlockAsm2(const uint8 *data, int16 *out, int32 *prev0, int32 *prev1);
void AltDecodeBlock2(Channel *ch);
