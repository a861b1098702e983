// Drives a program on an X display the way a user at its keyboard would, for the scripted checks
// under Xvfb: keys through the XTEST extension, windows found by their titles, the screen saved.
// libX11 and libXtst are opened at run time (their headers need not be installed).
//   xkeys COMMAND... with commands:
//     wait TITLE [SECONDS]   until a shown window's title contains TITLE (exit 1 on time-out)
//     gone TITLE [SECONDS]   until no shown window's title contains TITLE
//     focus TITLE            give that window the keyboard
//     key COMBO              press and release, e.g. alt+f, F1, Escape, Down, shift+Tab
//     down KEY / up KEY      hold or let go of a key
//     type TEXT              type printable text
//     click TITLE X Y        primary button at (X, Y) in that window
//     size TITLE             print the window's width and height
//     shot FILE              the root window as a binary PPM
//     sleep MS
#include <dlfcn.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The few Xlib types used, as Xlib lays them out.
using Display = struct _XDisplay;
using Window = unsigned long;
using KeySym = unsigned long;
using Atom = unsigned long;
// Xlib writes into this struct through a pointer, so each field must keep Xlib's order and size.
// The code reads only width, height and map_state, but the unused fields hold those at the right
// offsets and give Xlib room for the rest.
struct XWindowAttributes {
  int x, y, width, height, border_width, depth;
  void *visual;
  Window root;
  int c_class, bit_gravity, win_gravity, backing_store;
  unsigned long backing_planes, backing_pixel;
  int save_under;
  unsigned long colormap;
  int map_installed, map_state;
  long all_event_masks, your_event_mask, do_not_propagate_mask;
  int override_redirect;
  void *screen;
};
// Only the leading part of Xlib's struct, which goes on after the masks. That is enough because
// Xlib allocates the image and the code reads it through a pointer; never create or copy one by
// value.
struct XImage {
  int width, height, xoffset, format;
  char *data;
  int byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line, bits_per_pixel;
  unsigned long red_mask, green_mask, blue_mask;
};
constexpr int kIsViewable = 2;
constexpr int kZPixmap = 2;

// Signatures are written by hand and no header checks them, so a wrong one still compiles and
// breaks at the call. Open must fill the table before anything else here runs.
struct X {
  Display *(*OpenDisplay)(const char *);
  Window (*DefaultRootWindow)(Display *);
  int (*QueryTree)(Display *, Window, Window *, Window *, Window **, unsigned *);
  int (*FetchName)(Display *, Window, char **);
  int (*Free)(void *);
  int (*GetWindowAttributes)(Display *, Window, XWindowAttributes *);
  KeySym (*StringToKeysym)(const char *);
  unsigned char (*KeysymToKeycode)(Display *, KeySym);
  KeySym (*KeycodeToKeysym)(Display *, unsigned char, int);
  int (*SetInputFocus)(Display *, Window, int, unsigned long);
  int (*RaiseWindow)(Display *, Window);
  int (*Sync)(Display *, int);
  int (*TranslateCoordinates)(Display *, Window, Window, int, int, int *, int *, Window *);
  XImage *(*GetImage)(Display *, Window, int, int, unsigned, unsigned, unsigned long, int);
  int (*FakeKeyEvent)(Display *, unsigned, int, unsigned long);
  int (*FakeButtonEvent)(Display *, unsigned, int, unsigned long);
  int (*FakeMotionEvent)(Display *, int, int, int, unsigned long);
  Display *display = nullptr;
};
X x;

// F is deduced from the table's member, so the cast takes its signature from there. Exiting on a
// missing symbol lets later calls go without a null test.
template <class F>
void Bind(void *lib, F &f, const char *name) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  if (!f) {
    std::fprintf(stderr, "xkeys: %s missing\n", name);
    std::exit(2);
  }
}

