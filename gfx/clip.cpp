// Clip windows: the two window ranges, combined per layer, as lists of half-open bands.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "gfx/gfx.h"

int IntCompare(const void *a, const void *b) {
  const uint32 x = *static_cast<const uint32 *>(a), y = *static_cast<const uint32 *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int BandCompare(const void *a, const void *b) { return IntCompare(a, b); }

namespace {

struct Band {
  uint32 left, right;
};

struct BandList {
  uint32 count = 0;
  Band band[8] = {};

  void Add(uint32 l, uint32 r) {
    if (count < 8) band[count++] = {l, r};
  }
  bool SingleEmpty() const { return count == 1 && band[0].right <= band[0].left; }
};

inline bool Overlap(const Band &a, const Band &b) {
  return (b.left <= a.left && a.left < b.right) || (a.left <= b.left && b.left < a.right);
}

inline Band Intersect(const Band &a, const Band &b) {
  return {std::max(a.left, b.left), std::min(a.right, b.right)};
}

// The visible bands one window leaves for a layer.
BandList WindowBands(uint32 left, uint32 right, bool inside) {
  BandList out;
  if (!inside) {
    out.Add(left, right + 1);
  } else if (left > right) {
    out.Add(0, 256);
  } else {
    if (left > 0) out.Add(0, left);
    if (right < 255) out.Add(right + 1, 256);
    if (!out.count) out.Add(1, 0);
  }
  return out;
}

BandList Intersection(const BandList &x, const BandList &y) {
  BandList out;
  if (x.SingleEmpty()) return x;
  if (y.SingleEmpty()) return y;
  if (x.count == 1) {
    for (uint32 j = 0; j < y.count; j++) {
      const Band b = Intersect(x.band[0], y.band[j]);
      out.Add(b.left, b.right);
    }
  } else if (y.count == 1) {
    for (uint32 i = 0; i < x.count; i++) {
      const Band b = Intersect(x.band[i], y.band[0]);
      out.Add(b.left, b.right);
    }
  } else {
    Band b = Intersect(x.band[0], y.band[0]);
    out.Add(b.left, b.right);
    b = Intersect(x.band[1], y.band[1]);
    out.Add(b.left, b.right);
    if (Overlap(x.band[0], y.band[1])) {
      b = Intersect(x.band[0], y.band[1]);
      out.Add(b.left, b.right);
    } else if (Overlap(x.band[1], y.band[0])) {
      b = Intersect(x.band[1], y.band[0]);
      out.Add(b.left, b.right);
    }
  }
  return out;
}

BandList Union(const BandList &x, const BandList &y) {
  if (x.SingleEmpty()) return y;
  if (y.SingleEmpty()) return x;
  BandList out = x;
  for (uint32 j = 0; j < y.count; j++) out.Add(y.band[j].left, y.band[j].right);
  // Merge overlapping bands until none overlap; touching bands stay apart.
  for (bool merged = true; merged;) {
    merged = false;
    for (uint32 i = 0; i < out.count && !merged; i++)
      for (uint32 k = i + 1; k < out.count && !merged; k++)
        if (Overlap(out.band[i], out.band[k])) {
          out.band[i] = {std::min(out.band[i].left, out.band[k].left),
                         std::max(out.band[i].right, out.band[k].right)};
          out.band[k] = out.band[--out.count];
          merged = true;
        }
  }
  return out;
}

// The edge construction of the exclusive forms.
BandList FromEdges(const BandList &x, const BandList &y) {
  uint32 edges[2 + 2 * 16];
  uint32 n = 0;
  edges[n++] = 0;
  for (uint32 i = 0; i < x.count; i++) {
    edges[n++] = x.band[i].left;
    edges[n++] = x.band[i].right;
  }
  for (uint32 i = 0; i < y.count; i++) {
    edges[n++] = y.band[i].left;
    edges[n++] = y.band[i].right;
  }
  edges[n++] = 256;
  std::qsort(edges, n, sizeof(uint32), IntCompare);
  BandList out;
  for (uint32 i = 0; i + 1 < n;) {
    const uint32 a = edges[i];
    uint32 b = edges[i + 1];
    i += 2;
    if (a == b) continue;
    while (i + 1 < n && edges[i] == b) {
      b = edges[i + 1];
      i += 2;
    }
    out.Add(a, b);
  }
  return out;
}

// The exact complement within [0, 256).
BandList Invert(const BandList &in, bool combined) {
  BandList list = in;
  if (combined) {
    BandList kept;
    for (uint32 i = 0; i < in.count; i++)
      if (in.band[i].right > in.band[i].left) kept.Add(in.band[i].left, in.band[i].right);
    if (!kept.count) {
      BandList out;
      if (in.count) out.Add(0, 256);
      return out;
    }
    list = kept;
  }
  BandList out;
  if (list.count == 0) return out;
  if (list.count == 1) {
    const uint32 l = list.band[0].left, r = list.band[0].right;
    if (l > r) {
      out.Add(0, 256);
    } else {
      if (l > 0) out.Add(0, l);
      if (r <= 255) out.Add(r, 256);
      if (!out.count) out.Add(1, 0);
    }
    return out;
  }
  if (!combined && list.count == 2 && list.band[0].left == 0 && list.band[1].right == 256) {
    out.Add(list.band[0].right, list.band[1].left);
    return out;
  }
  std::qsort(list.band, list.count, sizeof(Band), BandCompare);
  if (list.band[0].left > 0) out.Add(0, list.band[0].left);
  for (uint32 i = 0; i + 1 < list.count; i++) out.Add(list.band[i].right, list.band[i + 1].left);
  if (list.band[list.count - 1].right <= 255) out.Add(list.band[list.count - 1].right, 256);
  return out;
}

void Store(ClipBands &rec, uint32 w, const BandList &list) {
  const uint32 n = std::min<uint32>(list.count, 6);
  for (uint32 b = 0; b < n; b++) {
    rec.band_left[b][w] = list.band[b].left;
    rec.band_right[b][w] = list.band[b].right;
  }
  rec.band_count[w] = n;
}

BandList Load(const ClipBands &rec, uint32 w) {
  BandList list;
  for (uint32 b = 0; b < rec.band_count[w] && b < 6; b++)
    list.Add(rec.band_left[b][w], rec.band_right[b][w]);
  return list;
}

// The bands of one screen (c 0 main, 1 sub); sel is the screen's colour-window setting of $2130.
// Inlined: it runs for every line whose window registers change.
__attribute__((always_inline)) inline void ComputeScreenBands(ClipBands &rec, uint32 c,
                                                              uint32 sel) {
  const uint8 *regs = Memory.register_image;
  for (int w = 5; w >= 0; w--) {
    rec.band_count[w] = 0;
    bool invert = false;
    if (w == 5) {
      if (sel == 3) {
        for (int k = 0; k < 6; k++) {
          rec.band_count[k] = 1;
          rec.band_left[0][k] = 1;
          rec.band_right[0][k] = 0;
        }
        if (c == 1) return;
        continue;
      }
      if (sel == 0) continue;
      invert = sel == 1;
    }
    if (Settings.no_windows) continue;

    bool own = true;
    if (w < 5) {
      const bool masked = (regs[0x212C + c] & (1 << w)) && (regs[0x212E + c] & (1 << w));
      if (!rec.band_count[5] && !masked) continue;
      own = masked;
    }

    BandList w1, w2;
    if (own && PPU.window1_enabled[w])
      w1 = WindowBands(PPU.window1_left, PPU.window1_right, PPU.window1_inside[w]);
    if (own && PPU.window2_enabled[w])
      w2 = WindowBands(PPU.window2_left, PPU.window2_right, PPU.window2_inside[w]);

    BandList result;
    bool combined = false;
    if (w1.count && w2.count) {
      combined = true;
      switch (PPU.window_logic[w] & 3) {
        case 0:
          result = Intersection(w1, w2);
          break;
        case 1:
          result = Union(w1, w2);
          break;
        default:
          if ((PPU.window_logic[w] & 3) == 2) invert = !invert;
          if (w1.SingleEmpty()) {
            result = w2;
          } else if (w2.SingleEmpty()) {
            result = w1;
          } else {
            invert = !invert;
            result = FromEdges(w1, w2);
            // Windows that cover the line between them leave no edge band: the layer shows
            // nowhere (inverted, that is everywhere, which no band says already).
            if (!invert && !result.count) result.Add(1, 0);
          }
          break;
      }
    } else if (w1.count) {
      result = w1;
    } else if (w2.count) {
      result = w2;
    }

    if (invert) result = Invert(result, combined);
    // Black outside a colour window that no window makes: there is no inside, so the whole
    // main screen is black.
    if (w == 5 && c == 0 && invert && !w1.count && !w2.count) result.Add(1, 0);

    if (w < 5 && rec.band_count[5]) {
      const BandList colour = Load(rec, 5);
      if (!result.count) {
        result = colour;
      } else if (colour.count == 1) {
        // One colour-window band: each layer band is simply cut to it (empty where it misses).
        for (uint32 b = 0; b < result.count; b++)
          result.band[b] = Overlap(result.band[b], colour.band[0])
                               ? Intersect(result.band[b], colour.band[0])
                               : Band{1, 0};
      } else {
        // Every piece of a layer band that the colour window leaves: a band spanning two
        // colour-window bands keeps both parts. Nothing left still counts as one empty band,
        // so the layer is drawn nowhere rather than everywhere.
        BandList cut;
        for (uint32 b = 0; b < result.count; b++)
          for (uint32 k = 0; k < colour.count; k++)
            if (Overlap(result.band[b], colour.band[k])) {
              const Band piece = Intersect(result.band[b], colour.band[k]);
              if (piece.right > piece.left) cut.Add(piece.left, piece.right);
            }
        if (!cut.count) cut.Add(1, 0);
        result = cut;
      }
    }
    Store(rec, uint32(w), result);
  }
}

}  // namespace

ClipBands PseudoHiresSubBands;

void ComputeClipWindows() {
  const uint8 *regs = Memory.register_image;
  ComputeScreenBands(IPPU.clip_bands[0], 0, (regs[0x2130] >> 6) & 3);
  ComputeScreenBands(IPPU.clip_bands[1], 1, (regs[0x2130] >> 4) & 3);
  // Pseudo hi-res shows the sub screen in its own half-pixels: its layers keep their own
  // windows there, wherever the colour window lets colour maths apply.
  if (regs[0x2133] & 8) ComputeScreenBands(PseudoHiresSubBands, 1, 0);
}
