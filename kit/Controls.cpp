/*
 * Puts drawing views, text, buttons and lists on Qt widgets that fill a view's own widget. A paint
 * event on a drawing view's surface goes through Paint, which lends its painter to Draw for that
 * one call; string and list views draw by this path, so changing their content ends in Invalidate.
 * A button wraps a QPushButton instead and answers a click by sending a copy of its message to a
 * looper, a view or its window.
 */
#include "kit/Controls.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "kit/Application.h"
#include "kit/Window.h"

namespace {

QColor ToQt(rgb_color c) { return QColor(c.red, c.green, c.blue, c.alpha); }

// The layout keeps the child at the full size of the view and makes it a child of the view's
// widget, so Qt deletes it along with that widget.
void Host(BView *view, QWidget *child) {
  auto *layout = new QHBoxLayout(view->Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child);
}

}  // namespace

// The widget a drawing view paints on: it fills the view, takes no focus of its own (the view
// does) and hands mouse presses to the view.
class KitDrawWidget : public QWidget {
 public:
  explicit KitDrawWidget(KitDrawView *owner) : owner_(owner) { setFocusPolicy(Qt::NoFocus); }
  KitDrawView *owner_;

 protected:
  void paintEvent(QPaintEvent *e) override {
    // The owner is null once the view's destructor has run; the mouse handlers test it for the
    // same reason.
    if (!owner_) return;
    QPainter painter(this);
    QRect r = e->rect();
    owner_->Paint(&painter, BRect(r.left(), r.top(), r.right(), r.bottom()));
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (!owner_) return;
    owner_->DeliverMouse(0, BPoint(float(e->position().x()), float(e->position().y())),
                         uint32_t(e->buttons()) & 7);
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (!owner_) return;
    // On a release Qt reports the buttons still held, so letting go of the only pressed button
    // delivers 0.
    owner_->DeliverMouse(1, BPoint(float(e->position().x()), float(e->position().y())),
                         uint32_t(e->buttons()) & 7);
  }
};

// Repaints a drawing view when its focus comes or goes.
class KitFocusWatch : public QObject {
 public:
  explicit KitFocusWatch(QWidget *surface) : QObject(surface), surface_(surface) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) surface_->update();
    // Returning false lets the focus event go on to the view's widget; the filter only watches.
    return false;
  }

 private:
  QWidget *surface_;
};

// ---------------------------------------------------------------------------------------------
// BFont
// ---------------------------------------------------------------------------------------------

BFont::BFont() {
  QFont f = QCoreApplication::instance() ? QApplication::font() : QFont();
  family_ = f.family().toStdString();
  // Qt gives a point size of -1 for a font sized in pixels; 12 stands in for it.
  size_ = f.pointSizeF() > 0 ? float(f.pointSizeF()) : 12.0f;
}

void BFont::GetHeight(font_height *height) const {
  QFont f(QString::fromStdString(family_));
  f.setPointSizeF(size_);
  QFontMetricsF m(f);
  height->ascent = float(m.ascent());
  height->descent = float(m.descent());
  height->leading = float(m.leading());
}

// Built on the first call and kept for the rest of the run, so a first call made before the Qt
// application exists settles on Qt's default font rather than the application's.
const BFont *be_plain_font_get() {
  static BFont *font = new BFont();
  return font;
}

// ---------------------------------------------------------------------------------------------
// KitDrawView
// ---------------------------------------------------------------------------------------------

KitDrawView::KitDrawView(BRect frame, const char *name, uint32_t resizing_mode, uint32_t flags)
    : BView(frame, name, resizing_mode, flags), surface_(new KitDrawWidget(this)) {
  Host(this, surface_);
  // The filter sits on the view's widget because that one takes the focus; the surface has
  // Qt::NoFocus and would see no focus events.
  Widget()->installEventFilter(new KitFocusWatch(surface_));
}

KitDrawView::~KitDrawView() { surface_->owner_ = nullptr; }

QWidget *KitDrawView::Surface() const { return surface_; }

void KitDrawView::MakeFocus(bool focus) { BView::MakeFocus(focus); }