void Open() {
  // RTLD_GLOBAL offers libX11's symbols to libraries loaded after it, such as libXtst. Neither
  // handle is closed, since the table points into both libraries until exit.
  void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
  void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (!x11 || !xtst) {
    std::fprintf(stderr, "xkeys: libX11.so.6 and libXtst.so.6 are needed\n");
    std::exit(2);
  }
  Bind(x11, x.OpenDisplay, "XOpenDisplay");
  Bind(x11, x.DefaultRootWindow, "XDefaultRootWindow");
  Bind(x11, x.QueryTree, "XQueryTree");
  Bind(x11, x.FetchName, "XFetchName");
  Bind(x11, x.Free, "XFree");
  Bind(x11, x.GetWindowAttributes, "XGetWindowAttributes");
  Bind(x11, x.StringToKeysym, "XStringToKeysym");
  Bind(x11, x.KeysymToKeycode, "XKeysymToKeycode");
  Bind(x11, x.KeycodeToKeysym, "XKeycodeToKeysym");
  Bind(x11, x.SetInputFocus, "XSetInputFocus");
  Bind(x11, x.RaiseWindow, "XRaiseWindow");
  Bind(x11, x.Sync, "XSync");
  Bind(x11, x.TranslateCoordinates, "XTranslateCoordinates");
  Bind(x11, x.GetImage, "XGetImage");
  Bind(xtst, x.FakeKeyEvent, "XTestFakeKeyEvent");
  Bind(xtst, x.FakeButtonEvent, "XTestFakeButtonEvent");
  Bind(xtst, x.FakeMotionEvent, "XTestFakeMotionEvent");
  // A null name makes Xlib use the DISPLAY environment variable.
  x.display = x.OpenDisplay(nullptr);
  if (!x.display) {
    std::fprintf(stderr, "xkeys: no display\n");
    std::exit(2);
  }
}

