/*
 * Checks how key events become bits in the kit's key map, and how a cursor description becomes a
 * Qt cursor. The KeyCodes tests call the translation functions directly with a table of evdev
 * codes and Qt keys. The KeyFilterTest cases send Qt events through one shared QApplication and
 * read the result back with get_key_info. The map outlives a single test, so it is cleared before
 * each one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <cstdlib>
#include <memory>

#include "kit/Cursor.h"
#include "kit/Keyboard.h"
#include "kit/View.h"

namespace {

// Key k sits in byte k >> 3 under the mask 0x80 >> (k & 7): key 97 is byte 12, mask 0x40. A failed
// get_key_info counts as not held.
bool Held(int32_t key) {
  key_info info;
  if (get_key_info(&info) != B_OK) return false;
  return (info.key_states[key >> 3] & (0x80 >> (key & 7))) != 0;
}

// One row per BeOS key: its evdev code and a Qt key (with the keypad flag where it matters).
struct KeyRow {
  int32_t be;
  uint32_t evdev;
  // 0 where the row has no Qt key to test.
  int qt;
};
// An int, so that combining it with a Qt key gives the plain int that KeyRow holds. The flag tells
// keypad 7 (key 55) from the 7 of the digit row (key 24), which share Qt::Key_7.
const int KP = Qt::KeypadModifier;
const KeyRow kRows[] = {
    {1, 1, Qt::Key_Escape},      {2, 59, Qt::Key_F1},          {3, 60, Qt::Key_F2},
    {4, 61, Qt::Key_F3},         {5, 62, Qt::Key_F4},          {6, 63, Qt::Key_F5},
    {7, 64, Qt::Key_F6},         {8, 65, Qt::Key_F7},          {9, 66, Qt::Key_F8},
    {10, 67, Qt::Key_F9},        {11, 68, Qt::Key_F10},        {12, 87, Qt::Key_F11},
    {13, 88, Qt::Key_F12},       {14, 99, Qt::Key_Print},      {15, 70, Qt::Key_ScrollLock},
    {16, 119, Qt::Key_Pause},    {17, 41, Qt::Key_QuoteLeft},  {18, 2, Qt::Key_1},
    {19, 3, Qt::Key_2},          {20, 4, Qt::Key_3},           {21, 5, Qt::Key_4},
    {22, 6, Qt::Key_5},          {23, 7, Qt::Key_6},           {24, 8, Qt::Key_7},
    {25, 9, Qt::Key_8},          {26, 10, Qt::Key_9},          {27, 11, Qt::Key_0},
    {28, 12, Qt::Key_Minus},     {29, 13, Qt::Key_Equal},      {30, 14, Qt::Key_Backspace},
    {31, 110, Qt::Key_Insert},   {32, 102, Qt::Key_Home},      {33, 104, Qt::Key_PageUp},
    {34, 69, Qt::Key_NumLock},   {35, 98, Qt::Key_Slash | KP}, {36, 55, Qt::Key_Asterisk | KP},
    {37, 74, Qt::Key_Minus | KP}, {38, 15, Qt::Key_Tab},       {39, 16, Qt::Key_Q},
    {40, 17, Qt::Key_W},         {41, 18, Qt::Key_E},          {42, 19, Qt::Key_R},
    {43, 20, Qt::Key_T},         {44, 21, Qt::Key_Y},          {45, 22, Qt::Key_U},
    {46, 23, Qt::Key_I},         {47, 24, Qt::Key_O},          {48, 25, Qt::Key_P},
    {49, 26, Qt::Key_BracketLeft}, {50, 27, Qt::Key_BracketRight}, {51, 43, Qt::Key_NumberSign},
    {52, 111, Qt::Key_Delete},   {53, 107, Qt::Key_End},       {54, 109, Qt::Key_PageDown},
    {55, 71, Qt::Key_7 | KP},    {56, 72, Qt::Key_8 | KP},     {57, 73, Qt::Key_9 | KP},
    {58, 78, Qt::Key_Plus | KP}, {59, 58, Qt::Key_CapsLock},   {60, 30, Qt::Key_A},
    {61, 31, Qt::Key_S},         {62, 32, Qt::Key_D},          {63, 33, Qt::Key_F},
    {64, 34, Qt::Key_G},         {65, 35, Qt::Key_H},          {66, 36, Qt::Key_J},
    {67, 37, Qt::Key_K},         {68, 38, Qt::Key_L},          {69, 39, Qt::Key_Semicolon},
    {70, 40, Qt::Key_Apostrophe}, {71, 28, Qt::Key_Return},    {72, 75, Qt::Key_4 | KP},
    {73, 76, Qt::Key_5 | KP},    {74, 77, Qt::Key_6 | KP},     {75, 42, Qt::Key_Shift},
    {76, 44, Qt::Key_Z},         {77, 45, Qt::Key_X},          {78, 46, Qt::Key_C},
    {79, 47, Qt::Key_V},         {80, 48, Qt::Key_B},          {81, 49, Qt::Key_N},
    {82, 50, Qt::Key_M},         {83, 51, Qt::Key_Comma},      {84, 52, Qt::Key_Period},
    {85, 53, Qt::Key_Slash},     {86, 54, 0},                  {87, 103, Qt::Key_Up},
    {88, 79, Qt::Key_1 | KP},    {89, 80, Qt::Key_2 | KP},     {90, 81, Qt::Key_3 | KP},
    {91, 96, Qt::Key_Enter},     {92, 29, Qt::Key_Control},    {93, 56, Qt::Key_Alt},
    {94, 57, Qt::Key_Space},     {95, 100, Qt::Key_AltGr},     {96, 97, 0},
    {97, 105, Qt::Key_Left},     {98, 108, Qt::Key_Down},      {99, 106, Qt::Key_Right},
    {100, 82, Qt::Key_0 | KP},   {101, 83, Qt::Key_Period | KP}, {102, 125, Qt::Key_Super_L},
    {103, 126, Qt::Key_Super_R}, {104, 127, Qt::Key_Menu},     {105, 86, Qt::Key_Less},
};

}  // namespace

TEST(KeyCodes, EveryKeyRowMapsFromItsEvdevCodeAndItsQtKey) {
  ASSERT_EQ(std::size(kRows), 105u);  // codes 1-105, each once
  for (const KeyRow &r : kRows) {
    EXPECT_EQ(be_key_from_evdev(r.evdev), r.be) << "evdev " << r.evdev;
    // X11 and Wayland key codes are evdev + 8; the scan code wins over the Qt key.
    EXPECT_EQ(be_key_for_event(r.evdev + 8, Qt::Key_unknown), r.be) << "scan " << r.evdev + 8;
    // Rows 86 and 96 are left out here: Qt::Key_Shift and Qt::Key_Control already belong to keys
    // 75 and 92, so these two are reached by scan code alone.
    if (r.qt) {
      EXPECT_EQ(be_key_from_qt_key(r.qt), r.be) << "qt " << std::hex << r.qt;
      // A scan code of 0 stands for none, which leaves the Qt key to decide.
      EXPECT_EQ(be_key_for_event(0, r.qt), r.be) << "qt " << std::hex << r.qt;
    }
  }
}

TEST(KeyCodes, UnknownCodesGiveNoKey) {
  // Gaps inside the table (84, 120), values around the one-byte limit (255, 256) and one far
  // beyond it must all give 0, not a neighbouring key.
  for (uint32_t evdev : {0u, 84u, 120u, 200u, 255u, 256u, 100000u})
    EXPECT_EQ(be_key_from_evdev(evdev), 0) << evdev;
  EXPECT_EQ(be_key_from_qt_key(Qt::Key_unknown), 0);
  EXPECT_EQ(be_key_from_qt_key(Qt::Key_VolumeUp), 0);
  // A scan code the table lacks falls back on the Qt key.
  EXPECT_EQ(be_key_for_event(200 + 8, Qt::Key_Z), 76);
  // 3 is smaller than the offset of 8, so no evdev code can be taken from it; subtracting in
  // unsigned arithmetic would wrap to a huge number.
  EXPECT_EQ(be_key_for_event(3, Qt::Key_Z), 76);
}

// Shares one QApplication between its tests, since Qt allows a single application object at a
// time, and gives each test its own widget as the target of events.
class KeyFilterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_info info;
    // Nothing feeds the map before an application exists.
    before_app_ = get_key_info(&info);
    // The last argument 0 keeps a platform already set in the environment. It has to be set before
    // the QApplication is built, which picks its platform then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Static, because QApplication keeps a reference to argc and uses argv for as long as it
    // lives, which is longer than this function runs.
    static int argc = 1;
    static char arg0[] = "kit_keyboard_test";
    static char *argv[] = {arg0, nullptr};
    app_ = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    // Keys left down by an earlier test would otherwise show up as held in this one.
    clear_key_states();
    widget_ = std::make_unique<QWidget>();
  }
  // sendEvent delivers the event before it returns, so a test may look at the map right after the
  // call.
  void Send(QEvent::Type type, int qt_key, uint32_t scan, bool repeat = false) {
    QKeyEvent e(type, qt_key, Qt::NoModifier, scan, 0, 0, QString(), repeat);
    QCoreApplication::sendEvent(widget_.get(), &e);
  }
  static QApplication *app_;
  static status_t before_app_;
  std::unique_ptr<QWidget> widget_;
};
QApplication *KeyFilterTest::app_ = nullptr;
status_t KeyFilterTest::before_app_ = B_OK;

TEST_F(KeyFilterTest, PressSetsReleaseClearsRepeatIsIgnored) {
  EXPECT_EQ(before_app_, B_ERROR);
  key_info info;
  ASSERT_EQ(get_key_info(&info), B_OK);

  // An event to send, then the key to look up and whether it must be held afterwards. The steps
  // build on each other, as the map is not cleared between them: the ignored repeats of Z only
  // mean something because an earlier step pressed it.
  struct Step {
    QEvent::Type type;
    int qt;
    uint32_t scan;
    bool repeat;
    int32_t key;
    bool held;
  } steps[] = {
      // Left arrow by its X11 key code (evdev 105 + 8).
      {QEvent::KeyPress, Qt::Key_Left, 113, false, 97, true},
      {QEvent::KeyRelease, Qt::Key_Left, 113, false, 97, false},
      // A synthetic event without a scan code goes by the Qt key.
      {QEvent::KeyPress, Qt::Key_Z, 0, false, 76, true},
      // The auto-repeat release and press of a held key change nothing.
      {QEvent::KeyRelease, Qt::Key_Z, 0, true, 76, true},
      {QEvent::KeyPress, Qt::Key_Z, 0, true, 76, true},
      {QEvent::KeyRelease, Qt::Key_Z, 0, false, 76, false},
      // A key that fires a menu shortcut is seen only as a shortcut override.
      {QEvent::ShortcutOverride, Qt::Key_F1, 67, false, 2, true},
      {QEvent::KeyRelease, Qt::Key_F1, 67, false, 2, false},
  };
  for (const Step &s : steps) {
    Send(s.type, s.qt, s.scan, s.repeat);
    EXPECT_EQ(Held(s.key), s.held) << "key " << s.key << " after event " << s.type;
  }
}

TEST_F(KeyFilterTest, BitsAreMostSignificantFirstAndActivationClearsThem) {
  Send(QEvent::KeyPress, Qt::Key_Escape, 9);  // code 1
  Send(QEvent::KeyPress, Qt::Key_Tab, 23);    // code 38
  key_info info;
  ASSERT_EQ(get_key_info(&info), B_OK);
  // Key 1 is byte 0, 0x80 >> 1 = 0x40. Key 38 is byte 4 (38 >> 3) and bit 6 (38 & 7), 0x80 >> 6 =
  // 0x02. The exact bytes are compared because Held() alone would not notice stray bits.
  EXPECT_EQ(info.key_states[0], 0x40);
  EXPECT_EQ(info.key_states[4], 0x02);
  for (int i : {1, 2, 3, 5, 15}) EXPECT_EQ(info.key_states[i], 0) << i;

  // The release of a key let go while another application has the focus does not arrive here, so a
  // key still marked as held could stay down for good.
  QApplicationStateChangeEvent change(Qt::ApplicationInactive);
  QCoreApplication::sendEvent(app_, &change);
  EXPECT_FALSE(Held(1));
  EXPECT_FALSE(Held(38));
  EXPECT_FALSE(keyboard_application_active());
  QApplicationStateChangeEvent back(Qt::ApplicationActive);
  QCoreApplication::sendEvent(app_, &back);
  EXPECT_TRUE(keyboard_application_active());
}

TEST_F(KeyFilterTest, KeysOutsideTheMapAreIgnored) {
  // Keys 1 to 127 count. 0 would still have a bit in the map, yet it is the value for no key; 128
  // would be byte 16, one past the last.
  for (int32_t k : {-1, 0, 128, 1000}) set_key_state(k, true);
  key_info info;
  ASSERT_EQ(get_key_info(&info), B_OK);
  for (uint8_t b : info.key_states) EXPECT_EQ(b, 0);
  // The highest key takes the lowest bit of byte 15.
  set_key_state(127, true);
  EXPECT_TRUE(Held(127));
  EXPECT_EQ(get_key_info(nullptr), B_ERROR);
}

TEST_F(KeyFilterTest, CursorFromItsDescriptionOnAView) {
  // A 16 x 16 cursor with one black pixel at (row 3, column 9) in a white 3 x 3 border, hot spot
  // at row 3, column 9.
  uint8_t data[68] = {16, 1, 3, 9};
  // Four header bytes come first, then 16 rows of two bytes for the black pixels, then the same
  // for the mask from byte 36. Row 3 starts at 4 + 6 = 10; its second byte, 11, holds columns 8-15
  // from the top bit down, so 0x40 is column 9.
  data[4 + 3 * 2 + 1] = 0x40;  // row 3, column 9
  for (int r = 2; r <= 4; r++) data[36 + r * 2 + 1] = 0xE0;  // columns 8-10
  BCursor cursor(data);
  // PixelAt takes row, then column. 1 is black, 2 is white (in the mask but not black) and 0 is
  // transparent.
  EXPECT_EQ(cursor.PixelAt(3, 9), 1);
  EXPECT_EQ(cursor.PixelAt(2, 8), 2);
  EXPECT_EQ(cursor.PixelAt(3, 11), 0);
  // QPoint takes x first, so row 3, column 9 becomes (9, 3).
  EXPECT_EQ(cursor.Cursor().hotSpot(), QPoint(9, 3));
  QImage bits = cursor.Cursor().bitmap().toImage();
  QImage mask = cursor.Cursor().mask().toImage();
  // Pixels are compared with each other, so the test does not depend on which colours the
  // converted bitmaps use for set and clear.
  EXPECT_NE(bits.pixel(9, 3), bits.pixel(8, 2));
  EXPECT_NE(mask.pixel(8, 2), mask.pixel(11, 3));

  BView view(BRect(0, 0, 31, 31), "view", B_FOLLOW_NONE, 0);
  SetViewCursor(&view, &cursor);
  EXPECT_EQ(view.Widget()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(view.Widget()->cursor().hotSpot(), QPoint(9, 3));
  SetViewCursor(&view, B_CURSOR_SYSTEM_DEFAULT);
  EXPECT_EQ(view.Widget()->cursor().shape(), Qt::ArrowCursor);
}
