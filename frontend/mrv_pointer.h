// The host pointer as the console's mouse, Super Scope and Justifier: one shared pointer state
// that the window thread writes from the game view's mouse events and the core reads once per
// frame through the host port (MrvReadMousePosition, MrvReadSuperScopePosition,
// JustifierOffscreen, JustifierButtons).
#pragma once

#include <atomic>
#include <cstdint>

#include "kit/GraphicsDefs.h"

// Console mouse: accumulated motion; light guns: position in console pixels.
extern std::atomic<int32_t> xx, yy;
// Host buttons as last reported: bit 0 primary, 1 secondary, 2 tertiary.
extern std::atomic<uint32_t> button_d;
// The next pointer move is the echo of a warp.
extern std::atomic<bool> ignore_next;
// Extra Super Scope buttons: always 0.
extern int32_t superscope_turbo, superscope_pause;

// Texts of the controller kinds (IPPU.controller_mode 0-6), shown when the kind changes.
extern const char *const controllers[7];

// The crosshair cursor of the light guns (BCursor data: 16 x 16, hot spot at row 7, column 7).
extern const uint8_t crosshair_cursor[68];

// The kinds whose pointer events the game view forwards (mouse on either port, Super Scope).
bool MrvKindNeedsMouse(int32_t kind);

// MrvMouseOn's choice for a kind: hide the pointer (console mouse) or show it, and the view's
// cursor kind (0 the default cursor, 1 the crosshair).
struct MrvCursorChoice {
  bool hide;
  int32_t cursor_kind;
};
MrvCursorChoice MrvCursorFor(int32_t kind);

// UpdateMouse: the buttons of a mouse event.
void MrvPointerButtons(uint32_t buttons);

// What UpdateMousePosition needs of the window: view -> screen conversion, the window's bounds
// and the pointer warp (set_mouse_position in the window).
struct MrvPointerHost {
  BPoint (*to_screen)(void *ctx, BPoint view_point);
  BRect (*window_bounds)(void *ctx);
  void (*warp)(void *ctx, int32_t x, int32_t y);
  void *ctx;
};
// UpdateMousePosition steps 1-3 for a pointer at (x, y) in view coordinates; the caller then
// runs MrvMouseOn.
void MrvPointerMoved(int32_t x, int32_t y, int32_t kind, const MrvPointerHost &host);

// ---------------------------------------------------------------------------------------------
// The main window's and the game view's side (window thread). The window attaches itself and its
// game view when built (and detaches before they go); the view hands over its mouse events; the
// command 'chco' runs MrvChangeControllers while a cartridge runs.
// ---------------------------------------------------------------------------------------------

class BWindow;
class BView;

void MrvPointerAttach(BWindow *window, BView *view);
void MrvPointerDetach();

// The game view's flag: pointer events are forwarded only while it is set (kinds 2, 3, 4).
void MrvSetNeedsMouse(bool on);
bool MrvNeedsMouse();
// The view's cursor: 0 the system default, 1 the crosshair; set only when it changes.
void MrvChangeCursor(int32_t cursor_kind);
int32_t MrvCurrentCursor();

// mrv_view::MouseDown / MouseUp: the event's buttons reach UpdateMouse while needs_mouse is set.
void MrvViewMouseButtons(uint32_t buttons);
// mrv_view::MouseMoved: the point (view coordinates) reaches UpdateMousePosition while
// needs_mouse is set.
void MrvViewMouseMoved(BPoint where);

// mrv_main_window::UpdateMousePosition: MrvPointerMoved over the attached window, then
// MrvMouseOn.
void MrvUpdateMousePosition(int32_t x, int32_t y);
// mrv_main_window::MrvMouseOn: hides or shows the application's pointer and picks the view's
// cursor for IPPU.controller_mode.
void MrvMouseOn();
// mrv_main_window::ChangeControllers: the next controller kind, its text on the picture, the
// view's needs_mouse, then MrvMouseOn.
void MrvChangeControllers();
