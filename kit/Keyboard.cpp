/*
 * Keeps a map of held keys by watching the application's Qt events. The filter turns each press or
 * release into a BeOS key number, from the scan code if possible and otherwise from the Qt key,
 * and sets or clears that key's bit. get_key_info copies the map out for callers that poll it. The
 * map and its two flags are atomics, so they can be read without a lock while the filter writes.
 */
#include "kit/Keyboard.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QThread>

#include <atomic>
#include <cstring>

#include "kit/Application.h"

namespace {

std::atomic<uint8_t> g_states[16];
// Tells readers whether a filter is feeding the map, so that they need not touch the plain
// g_filter pointer.
std::atomic<bool> g_filter_live{false};
std::atomic<bool> g_app_active{false};

// BeOS raw key number -> Linux input-event code (0: no key). The BeOS numbers follow the rows of
// a PC keyboard; the codes are those of <linux/input-event-codes.h>.
constexpr uint16_t kEvdevOfBeKey[128] = {
    //  0    1    2    3    4    5    6    7    8    9   10   11   12   13   14   15
    0,   1,   59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  87,  88,  99,  70,   // 0x00
    //  16   17   18   19   20   21   22   23   24   25   26   27   28   29   30   31
    119, 41,  2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  110,  // 0x10
    //  32   33   34   35   36   37   38   39   40   41   42   43   44   45   46   47
    102, 104, 69,  98,  55,  74,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,   // 0x20
    //  48   49   50   51   52   53   54   55   56   57   58   59   60   61   62   63
    25,  26,  27,  43,  111, 107, 109, 71,  72,  73,  78,  58,  30,  31,  32,  33,   // 0x30
    //  64   65   66   67   68   69   70   71   72   73   74   75   76   77   78   79
    34,  35,  36,  37,  38,  39,  40,  28,  75,  76,  77,  42,  44,  45,  46,  47,   // 0x40
    //  80   81   82   83   84   85   86   87   88   89   90   91   92   93   94   95
    48,  49,  50,  51,  52,  53,  54,  103, 79,  80,  81,  96,  29,  56,  57,  100,  // 0x50
    //  96   97   98   99  100  101  102  103  104  105  106  107  108  109  110  111
    97,  105, 108, 106, 82,  83,  125, 126, 127, 86,  0,   0,   0,   0,   0,   0,    // 0x60
    // 112  113  114  115  116  117  118  119  120  121  122  123  124  125  126  127
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 0x70
};

// The reverse of kEvdevOfBeKey, computed at compile time. BeOS key 60 has code 30 there, so be[30]
// is 60. Codes without a BeOS key keep 0, which callers take as "no key".
struct EvdevTable {
  uint8_t be[256] = {};
  constexpr EvdevTable() {
    for (int k = 1; k < 128; k++)
      if (kEvdevOfBeKey[k]) be[kEvdevOfBeKey[k]] = uint8_t(k);
  }
};
constexpr EvdevTable kBeOfEvdev;

class KeyFilter : public QObject {
 public:
  explicit KeyFilter(QObject *parent) : QObject(parent) { g_filter_live = true; }
  ~KeyFilter() override {
    // The filter is a child of the application and dies with it. From then on get_key_info fails
    // instead of reporting an empty map as valid.
    g_filter_live = false;
    clear_key_states();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      // Qt sends ShortcutOverride ahead of the press, and a key taken by a shortcut may bring no
      // KeyPress at all. Setting the same bit twice does no harm.
      case QEvent::ShortcutOverride:
      case QEvent::KeyRelease: {
        auto *k = static_cast<QKeyEvent *>(event);
        // On X11 a held key can repeat as release and press pairs, which would make it flicker in
        // the map.
        if (k->isAutoRepeat()) break;
        // The keypad flag is merged into the key value because Qt uses the same key code for, say,
        // both 7 keys.
        int32_t key = be_key_for_event(k->nativeScanCode(),
                                       k->key() | int(k->modifiers() & Qt::KeypadModifier));
        if (key) set_key_state(key, event->type() != QEvent::KeyRelease);
        break;
      }
      case QEvent::ApplicationStateChange: {
        auto *s = static_cast<QApplicationStateChangeEvent *>(event);
        // A key released while another program had the keyboard never reaches us.
        clear_key_states();
        g_app_active = s->applicationState() == Qt::ApplicationActive;
        break;
      }
      default:
        break;
    }
    // The base class returns false, so events are only observed and still reach their widgets.
    return QObject::eventFilter(watched, event);
  }
};

KeyFilter *g_filter = nullptr;

void InstallAtStartup() { install_key_filter(); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallAtStartup)

void install_key_filter() {
  QCoreApplication *app = QCoreApplication::instance();
  // A filter already attached to this application is kept, since a second one would handle each
  // event twice.
  if (!app || (g_filter && g_filter->parent() == app)) return;
  g_filter = new KeyFilter(app);
  // Clears the pointer when the application destroys its filter, so an application created later
  // gets a new one.
  QObject::connect(g_filter, &QObject::destroyed, [] { g_filter = nullptr; });
  app->installEventFilter(g_filter);
  if (auto *gui = qobject_cast<QGuiApplication *>(app))
    g_app_active = gui->applicationState() == Qt::ApplicationActive;
}

