/*
 * Turns 68-byte one-bit cursor descriptions into Qt cursors and puts them on views. The
 * constructor only copies the bytes; the Qt cursor is built on the first Cursor() call and then
 * kept. SetViewCursor makes that call inside the step it runs on, or posts to, the GUI thread.
 */
#include "kit/Cursor.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <cstring>

#include "kit/Application.h"
#include "kit/View.h"

namespace {
BCursor g_default_cursor(nullptr);
}

const BCursor *B_CURSOR_SYSTEM_DEFAULT = &g_default_cursor;

BCursor::BCursor(const void *cursor_data) : is_default_(cursor_data == nullptr) {
  if (cursor_data) std::memcpy(data_, cursor_data, sizeof data_);
}

BCursor::~BCursor() = default;

int BCursor::PixelAt(int row, int column) const {
  if (is_default_ || row < 0 || row > 15 || column < 0 || column > 15) return 0;
  // Row 1, column 9 gives byte 3 and bit 0x40, so the mask is read from data_[39] and the black
  // bit from data_[7].
  int byte = row * 2 + column / 8, bit = 0x80 >> (column & 7);
  if (!(data_[36 + byte] & bit)) return 0;
  return (data_[4 + byte] & bit) ? 1 : 2;
}

const QCursor &BCursor::Cursor() const {
  if (is_default_) {
    // Kept to the end: a cursor must not outlive the application in a static's destructor.
    static QCursor *arrow = new QCursor(Qt::ArrowCursor);
    return *arrow;
  }
  if (!cursor_) {
    QBitmap bits = QBitmap::fromData(QSize(16, 16), data_ + 4, QImage::Format_Mono);
    QBitmap mask = QBitmap::fromData(QSize(16, 16), data_ + 36, QImage::Format_Mono);
    // Qt takes x before y, so the column in data_[3] precedes the row in data_[2].
    cursor_ = std::make_unique<QCursor>(bits, mask, data_[3], data_[2]);
  }
  return *cursor_;
}

void SetViewCursor(BView *view, const BCursor *cursor) {
  if (!view || !view->Widget()) return;
  // The widget may be deleted before a posted change runs; the QPointer then reads null.
  QPointer<QWidget> widget = view->Widget();
  auto apply = [widget, cursor] {
    if (!widget) return;
    if (!cursor || cursor->IsDefault())
      widget->unsetCursor();
    else
      widget->setCursor(cursor->Cursor());
  };
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread())
    apply();
  else
    kit_post_to_gui(app, apply);
}
