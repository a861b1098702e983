// The main window: the cartridge start, the emulation thread "Mirvak" and its frame loop, pause,
// reset, saved-state slots, shutdown, and the display side (draw modes, graphics modes, the
// direct frame-buffer description, full screen).
#pragma once

#include <atomic>
#include <cstdint>

#include "frontend/direct_convert.h"
#include "kit/Bitmap.h"
#include "kit/FilePanel.h"
#include "kit/Locker.h"
#include "kit/Screen.h"
#include "kit/Storage.h"
#include "kit/View.h"
#include "kit/Window.h"
#include "core/port.h"

class mrv_view;
class BSoundPlayer;

// Held by the emulation thread around every pass of its loop (and all through a cartridge
// start), and by the window thread around reset, saved-state slots and draw-mode changes.
// Taken before sound_locker.
extern BLocker main_locker;

// The main window (set by the emulation thread when it starts; the host port reaches the window
// through it).
class mrv_main_window;
extern mrv_main_window *mrv;
extern BSoundPlayer *mrv_player;

// Message codes of the commands the window handles.
enum : uint32_t {
  MSG_LOAD_ROM = fourcc("mvlo"),
  MSG_RESET = fourcc("mvre"),
  MSG_PAUSE = fourcc("rvpa"),
  MSG_MUTE = fourcc("mvmu"),
  MSG_FULL_SCREEN = fourcc("chfu"),
  MSG_FRAME_RATE = fourcc("frar"),
  MSG_NEXT_CONTROLLER = fourcc("chco"),
  MSG_DRAW_DIRECT = fourcc("mvdi"),
  MSG_DRAW_OVERLAY = fourcc("mvov"),
  MSG_DRAW_BITMAP = fourcc("mvbi"),
  MSG_SAVE_STATE = fourcc("sast"),
  MSG_LOAD_STATE = fourcc("lost"),
  MSG_EXIT = fourcc("mvex"),
  // From the emulation thread: a file did not load; "text" says which and why.
  MSG_LOAD_FAILED = fourcc("mvlf"),
};
// 'mrv0'..'mrv7': graphics mode by the message's "index".
constexpr uint32_t MSG_GRAPHICS_FIRST = fourcc("mrv0");
constexpr uint32_t MSG_GRAPHICS_LAST = fourcc("mrv7");

// The program's version in the title.
extern const char *const kMirvakVersion;

class mrv_main_window : public BDirectWindow {
 public:
  explicit mrv_main_window(BRect frame);
  ~mrv_main_window() override;

  void MessageReceived(BMessage *message) override;
  bool QuitRequested() override;
  void ScreenChanged(BRect frame, color_space space) override;
  void WindowActivated(bool active) override;
  void DirectConnected(direct_buffer_info *info) override;

  void init_mrv();
  void ShowAlert(const char *text);
  // The alert for a file that did not load.
  void ShowLoadFailure(const char *text);
  // Presenting a frame in each draw mode (emulation thread).
  void DrawDirect(int32 width, int32 height);
  void DrawOverlay(int32 width, int32 height);
  void DrawStandard(int32 width, int32 height);
  // Stops any emulation and starts the cartridge ref on a new emulation thread.
  bool start_mrv(const entry_ref &ref);
  // Saves (save) or loads saved-state slot 0-4.
  void mrv_states(int32 slot, bool save);
  void SetGraphicsMode(int32 mode, bool clear);
  void SetDrawMode(int32 mode);
  void DirectClear(bool clear);
  void ResizeTo(float width, float height);
  void ClearScreen();
  BBitmap *Screen() { return &screen_bitmap; }
  BBitmap *SubScreen() { return &sub_screen_bitmap; }
  const entry_ref &Ref() const { return rom_ref; }
  void DePause();
  void mrv_reset();
  void set_flags(uint32 flags) { SetFlags(flags); }
  int32 get_height() const;

  // Entry points of the menu commands.
  void TogglePause();             // Pause Emulation
  void ToggleMute();              // Mute
  void ToggleFullScreen();        // FullScreen
  void ToggleFrameRate();         // frame-rate display
  void OpenPanel();               // Load Rom
  void OpenRomInfo();             // Rom Info