bool KitDrawView::IsFocus() const {
  QWidget *w = Widget();
  QWidget *top = w->window();
  // A view whose widget is its own top level counts as unfocused. The window remembers its focus
  // widget while inactive, so this can be true when another window has the keyboard.
  return top && top != w && top->focusWidget() == w;
}

void KitDrawView::Invalidate() {
  // The queued call captures the surface pointer, not this view, and has the surface as its
  // context, so Qt drops the call if the surface is destroyed first.
  QWidget *s = surface_;
  if (BApplication::IsGuiThread())
    s->update();
  else
    kit_post_to_gui(s, [s]() { s->update(); });
}

void KitDrawView::SetViewImage(const QImage *image) {
  // Only the pointer is kept and each Paint reads through it, so the image must stay alive until
  // another image or null is set.
  image_ = image;
  Invalidate();
}

void KitDrawView::Paint(QPainter *painter, BRect update) {
  rgb_color vc = ViewColor();
  if (image_ && !image_->isNull()) {
    // The image is tiled from the surface's top left corner and takes precedence over the view
    // colour; with no image and an alpha of 0 nothing is filled.
    painter->drawTiledPixmap(surface_->rect(), QPixmap::fromImage(*image_));
  } else if (vc.alpha != 0) {
    painter->fillRect(surface_->rect(), ToQt(vc));
  }
  // The painter lives on paintEvent's stack, so the pointer is valid only during Draw. Clearing it
  // afterwards turns drawing calls made at other times into no-ops.
  painter_ = painter;
  Draw(update);
  painter_ = nullptr;
}

void KitDrawView::FillRect(BRect r) {
  if (!painter_ || !r.IsValid()) return;
  // Rectangles include their last pixel: left 0 and right 9 have a Width of 9 but fill 10 pixels.
  painter_->fillRect(QRectF(r.left, r.top, r.Width() + 1, r.Height() + 1), ToQt(high_));
}

void KitDrawView::StrokeRect(BRect r) {
  if (!painter_ || !r.IsValid()) return;
  painter_->setPen(QPen(ToQt(high_), 1));
  painter_->setBrush(Qt::NoBrush);
  // A pen 1 wide is centred on its line, so the half pixel shift makes it cover whole pixels: left
  // 0 and right 9 draw on columns 0 and 9, the outer columns that FillRect would fill.
  painter_->drawRect(QRectF(r.left + 0.5, r.top + 0.5, r.Width(), r.Height()));
}

void KitDrawView::DrawString(const char *text) {
  if (!painter_ || !text) return;
  QFont f(QString::fromStdString(font_.Family()));
  f.setPointSizeF(font_.Size());
  painter_->setFont(f);
  painter_->setPen(ToQt(high_));
  painter_->drawText(QPointF(pen_.x, pen_.y), QString::fromUtf8(text));
  // The pen rests on the baseline and moves on by the width of the text, so a second call
  // continues the same line.
  pen_.x += float(QFontMetricsF(f).horizontalAdvance(QString::fromUtf8(text)));
}

// ---------------------------------------------------------------------------------------------
// BStringView
// ---------------------------------------------------------------------------------------------

BStringView::BStringView(BRect frame, const char *name, const char *text, uint32_t resizing_mode,
                         uint32_t flags)
    : KitDrawView(frame, name, resizing_mode, flags), text_(text ? text : "") {
  SetViewColor(B_TRANSPARENT_COLOR);
}

void BStringView::SetText(const char *text) {
  text_ = text ? text : "";
  Invalidate();
}

void BStringView::Draw(BRect) {
  font_height h;
  BFont f;
  GetFont(&f);
  f.GetHeight(&h);
  // Text is placed by its baseline; going down by the ascent puts the top of the line at the top
  // of the view.
  MovePenTo(0, h.ascent);
  DrawString(text_.c_str());
}

// ---------------------------------------------------------------------------------------------
// BButton
// ---------------------------------------------------------------------------------------------

