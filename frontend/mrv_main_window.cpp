#include "frontend/mrv_main_window.h"
#include "frontend/mrv_pointer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/cpu_loop.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"
#include "core/memmap.h"
#include "core/ppu.h"
#include "frontend/direct_convert.h"
#include "frontend/mrv_app.h"
#include "frontend/mrv_pacing.h"
#include "frontend/mrv_rominfo.h"
#include "frontend/mrv_settings.h"
#include "frontend/mrv_view.h"
#include "frontend/system_menu_bar.h"
#include "gfx/gfx.h"
#include "kit/Alert.h"
#include "kit/SoundPlayer.h"
#include "sound/apu.h"
#include "sound/soundux.h"
#include "state/freeze_reader.h"
#include "state/snapshot.h"

BLocker main_locker("main_locker");
mrv_main_window *mrv = nullptr;
const char *const kMirvakVersion = "0.1";

namespace {

// The frame period the timer thread runs on; the emulation thread copies it from Settings at
// every frame end, so the timer never reads the record the core writes.
std::atomic<uint32> frame_period{0};

uint32 TimerPeriod() { return frame_period.load(); }
void SetTimerPeriod(uint32 period) { frame_period.store(period); }

int32 mrv_timer(void *) {
  MrvRunFrameTimer(MrvTimerSource{TimerPeriod, SetTimerPeriod});
  return 0;
}

int32 fThread(void *window) {
  auto *w = static_cast<mrv_main_window *>(window);
  // Stored only when it changes: other threads read it without a lock.
  if (mrv != w) mrv = w;
  return w->oThread();
}

// Settings.paused is shared with the window thread.
uint8 Paused() { return std::atomic_ref<uint8>(Settings.paused).load(); }

// A settings file that could not be read or written, shown on the picture too (standard error
// has it already); the picture keeps only the pointer.
char settings_notice[MRV_MAX_PATH + 160];
void ShowSettingsProblem() {
  if (!*MrvSettingsProblem()) return;
  std::snprintf(settings_notice, sizeof settings_notice, "%s", MrvSettingsProblem());
  MrvSetInfoString(settings_notice);
}
void SetPaused(uint8 value) { std::atomic_ref<uint8>(Settings.paused).store(value); }

void SetMute(bool mute) {
  std::lock_guard<std::recursive_mutex> hold(sound_locker);
  MrvSetSoundMute(mute ? 1 : 0);
}

void EventPass() { MrvProcessEvents(FALSE); }

// The core's messages while a cartridge loads: held back, so that a file that does not load
// leaves the picture as it was; the last error among them is why.
struct HeldMessages {
  const char *last = nullptr;
  const char *last_error = nullptr;
};
thread_local HeldMessages *held_messages = nullptr;

// Loads path into the machine, holding back its messages; the loader's reason when it fails.
bool LoadCartridge(const std::string &path, std::string *why) {
  HeldMessages held;
  held_messages = &held;
  const bool loaded = Memory.LoadROM(path.c_str());
  held_messages = nullptr;
  if (loaded) {
    if (held.last) MrvSetInfoString(held.last);
  } else {
    *why = held.last_error ? held.last_error : "The file cannot be read.";
  }
  return loaded;
}

// Why path cannot be a cartridge before the loader is asked, or empty: what the loader would
// only meet as an unreadable or empty stream.
std::string FileProblem(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "It is a directory.";
  // The loader's own open: a FIFO swapped in after the check cannot block the window.
  int error = 0;
  const int fd = MrvOpenForReading(path.c_str(), &error);
  if (fd < 0) return error == MRV_NOT_REGULAR_FILE ? "It is not a regular file." : std::strerror(error);
  close(fd);
  return "";
}

// The text of the alert for a file that did not load.
std::string LoadFailureText(const std::string &path, const std::string &why) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "\"" + name + "\" cannot be loaded.\n\n" + why;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

mrv_main_window::mrv_main_window(BRect frame)
    : BDirectWindow(frame, "Mirvak", B_TITLED_WINDOW_LOOK, B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
      screen_bitmap(BRect(0, 0, 511, 477), B_BITMAP_IS_CONTIGUOUS, B_RGB16),
      sub_screen_bitmap(BRect(0, 0, 511, 477), B_BITMAP_IS_CONTIGUOUS, B_RGB16) {
  draw_locker = new BLocker("draw_locker");
  // The one main window, known before any thread can look for it.
  mrv = this;
  GetSettings(&settings);
  ShowSettingsProblem();
  // Values from the file index tables: keep them in range.
  if (settings.mode < 0 || settings.mode > 6) settings.mode = 0;
  if (settings.drawmode < 0 || settings.drawmode > 2) settings.drawmode = 0;
  MrvInputCreate(this);

  frame.OffsetTo(0, 0);
  GameMenuCommands::Install(this);  // menu hook: builds the menu bar, sets menubar_height
  frame.top = float(menubar_height + 1);
  view = new mrv_view(BRect(0, frame.top, 511, frame.top + 2 * get_height() - 1), "mrv_view");
  view->SetViewColor(0, 0, 0, 255);
  AddChild(view);
  MrvPointerAttach(this, view);

  AddShortcut('F', B_COMMAND_KEY, new BMessage(MSG_FULL_SCREEN));
  AddShortcut('1', B_COMMAND_KEY, new BMessage(MSG_FRAME_RATE));
  AddShortcut('7', B_COMMAND_KEY, new BMessage(MSG_NEXT_CONTROLLER));

  BRect f = Frame();
  MoveTo(float(int32(f.left) & ~7), f.top);

  BScreen screen(this);
  display_mode *modes = nullptr;
  uint32 count = 0;
  if (screen.GetModeList(&modes, &count) == B_OK) {
    for (uint32 i = 0; i < count; i++) {
      if (modes[i].virtual_width == 640 && modes[i].space == B_RGB16) {
        fullscreen_mode = modes[i];
        has_fullscreen_mode = true;
        break;
      }
    }
  }
  screen.GetMode(&desktop_mode);

  // The core defaults before the timer starts: it reads the frame period.
  init_mrv();
  frame_period.store(Settings.frame_time);
  TimerID = spawn_thread(mrv_timer, "FrameTimer", B_NORMAL_PRIORITY, nullptr);
  resume_thread(TimerID);
  key_thread = MrvSpawnKeyThread(this);

  BMessenger messenger(this);
  // The panel starts among the user's files, not the program's.
  BPath home;
  entry_ref home_ref;
  if (find_directory(B_USER_DIRECTORY, &home) == B_OK) home_ref = entry_ref(home.Path());
  open_panel = new BFilePanel(B_OPEN_PANEL, &messenger, home_ref.path.empty() ? nullptr : &home_ref,
                              B_FILE_NODE, false, nullptr, nullptr, false, true);
  init_palette();

  overlay_bitmap = new BBitmap(BRect(0, 0, 511, 223),
                               B_BITMAP_WILL_OVERLAY | B_BITMAP_RESERVE_OVERLAY_CHANNEL, B_YCbCr422);
  overlay_restrictions limits;
  float max_w = 1e6f, max_h = 1e6f;
  if (overlay_bitmap->InitCheck() != B_OK) {
    delete overlay_bitmap;
    overlay_bitmap = nullptr;
    if (settings.drawmode == 1) settings.drawmode = 0;
  } else {
    if (settings.drawmode == 1) SetDrawMode(1);
    if (overlay_bitmap->GetOverlayRestrictions(&limits) == B_OK) {
      max_w = limits.source.max_width * limits.max_width_scale;
      max_h = limits.source.max_height * limits.max_height_scale;
    }
  }
  SetSizeLimits(511, max_w, 447 + float(menubar_height + 1), max_h);
  ResizeTo(511, float(2 * get_height() - 1));
  if (settings.drawmode == 2) SetDrawMode(2);
}

void mrv_main_window::init_mrv() {
  std::memset(&Settings, 0, sizeof Settings);
  Settings.sound_cpu_enabled = 1;
  Settings.cycles_per_line = 1368;
  Settings.hblank_start_cycle = 1024;
  Settings.cycles_percent = 100;
  Settings.frame_time_pal = 20000;
  Settings.frame_time_ntsc = 16667;
  Settings.frame_time = 16667;
  Settings.skip_frames = 200;
  Settings.allow_multiplayer5 = 1;
  Settings.allow_mouse = 1;
  Settings.allow_superscope = 1;
  Settings.start_controller = 0;
  Settings.speed_hacks = 1;
  Settings.sound_quality = 7;
  Settings.stereo = 1;
  Settings.sound_buffer_size = 2048;
  Settings.envx_reading = 1;
  Settings.no_echo = 0;
  Settings.no_sample_caching = 0;
  Settings.no_master_volume = 0;
  Settings.interpolated_sound = 1;
  Settings.thread_sound = 0;
  Settings.sound_cpu_at_reset = 1;
  Settings.sixteen_bit_pixels = 1;
  Settings.transparency = 1;
  Settings.hires = 1;
  Settings.force_transparency = 1;
  Settings.display_frame_rate = 0;
  Settings.auto_save_delay = 30;
  Settings.apply_cheats = 1;
  Settings.turbo = 0;
}

void mrv_main_window::ShowAlert(const char *text) {
  (new BAlert("mirvak", text, "Ok"))->Go();
}

void mrv_main_window::ShowLoadFailure(const char *text) {
  (new BAlert("mirvak", text, "Ok", nullptr, nullptr, 0, B_WARNING_ALERT))->Go();
}

// Extended Height is switched on the window thread and read by the emulation thread's drawing.
int32 MrvPictureHeight() { return std::atomic_ref<int8_t>(settings.extended).load() ? 239 : 224; }
int32 mrv_main_window::get_height() const { return MrvPictureHeight(); }

// ---------------------------------------------------------------------------------------------
// Running a cartridge
// ---------------------------------------------------------------------------------------------

void mrv_main_window::StopEmulation() {
  stopped.store(true);
  if (emulation_thread >= 0) {
    status_t result;
    wait_for_thread(emulation_thread, &result);
    emulation_thread = -1;
  }
  MrvCloseSoundDevice();
}

bool mrv_main_window::start_mrv(const entry_ref &ref) {
  StopEmulation();
  // Only now, with no thread left to read it.
  rom_ref = ref;
  stopped.store(false);
  DePause();
  emulation_thread = spawn_thread(fThread, "Mirvak", B_NORMAL_PRIORITY, this);
  resume_thread(emulation_thread);
  return true;
}

int32 mrv_main_window::oThread() {
  // The whole start runs under the main lock, so that no command reaches a half-loaded machine.
  main_locker.Lock();
  auto fail = [this]() {
    Memory.Deinit();
    MrvDeinitAPU();
    stopped.store(true);
    main_locker.Unlock();
    return 0;
  };
  // The game that runs, to go on with when the next file does not load.
  std::vector<uint8> previous_state;
  std::string previous_path;
  if (GFX.main_depth) {
    if (Memory.rom_path[0]) {
      previous_state = MrvFreezeToMemory();
      previous_path = Memory.rom_path;
    }
    MrvExit();
  }

  const entry_ref ref = rom_ref;
  std::string path;
  if (!ref.path.empty()) {
    BEntry entry(&ref, true);
    BPath resolved;
    // A file that cannot be resolved is tried as named, so the loader reports it.
    path = entry.GetPath(&resolved) == B_OK && resolved.Path() ? resolved.Path() : ref.path;
  }
  if (!Memory.Init() || !MrvInitAPU()) return fail();
  const uint32 run_flags = CPU.run_flags;
  MrvSetRenderPixelFormat(0);
  if (!path.empty()) {
    std::string why;
    if (!LoadCartridge(path, &why)) {
      BMessage failed(MSG_LOAD_FAILED);
      failed.AddString("text", LoadFailureText(path, why));
      PostMessage(&failed);
      // The game that ran before goes on where it was, with its battery RAM as it was.
      if (previous_path.empty()) return fail();
      Memory.Deinit();
      MrvDeinitAPU();
      if (!Memory.Init() || !MrvInitAPU()) return fail();
      MrvSetRenderPixelFormat(0);
      HeldMessages quiet;
      held_messages = &quiet;
      const bool back = Memory.LoadROM(previous_path.c_str());
      held_messages = nullptr;
      if (!back) return fail();
      Memory.LoadSRAM(MrvGetFilename(".srm"));
      if (MrvUnfreezeFromMemory(previous_state.data(), previous_state.size()) != 1) return fail();
    } else {
      Memory.LoadSRAM(MrvGetFilename(".srm"));
    }
  } else {
    MrvReset();
    SetPaused(Paused() | 2);
  }
  CPU.run_flags = run_flags;
  MrvInitDisplay();
  if (!GFX.main_depth || !MrvGraphicsInit()) {
    MrvExit();  // frees what the display set-up got
    stopped.store(true);
    main_locker.Unlock();
    return 0;
  }
  MrvInitSound(Settings.sound_quality, Settings.stereo, Settings.sound_buffer_size);
  char title[256];
  std::snprintf(title, sizeof title, "\"%s\" %s: %s", Memory.header_name, "Mirvak", kMirvakVersion);
  MrvSetTitle(title);
  FrameTimer.store(0);
  ready.store(true);
  main_locker.Unlock();

  while (!stopped.load()) {
    main_locker.Lock();
    if (Paused() == 0) MrvMainLoop();
    if (Paused() != 0) {
      SetMute(true);
      MrvProcessEvents(TRUE);
    }
    MrvProcessEvents(FALSE);
    if (Paused() == 0) SetMute(false);
    // Read under the lock: a reset on the window thread writes it as plain memory.
    const bool paused = Paused() != 0;
    main_locker.Unlock();
    if (paused) snooze(16000);
  }
  main_locker.Lock();
  ready.store(false);
  main_locker.Unlock();
  return 0;
}

void mrv_main_window::DePause() { user_paused.store(false); }

void mrv_main_window::mrv_reset() {
  main_locker.Lock();
  sound_locker.lock();
  if (ready.load()) {
    DePause();
    MrvReset();
  }
  main_locker.Unlock();
  sound_locker.unlock();
}

void mrv_main_window::mrv_states(int32 slot, bool save) {
  DePause();
  main_locker.Lock();
  sound_locker.lock();
  if (ready.load() && slot >= 0 && slot <= 4) {
    char drive[MRV_MAX_PATH], dir[MRV_MAX_PATH], fname[MRV_MAX_PATH], ext[MRV_MAX_PATH];
    _splitpath(Memory.rom_path, drive, dir, fname, ext);
    char name[MRV_MAX_PATH + 8];
    std::snprintf(name, sizeof name, "%s.00%d", fname, int(slot));
    MrvSetSoundMute(TRUE);
    const bool ok = save ? Snapshot(name) : MrvLoadSnapshot(name);
    // A failure says why: the file system's reason for a save (a full disk, a folder that
    // cannot be written), the damage found for a load.
    const char *why = ok ? "" : save ? MrvFreezeError() : MrvStateRefusal();
    if (*why) {
      std::snprintf(String, sizeof String, "Error, unable to %s: %.255s (%.200s)",
                    save ? "save" : "load", name, why);
    } else {
      const char *format = save ? "Snapshot saved as: %.255s"
                                : (ok ? "Snapshot Loaded: %.255s" : "Error, unable to load: %.255s");
      std::snprintf(String, sizeof String, format, name);
    }
    MrvMessage(0, 0, String);
    MrvSetSoundMute(FALSE);
  }
  main_locker.Unlock();
  sound_locker.unlock();
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void mrv_main_window::MessageReceived(BMessage *message) {
  if (GameMenuCommands::Dispatch(this, message)) return;  // menu hook: the menu commands
  const uint32 what = message->what;
  if (what >= MSG_GRAPHICS_FIRST && what <= MSG_GRAPHICS_LAST) {
    int32 index = int32(what - MSG_GRAPHICS_FIRST);
    message->FindInt32("index", &index);
    if (index >= 0 && index <= 6) SetGraphicsMode(index, true);
    return;
  }
  switch (what) {
    case B_REFS_RECEIVED:
    case B_SIMPLE_DATA: {
      entry_ref ref;
      if (message->FindRef("refs", &ref) != B_OK) break;
      BPath folder;
      if (open_panel && BPath(ref.path.c_str()).GetParent(&folder) == B_OK)
        open_panel->SetPanelDirectory(folder.Path());
      // A file that cannot be read at all leaves the game that runs alone.
      const std::string problem = FileProblem(ref.path);
      if (!problem.empty()) {
        ShowLoadFailure(LoadFailureText(ref.path, problem).c_str());
        break;
      }
      start_mrv(ref);
      break;
    }
    case MSG_LOAD_FAILED: {
      std::string text;
      if (message->FindString("text", &text) == B_OK) ShowLoadFailure(text.c_str());
      break;
    }
    case MSG_LOAD_ROM:
      OpenPanel();
      break;
    case MSG_RESET:
      if (!stopped.load()) mrv_reset();
      break;
    case MSG_PAUSE:
      TogglePause();
      break;
    case MSG_MUTE:
      ToggleMute();
      break;
    case MSG_FULL_SCREEN:
      ToggleFullScreen();
      break;
    case MSG_FRAME_RATE:
      ToggleFrameRate();
      break;
    case MSG_NEXT_CONTROLLER:
      if (Running()) MrvChangeControllers();
      break;
    case MSG_DRAW_DIRECT:
      SetDrawMode(0);
      break;
    case MSG_DRAW_OVERLAY:
      if (overlay_bitmap) SetDrawMode(1);
      break;
    case MSG_DRAW_BITMAP:
      SetDrawMode(2);
      break;
    case MSG_SAVE_STATE:
    case MSG_LOAD_STATE: {
      if (stopped.load()) break;
      int32 slot = 0;
      message->FindInt32(what == MSG_SAVE_STATE ? "save_slot" : "load_slot", &slot);
      mrv_states(slot, what == MSG_SAVE_STATE);
      break;
    }
    case MSG_EXIT:
      if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
      break;
    default:
      BDirectWindow::MessageReceived(message);
      break;
  }
}

void mrv_main_window::TogglePause() {
  main_locker.Lock();
  SetPaused(Paused() ? 0 : 1);
  user_paused.store(Paused() != 0);
  main_locker.Unlock();
}

void mrv_main_window::ToggleMute() {
  std::atomic_ref<int8_t> mute(settings.mute);
  mute.store(mute.load() ? 0 : 1);
}

void mrv_main_window::ToggleFrameRate() {
  main_locker.Lock();
  Settings.display_frame_rate = !Settings.display_frame_rate;
  main_locker.Unlock();
}

void mrv_main_window::OpenRomInfo() {
  // The window reads the cartridge: as Reset and the slots, only once one is loaded, and not
  // while the emulation thread may be loading the next.
  main_locker.Lock();
  if (ready.load()) new mrv_rom_window(BRect(200, 200, 500, 500));
  main_locker.Unlock();
}

void mrv_main_window::OpenPanel() {
  if (open_panel) open_panel->Show();
}

bool mrv_main_window::QuitRequested() {
  if (be_app) be_app->PostMessage(B_QUIT_REQUESTED);
  return true;
}

void mrv_main_window::WindowActivated(bool active) {
  if (active) needs_clear.store(true);
  if (!stopped.load() && settings.inactive && !user_paused.load()) {
    main_locker.Lock();
    SetPaused(active ? 0 : 1);
    main_locker.Unlock();
  }
  MrvClearKeyboardInput();
}

// ---------------------------------------------------------------------------------------------
// Shutdown
// ---------------------------------------------------------------------------------------------

mrv_main_window::~mrv_main_window() {
  StopEmulation();
  // The last direct-access stop, before the lock that guards the description goes.
  StopDirect();
  {
    BLocker *lock = draw_locker;
    lock->Lock();
    draw_locker = nullptr;
    FreeClipLists();
    lock->Unlock();
    delete lock;
  }
  MrvInputDestroy();
  delete open_panel;
  open_panel = nullptr;
  if (!SetSettings(&settings)) ShowSettingsProblem();
  MrvExit();
  if (TimerID >= 0) kill_thread(TimerID);
  TimerID = -1;
  if (key_thread >= 0) kill_thread(key_thread);
  key_thread = -1;
  if (IsFullScreen()) BScreen(this).SetMode(&desktop_mode);
  MrvPointerDetach();
  RemoveChild(view);
  delete view;
  delete overlay_bitmap;
  if (mrv == this) mrv = nullptr;
  if (auto *app = dynamic_cast<mrv_app *>(be_app)) {
    if (app->main_window == this) app->main_window = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Host port functions of the window
// ---------------------------------------------------------------------------------------------

void MrvSetTitle(const char *title) {
  if (mrv) mrv->SetTitle(title);
}

void MrvMessage(int type, int, const char *message) {
  if (!message) return;
  if (held_messages) {
    held_messages->last = message;
    if (type >= 4) held_messages->last_error = message;
    return;
  }
  MrvSetInfoString(message);
}

bool8 MrvInitUpdate() { return TRUE; }
void MrvSetPalette() {}
void MrvGenerateSound() {}
void MrvParseArg(char **, int *, int) {}
void MrvExtraUsage() {}

void MrvSyncSpeed() {
  frame_period.store(Settings.frame_time);
  MrvPacing pacing{&IPPU.render_this_frame, &IPPU.skipped_frames, &IPPU.frame_skip_count,
                   Settings.skip_frames, Settings.turbo != 0};
  MrvPaceFrame(pacing, EventPass);
}
