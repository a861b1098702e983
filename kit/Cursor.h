// Cursors in the BeOS shape: a 16 x 16 one-bit cursor from the classic 68-byte description
// (size 16, 1 bit per pixel, hot spot row then column, 32 bytes of black pixels, 32 bytes of mask;
// rows of two bytes, most significant bit leftmost).
#pragma once

#include <cstdint>
#include <memory>

class QCursor;
class BView;

class BCursor {
 public:
  // Null data: the system's default cursor.
  explicit BCursor(const void *cursor_data);
  ~BCursor();
  BCursor(const BCursor &) = delete;
  BCursor &operator=(const BCursor &) = delete;

  bool IsDefault() const { return is_default_; }
  // The picture's pixel (row, column): 0 transparent, 1 black, 2 white.
  int PixelAt(int row, int column) const;
  int HotSpotRow() const { return data_[2]; }
  int HotSpotColumn() const { return data_[3]; }
  // The Qt cursor (GUI thread).
  const QCursor &Cursor() const;

 private:
  bool is_default_;
  uint8_t data_[68] = {};
  mutable std::unique_ptr<QCursor> cursor_;
};

extern const BCursor *B_CURSOR_SYSTEM_DEFAULT;

// Sets the cursor shown over a view (null or B_CURSOR_SYSTEM_DEFAULT: the default one). From a
// thread other than the GUI thread the change is posted; the cursor must outlive it.
void SetViewCursor(BView *view, const BCursor *cursor);