// The first shown window, depth first, whose title contains title (0: none).
Window Find(Window w, const std::string &title) {
  XWindowAttributes a;
  char *name = nullptr;
  // The order matters: the title is fetched only for a viewable window, and name stays null when
  // there is none. A window that fails here is still searched for matching children below.
  if (x.GetWindowAttributes(x.display, w, &a) && a.map_state == kIsViewable && x.FetchName(x.display, w, &name) &&
      name) {
    const bool match = std::strstr(name, title.c_str()) != nullptr;
    x.Free(name);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (x.QueryTree(x.display, w, &root, &parent, &children, &n)) {
    // XQueryTree lists children from the bottom of the stack to the top, so of two matching
    // siblings the lower one is found. The list is freed whether or not the loop stops early.
    for (unsigned i = 0; i < n && !found; i++) found = Find(children[i], title);
    if (children) x.Free(children);
  }
  return found;
}

Window FindNow(const std::string &title) { return Find(x.DefaultRootWindow(x.display), title); }

// Looks once without waiting, so a script should "wait" for a window that may not be up yet.
Window Need(const std::string &title) {
  Window w = FindNow(title);
  if (!w) {
    std::fprintf(stderr, "xkeys: no window \"%s\"\n", title.c_str());
    std::exit(1);
  }
  return w;
}

// Serves both "wait" (present true) and "gone" (present false), polling every 50 ms. The steady
// clock keeps the deadline unaffected by changes to the system time.
bool WaitFor(const std::string &title, double seconds, bool present) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    if ((FindNow(title) != 0) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Key {
  unsigned code;
  bool shift;
};

// Turns a name into a keycode under the server's current keyboard mapping, and exits with 2 if no
// key carries it.
Key KeyOf(const std::string &name) {
  KeySym sym = 0;
  if (name.size() == 1) {
    sym = KeySym(static_cast<unsigned char>(name[0]));  // Latin-1 keysyms are the characters
  } else {
    std::string n = name;
    // Short names stand for the left-hand modifiers. Other names go to Xlib unchanged, so they
    // need its spelling and case, as in Escape.
    if (n == "alt") n = "Alt_L";
    if (n == "ctrl") n = "Control_L";
    if (n == "shift") n = "Shift_L";
    sym = x.StringToKeysym(n.c_str());
  }
  const unsigned char code = sym ? x.KeysymToKeycode(x.display, sym) : 0;
  if (!code) {
    std::fprintf(stderr, "xkeys: no key \"%s\"\n", name.c_str());
    std::exit(2);
  }
  // A character on the shifted level of its key.
  const bool shift = name.size() == 1 && x.KeycodeToKeysym(x.display, code, 0) != sym;
  return {code, shift};
}

void Press(const Key &k, bool down) {
  // Looked up on the first call and kept for the rest of the run.
  static const unsigned shift = KeyOf("shift").code;
  // Shift goes down before the key and comes up after it, so the key is shifted for as long as it
  // is held.
  if (k.shift && down) x.FakeKeyEvent(x.display, shift, 1, 0);
  x.FakeKeyEvent(x.display, k.code, down ? 1 : 0, 0);
  if (k.shift && !down) x.FakeKeyEvent(x.display, shift, 0, 0);
  // Events may wait in Xlib's buffer; XSync sends them and returns once the server has handled
  // them.
  x.Sync(x.display, 0);
}

void Combo(const std::string &combo) {
  std::vector<Key> keys;
  size_t start = 0;
  while (true) {
    // Searching from start + 1 lets a part begin with "+" as a key of its own: "ctrl++" splits at
    // index 4 into "ctrl" and "+", and a lone "+" is one key.
    const size_t plus = combo.find('+', start + 1);
    keys.push_back(KeyOf(combo.substr(start, plus == std::string::npos ? std::string::npos : plus - start)));
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (const Key &k : keys) Press(k, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Released in reverse order, so in alt+f the f comes up while alt is still held.
  for (size_t i = keys.size(); i-- > 0;) Press(keys[i], false);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void Shot(const char *file) {
  Window root = x.DefaultRootWindow(x.display);
  XWindowAttributes a;
  x.GetWindowAttributes(x.display, root, &a);
  XImage *img = x.GetImage(x.display, root, 0, 0, unsigned(a.width), unsigned(a.height), ~0ul, kZPixmap);
  // The loop below copies four bytes per pixel, so other depths of storage are refused.
  if (!img || img->bits_per_pixel != 32) {
    std::fprintf(stderr, "xkeys: cannot read the screen\n");
    std::exit(1);
  }
  FILE *f = std::fopen(file, "wb");
  if (!f) std::exit(1);
  std::fprintf(f, "P6\n%d %d\n255\n", img->width, img->height);
  for (int yy = 0; yy < img->height; yy++)
    for (int xx = 0; xx < img->width; xx++) {
      uint32_t p;
      // Rows are found by bytes_per_line because they may be padded. A pixel of 0x00112233 is
      // written as the bytes 11, 22, 33 (hex).
      std::memcpy(&p, img->data + ptrdiff_t(yy) * img->bytes_per_line + ptrdiff_t(xx) * 4, 4);
      const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
      std::fwrite(rgb, 1, 3, f);
    }
  std::fclose(f);
}

}  // namespace

// Commands run from left to right and the first failure ends the run: 1 when a window, the screen
// or the output file fails, 2 for bad usage, unknown keys or failed setup.
int main(int argc, char **argv) {
  Open();
  for (int i = 1; i < argc; i++) {
    const std::string cmd = argv[i];
    // Advances the loop's own i, so an argument taken here is not then read as a command.
    auto arg = [&](const char *what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "xkeys: %s needs %s\n", cmd.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    auto seconds = [&]() {
      // The next word is taken only if it starts with a number above zero. In "wait Foo key F1",
      // "key" parses as 0, so the limit is 10 seconds and "key" remains the next command.
      if (i + 1 < argc && std::strtod(argv[i + 1], nullptr) > 0) return std::strtod(argv[++i], nullptr);
      return 10.0;
    };
    if (cmd == "wait" || cmd == "gone") {
      const std::string title = arg("a title");
      if (!WaitFor(title, seconds(), cmd == "wait")) {
        std::fprintf(stderr, "xkeys: %s \"%s\" timed out\n", cmd.c_str(), title.c_str());
        return 1;
      }
    } else if (cmd == "focus") {
      const Window w = Need(arg("a title"));
      x.RaiseWindow(x.display, w);
      x.SetInputFocus(x.display, w, 1, 0);
      x.Sync(x.display, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else if (cmd == "key") {
      Combo(arg("a key"));
    } else if (cmd == "down" || cmd == "up") {
      // A character that needs Shift holds Shift as well: "down A" presses both and "up A" lets
      // both go.
      Press(KeyOf(arg("a key")), cmd == "down");
    } else if (cmd == "type") {
      // One combo per character, so "+" is typed rather than taken as a separator. The two pauses
      // in Combo make each character take at least 60 ms.
      for (char c : arg("text")) Combo(std::string(1, c));
    } else if (cmd == "click") {
      const Window w = Need(arg("a title"));
      const int px = std::atoi(arg("x").c_str()), py = std::atoi(arg("y").c_str());
      int sx = 0, sy = 0;
      Window child;
      // The pointer is moved in root coordinates: with the window's origin at (100, 50), a click
      // at 10 20 lands on (110, 70).
      x.TranslateCoordinates(x.display, w, x.DefaultRootWindow(x.display), px, py, &sx, &sy, &child);
      x.FakeMotionEvent(x.display, -1, sx, sy, 0);
      x.FakeButtonEvent(x.display, 1, 1, 0);
      x.FakeButtonEvent(x.display, 1, 0, 0);
      x.Sync(x.display, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (cmd == "size") {
      XWindowAttributes a;
      x.GetWindowAttributes(x.display, Need(arg("a title")), &a);
      std::printf("%d %d\n", a.width, a.height);
    } else if (cmd == "shot") {
      Shot(arg("a file").c_str());
    } else if (cmd == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg("milliseconds").c_str())));
    } else {
      // Commands before the unknown one have already taken effect, as the line is not checked in
      // advance.
      std::fprintf(stderr, "xkeys: unknown command %s\n", cmd.c_str());
      return 2;
    }
  }
  return 0;
}