BButton::BButton(BRect frame, const char *name, const char *label, BMessage *message,
                 uint32_t resizing_mode, uint32_t flags)
    : BView(frame, name, resizing_mode, flags), label_(label ? label : ""), message_(message) {
  button_ = new QPushButton(QString::fromStdString(label_));
  // No default button (Return): keys are the program's. Only a navigable button takes the
  // focus, and only by Tab, so a window can be left by the keyboard alone.
  button_->setAutoDefault(false);
  button_->setDefault(false);
  button_->setFocusPolicy(flags & B_NAVIGABLE ? Qt::TabFocus : Qt::NoFocus);
  Host(this, button_);
  QObject::connect(button_, &QPushButton::clicked, button_, [this]() { Clicked(); });
}

// The button owns the message given to its constructor, so that must come from new or be null.
BButton::~BButton() { delete message_; }

// Goes through Qt's own click, so a disabled button ignores it and an enabled one reaches Clicked
// by the same signal as a mouse click.
void BButton::Click() { button_->click(); }

void BButton::Clicked() {
  if (!message_) return;
  // Works on a copy so that "source" is added afresh for each click and does not pile up in
  // message_. A looper target comes before a view target, and the window is used when neither is
  // set.
  BMessage copy = *message_;
  copy.AddPointer("source", this);
  if (looper_target_) {
    looper_target_->PostMessage(&copy);
  } else if (KitDrawView *view = view_target_) {
    // The view is called later from the event loop and may be gone by then; the guarded pointer
    // turns null with its widget, and the message is then dropped.
    QPointer<QWidget> alive(view->Widget());
    kit_post_to_gui(view->Widget(), [alive, view, copy]() mutable {
      if (alive) view->MessageReceived(&copy);
    });
  } else if (Window()) {
    Window()->PostMessage(&copy);
  }
}

// ---------------------------------------------------------------------------------------------
// Lists
// ---------------------------------------------------------------------------------------------

void BListItem::Update(KitDrawView *, const BFont *font) {
  font_height h;
  font->GetHeight(&h);
  SetHeight(h.ascent + h.descent + h.leading);
}

BStringItem::BStringItem(const char *text, uint32_t, bool) : text_(text ? text : "") {}

void BStringItem::DrawItem(KitDrawView *owner, BRect frame, bool) {
  font_height h;
  BFont f;
  owner->GetFont(&f);
  f.GetHeight(&h);
  // Indents the text by 2 and lowers the baseline by the ascent, so the line starts at the top of
  // its frame.
  owner->MovePenTo(frame.left + 2, frame.top + h.ascent);
  owner->DrawString(text_.c_str());
}

void BStringItem::Update(KitDrawView *owner, const BFont *font) { BListItem::Update(owner, font); }

BListView::BListView(BRect frame, const char *name, list_view_type, uint32_t resizing_mode, uint32_t flags)
    : KitDrawView(frame, name, resizing_mode, flags) {}

bool BListView::AddItem(BListItem *item) {
  if (!item) return false;
  items_.push_back(item);
  BFont f;
  GetFont(&f);
  // Measures the item at once, since ItemFrame adds up stored heights to place the rows below it.
  // The same item added twice gets two rows.
  item->Update(this, &f);
  Invalidate();
  return true;
}

BListItem *BListView::ItemAt(int32_t index) const {
  if (index < 0 || index >= CountItems()) return nullptr;
  return items_[size_t(index)];
}

BRect BListView::ItemFrame(int32_t index) const {
  float top = 0;
  // Rows lie one unit apart because frames include their bottom edge: with heights of 14, item 0
  // spans 0 to 14 and item 1 spans 15 to 29.
  for (int32_t i = 0; i < index && i < CountItems(); i++) top += items_[size_t(i)]->Height() + 1;
  BListItem *item = ItemAt(index);
  if (!item) return BRect();
  return BRect(0, top, Bounds().right, top + item->Height());
}

void BListView::Draw(BRect update) {
  for (int32_t i = 0; i < CountItems(); i++) {
    BRect frame = ItemFrame(i);
    // Rows that do not meet the update rectangle are skipped.
    if (KitIntersect(frame, update).IsValid()) items_[size_t(i)]->DrawItem(this, frame, true);
  }
}

// Rectangles that do not meet give an inverted result, not an empty one: 0 to 4 with 8 to 9 yields
// left 8 and right 4. Callers must test IsValid before using it.
BRect KitIntersect(BRect a, BRect b) {
  return BRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom));
}
