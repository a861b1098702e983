// Views that draw themselves, and the small controls the dialogs use: buttons, string views,
// list views with string items, and fonts. Only what the key-assignment, ROM information and
// refresh-rate windows need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/View.h"

class QWidget;
class QPainter;
class QImage;
class QPushButton;
class BLooper;
class KitDrawWidget;

struct font_height {
  float ascent, descent, leading;
};

class BFont {
 public:
  BFont();
  void SetSize(float size) { size_ = size; }
  float Size() const { return size_; }
  void GetHeight(font_height *height) const;
  const std::string &Family() const { return family_; }

 private:
  std::string family_;
  float size_;
};

// The plain system font (built on first use; GUI thread).
const BFont *be_plain_font_get();
#define be_plain_font (be_plain_font_get())

// A view with BeOS drawing: Draw is called when the view is painted, with the drawing calls
// going to the view; outside a paint they draw nothing. Messages sent to the view (by a button
// targeting it) arrive at MessageReceived on the GUI thread.
class KitDrawView : public BView {
 public:
  KitDrawView(BRect frame, const char *name, uint32_t resizing_mode, uint32_t flags);
  ~KitDrawView() override;

  virtual void Draw(BRect update) { (void)update; }
  virtual void MessageReceived(BMessage *message) { (void)message; }
  virtual void MakeFocus(bool focus = true);
  // The view holds its window's focus (also while the window is inactive).
  bool IsFocus() const;
  void Invalidate();

  void SetHighColor(rgb_color c) { high_ = c; }
  void SetHighColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { high_ = {r, g, b, a}; }
  void SetLowColor(rgb_color c) { low_ = c; }
  void SetLowColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { low_ = {r, g, b, a}; }
  rgb_color HighColor() const { return high_; }
  rgb_color LowColor() const { return low_; }
  void SetFont(const BFont *font) { font_ = *font; }
  void GetFont(BFont *font) const { *font = font_; }
  void FillRect(BRect rect);
  void StrokeRect(BRect rect);
  void MovePenTo(float x, float y) { pen_ = BPoint(x, y); }
  void DrawString(const char *text);
  // The picture painted under Draw, tiled from the left-top corner (null: none).
  void SetViewImage(const QImage *image);
  // The view colour B_TRANSPARENT_COLOR paints no background.

  // Kit internals.
  void Paint(QPainter *painter, BRect update);
  QWidget *Surface() const;

 private:
  KitDrawWidget *surface_;
  QPainter *painter_ = nullptr;
  rgb_color high_{0, 0, 0, 255}, low_{255, 255, 255, 255};
  BFont font_;
  BPoint pen_;
  const QImage *image_ = nullptr;
};

class BStringView : public KitDrawView {
 public:
  BStringView(BRect frame, const char *name, const char *text, uint32_t resizing_mode = B_FOLLOW_LEFT_TOP,
              uint32_t flags = B_WILL_DRAW);
  void SetText(const char *text);
  const char *Text() const { return text_.c_str(); }
  void Draw(BRect update) override;

 private:
  std::string text_;
};

class BButton : public BView {
 public:
  BButton(BRect frame, const char *name, const char *label, BMessage *message,
          uint32_t resizing_mode = B_FOLLOW_LEFT_TOP, uint32_t flags = 0);
  ~BButton() override;
  // Clicks go to the view (its MessageReceived) or the looper.
  void SetTarget(KitDrawView *view) { view_target_ = view; looper_target_ = nullptr; }
  void SetTarget(BLooper *looper) { looper_target_ = looper; view_target_ = nullptr; }
  const char *Label() const { return label_.c_str(); }
  BMessage *Message() const { return message_; }
  // As if the user clicked it (GUI thread).
  void Click();

 private:
  void Clicked();
  std::string label_;
  BMessage *message_;
  QPushButton *button_;
  KitDrawView *view_target_ = nullptr;
  BLooper *looper_target_ = nullptr;
};

class BListItem {
 public:
  BListItem() = default;
  virtual ~BListItem() = default;
  virtual void DrawItem(KitDrawView *owner, BRect frame, bool complete = false) = 0;
  virtual void Update(KitDrawView *owner, const BFont *font);
  void SetHeight(float height) { height_ = height; }
  float Height() const { return height_; }

 private:
  float height_ = 0;
};

class BStringItem : public BListItem {
 public:
  explicit BStringItem(const char *text, uint32_t outline_level = 0, bool expanded = true);
  const char *Text() const { return text_.c_str(); }
  void DrawItem(KitDrawView *owner, BRect frame, bool complete = false) override;
  void Update(KitDrawView *owner, const BFont *font) override;

 private:
  std::string text_;
};

enum list_view_type { B_SINGLE_SELECTION_LIST = 0, B_MULTIPLE_SELECTION_LIST = 1 };

// Items one below the other from the top, each as high as its Height. Does not own its items.
class BListView : public KitDrawView {
 public:
  BListView(BRect frame, const char *name, list_view_type type = B_SINGLE_SELECTION_LIST,
            uint32_t resizing_mode = B_FOLLOW_LEFT_TOP, uint32_t flags = B_WILL_DRAW);
  bool AddItem(BListItem *item);
  BListItem *ItemAt(int32_t index) const;
  int32_t CountItems() const { return int32_t(items_.size()); }
  BRect ItemFrame(int32_t index) const;
  void Draw(BRect update) override;

 private:
  std::vector<BListItem *> items_;
};

// Intersection of two rectangles (invalid when they do not meet).
BRect KitIntersect(BRect a, BRect b);
