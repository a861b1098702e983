// Draws the controller picture of the key-assignment window, mirvak.png: a pad whose twelve
// buttons lie under the window's twelve labels, each with its name above the label's box (the
// box shows the key assigned). Run by the build: pad_picture OUTPUT.png
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cctype>
#include <cstdio>
#include <string>

#include "frontend/mrv_pad_layout.h"

namespace {

struct Look {
  QColor fill, caption;
};

// The d-pad and the small buttons dark, the face buttons in their colours.
Look LookOf(int button) {
  switch (button) {
    case 4: return {QColor(200, 40, 40), Qt::white};    // A
    case 5: return {QColor(225, 185, 30), Qt::black};   // B
    case 6: return {QColor(40, 80, 200), Qt::white};    // X
    case 7: return {QColor(40, 150, 60), Qt::white};    // Y
    case 8:
    case 9: return {QColor(120, 120, 132), Qt::white};  // L, R
    default: return {QColor(70, 70, 82), Qt::white};    // directions, Start, Select
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pad_picture OUTPUT.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QImage image(kMrvPadPictureWidth, kMrvPadPictureHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);

  // The body: two grips joined in the middle, with shoulders under L and R. It stays inside the
  // picture, the right grip and the middle end above the window's Ok, Cancel and Clear row, and
  // the left grip holds the whole cross.
  QPainterPath body;
  body.setFillRule(Qt::WindingFill);
  body.addRoundedRect(QRectF(3, 48, 200, 188), 56, 56);      // left grip, rows 48-235
  body.addRoundedRect(QRectF(300, 48, 210, 158), 36, 36);    // right grip, columns 300-509, rows 48-205
  body.addRect(QRectF(150, 64, 200, 142));                   // the middle, rows 64-205
  body.addRoundedRect(QRectF(56, 26, 86, 40), 14, 14);       // shoulder under L
  body.addRoundedRect(QRectF(366, 26, 86, 40), 14, 14);      // shoulder under R
  body = body.simplified();
  p.fillPath(body, QColor(205, 205, 212));
  // The cross: its arms run under the Up and Down boxes (with a rim on each side) and under Left
  // and Right, meeting between the four. The ring of the face buttons, inside the body.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 150, 160));
  p.drawRoundedRect(QRectF(64, 50, 70, 178), 8, 8);   // columns 64-133, rows 50-227
  p.drawRoundedRect(QRectF(6, 120, 186, 48), 8, 8);   // columns 6-191, rows 120-167
  p.setClipPath(body);
  p.drawEllipse(QPointF(412, 138), 100, 66);
  p.setClipping(false);

  QFont font = p.font();
  font.setPixelSize(10);
  font.setBold(true);
  p.setFont(font);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < 12; i++) {
    const MrvPadPlace &place = kMrvPadPlaces[i];
    const int left = int(place.left), top = int(place.top);
    const Look look = LookOf(i);
    // The button: a strip with its name above the label's box, and a rim around the box.
    p.setPen(Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRect(left - 1, top - 13, kMrvPadLabelWidth + 2, kMrvPadLabelHeight + 14);
    p.setBrush(Qt::white);
    p.drawRect(left, top, kMrvPadLabelWidth, kMrvPadLabelHeight);
    std::string name = place.text;
    if (name.size() == 1) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    p.setPen(look.caption);
    p.drawText(QRect(left + 2, top - 12, kMrvPadLabelWidth - 4, 11), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(name));
  }
  p.end();
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "pad_picture: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