  // State for the host port and the tests.
  bool Stopped() const { return stopped.load(); }
  // A cartridge is loaded and its frame loop runs (commands on the machine may act).
  bool Running() const { return ready.load(); }
  bool UserPaused() const { return user_paused.load(); }
  uint64 FramesPresented() const { return frames_presented.load(); }
  mrv_view *View() const { return view; }
  BBitmap *OverlayBitmap() const { return overlay_bitmap; }
  bool HasFullScreenMode() const { return has_fullscreen_mode; }
  BFilePanel *Panel() const { return open_panel; }
  int32 MenuBarHeight() const { return menubar_height; }

  // The direct frame-buffer description, under draw_locker.
  struct DirectInfo {
    int32 bytes_per_pixel = 0;
    int32 bytes_per_row = 0;
    int32 pixel_format = 0;
    uint32 clip_list_count = 0;
    clipping_rect *clip_list = nullptr;
    clipping_rect window_bounds{};
    uint8 *line_bits = nullptr;
    // The frame buffer's own start: line_bits may begin at a clipped row.
    uint8 *frame_buffer = nullptr;
    int32 frame_rows = 0;  // rows of the frame buffer from frame_buffer on
    bool connected = false;
    clipping_rect *view_clip_list = nullptr;
  };
  DirectInfo DirectInfoCopy();

  // The emulation thread (public for its entry function).
  int32 oThread();

 private:
  void set_direct_info();
  void render_scan_or_double(int32 step, bool scanlines);
  void render_lcd(int32 step);
  // Every second row (or every row) of the picture through the surface's converter of three.
  void render_pairs(int32 step, int32 row_step, MrvRowConverter to8, MrvRowConverter to16,
                    MrvRowConverter to32);
  void render_2xsai();
  void render_s2xsai();
  void render_seagle();
  void render_filter(int which);
  void StopEmulation();
  void FreeClipLists();

  mrv_view *view = nullptr;
  int32 menubar_height = -1;  // no menu bar: the view starts at the top
  bool has_fullscreen_mode = false;
  display_mode desktop_mode{};
  display_mode fullscreen_mode{};
  BFilePanel *open_panel = nullptr;
  BLocker *draw_locker = nullptr;
  DirectInfo di;
  thread_id emulation_thread = -1;
  std::atomic<bool> user_paused{false};
  std::atomic<bool> stopped{true};
  std::atomic<bool> ready{false};
  std::atomic<bool> needs_clear{false};
  entry_ref rom_ref;
  BBitmap screen_bitmap;
  BBitmap sub_screen_bitmap;
  thread_id key_thread = -1;
  BBitmap *overlay_bitmap = nullptr;
  std::atomic<uint64> frames_presented{0};
  bigtime_t prev_tick = 0;
  friend bool8 MrvDeinitUpdate(int32, int32, bool8);
  friend class GameMenuCommands;  // menu hook: menu bar height, refresh-rate choice
};

// The view's position below the menu bar and the picture height in use.
int32 MrvPictureHeight();

// Frames the main window has presented since it was built (tests).
uint64 MrvFramesPresented();

// What the window needs of the input side (input table, key thread, joystick poller). Weak
// defaults in frontend/input_seam.cpp do nothing until the input code defines them.
// Called in the window's constructor (step 4, the poller) and destructor (step 3).
void MrvInputCreate(mrv_main_window *window);
void MrvInputDestroy();
// Spawns and resumes the "let's get keys" thread; its id, or -1 when there is none.
thread_id MrvSpawnKeyThread(mrv_main_window *window);
// Releases every keyboard entry (0-127) of the input table.
void MrvClearKeyboardInput();
// The event pass: keyboard and joystick state into the five pad words, slot keys, turbo.
void MrvProcessEvents(bool8 block);

// Sets the main window's title (posted to the window thread).
void MrvSetTitle(const char *title);
// Stops and deletes the sound player (waiting for a running callback) when there is one.
void MrvCloseSoundDevice();
// The playback rates by sound mode (AND 7); 0 = no device.
extern const int32 Rates[8];
// The filters' copy of the previous frame, and its size.
extern uint8 *Delta;
extern size_t DeltaSize;
// Frames dropped by the overlay and bitmap modes because the window stayed locked.
uint64 MrvFramesDropped();