status_t get_key_info(key_info *info) {
  // On failure the caller's structure is left as it was.
  if (!info || !g_filter_live.load()) return B_ERROR;
  info->modifiers = 0;
  // Each byte is read atomically, but the 16 together are not one snapshot: a key changing during
  // the loop may or may not be included.
  for (int i = 0; i < 16; i++) info->key_states[i] = g_states[i].load(std::memory_order_relaxed);
  return B_OK;
}

void set_key_state(int32_t be_key, bool down) {
  // The range check keeps the index below within the 16 bytes and stops key 0, meaning "no key",
  // from being recorded.
  if (be_key <= 0 || be_key > 127) return;
  // The lowest key number of a byte sits in its top bit. Key 60 lands in byte 7 (60 >> 3) with bit
  // 0x08 (0x80 >> 4).
  uint8_t bit = uint8_t(0x80 >> (be_key & 7));
  if (down)
    g_states[be_key >> 3].fetch_or(bit);
  else
    g_states[be_key >> 3].fetch_and(uint8_t(~bit));
}

void clear_key_states() {
  for (auto &s : g_states) s.store(0);
}

bool keyboard_application_active() { return g_app_active.load(); }

int32_t be_key_from_evdev(uint32_t evdev_code) {
  return evdev_code < 256 ? kBeOfEvdev.be[evdev_code] : 0;
}

// The keypad flag is read before the modifiers are stripped, as it selects between two keys with
// one Qt code: 7 is key 24 on the main row and 55 on the keypad. F5 gives 2 + 4 = 6.
int32_t be_key_from_qt_key(int qt_key) {
  const bool keypad = (qt_key & Qt::KeypadModifier) != 0;
  const int key = qt_key & ~int(Qt::KeyboardModifierMask);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return 2 + (key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    static const uint8_t letters[26] = {60, 80, 78, 62, 41, 63, 64, 65, 46, 66, 67, 68, 82,
                                        81, 47, 48, 39, 42, 61, 43, 45, 79, 40, 77, 44, 76};
    return letters[key - Qt::Key_A];
  }
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    if (keypad) {
      static const uint8_t pad[10] = {100, 88, 89, 90, 72, 73, 74, 55, 56, 57};
      return pad[key - Qt::Key_0];
    }
    return key == Qt::Key_0 ? 27 : 18 + (key - Qt::Key_1);
  }
  switch (key) {
    case Qt::Key_Escape: return 1;
    case Qt::Key_Print:
    case Qt::Key_SysReq: return 14;
    case Qt::Key_ScrollLock: return 15;
    case Qt::Key_Pause: return 16;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 17;
    case Qt::Key_Minus: return keypad ? 37 : 28;
    case Qt::Key_Equal: return 29;
    case Qt::Key_Backspace: return 30;
    case Qt::Key_Insert: return 31;
    case Qt::Key_Home: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_NumLock: return 34;
    case Qt::Key_Slash: return keypad ? 35 : 85;
    case Qt::Key_Asterisk: return 36;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 38;
    case Qt::Key_BracketLeft: return 49;
    case Qt::Key_BracketRight: return 50;
    case Qt::Key_NumberSign:
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 51;
    case Qt::Key_Delete: return 52;
    case Qt::Key_End: return 53;
    case Qt::Key_PageDown: return 54;
    case Qt::Key_Plus: return 58;
    case Qt::Key_CapsLock: return 59;
    case Qt::Key_Semicolon: return 69;
    case Qt::Key_Apostrophe: return 70;
    case Qt::Key_Return: return 71;
    // Qt uses one code for both Shift keys, and likewise for Control, so this path reports the
    // left one. Only a scan code can tell the right one apart.
    case Qt::Key_Shift: return 75;
    case Qt::Key_Comma: return 83;
    case Qt::Key_Period: return keypad ? 101 : 84;
    case Qt::Key_Up: return 87;
    case Qt::Key_Enter: return 91;
    case Qt::Key_Control: return 92;
    case Qt::Key_Alt: return 93;
    case Qt::Key_Space: return 94;
    case Qt::Key_AltGr: return 95;
    case Qt::Key_Left: return 97;
    case Qt::Key_Down: return 98;
    case Qt::Key_Right: return 99;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 102;
    case Qt::Key_Super_R: return 103;
    case Qt::Key_Menu: return 104;
    case Qt::Key_Less: return 105;  // the extra key beside Left Shift
    default: return 0;
  }
}

// Scan codes name the physical key, so the result does not depend on layout or Shift. Scan code 38
// becomes code 30 and then key 60. Values below 8 would wrap around in the subtraction, and they
// and codes without a BeOS key fall back to the Qt key.
int32_t be_key_for_event(uint32_t native_scan_code, int qt_key) {
  if (native_scan_code >= 8) {
    int32_t k = be_key_from_evdev(native_scan_code - 8);
    if (k) return k;
  }
  return be_key_from_qt_key(qt_key);
}

// The pointer is moved on the GUI thread, so a call from another thread posts the move and may
// return before it happens. Without an application the call does nothing.
void set_mouse_position(int32_t x, int32_t y) {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread())
    QCursor::setPos(x, y);
  else
    kit_post_to_gui(app, [x, y] { QCursor::setPos(x, y); });
}
