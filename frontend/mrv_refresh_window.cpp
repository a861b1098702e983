#include "frontend/mrv_refresh_window.h"

#include "kit/Menu.h"
#include "kit/Screen.h"
#include "frontend/system_menu_bar.h"

std::string MrvRefreshLabel(const display_mode &mode) {
  const uint32_t totals = uint32_t(mode.timing.h_total) * uint32_t(mode.timing.v_total);
  // A mode without timing totals has no rate to show (and nothing to divide by).
  if (totals == 0) return std::string();
  const uint32_t rate = (mode.timing.pixel_clock * 1000u) / totals;
  return std::to_string(rate) + " Hz";
}

mrv_refresh_window::mrv_refresh_window(BRect frame, BLooper *o, uint32_t r)
    : BWindow(frame, "FullScreen - Refresh Rate", B_FLOATING_WINDOW_LOOK, B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
      owner(o), reply(r) {
  display_mode *modes = nullptr;
  uint32_t count = 0;
  if (BScreen(this).GetModeList(&modes, &count) == B_OK && modes) {
    auto *menu = new BMenu("menu");
    for (uint32_t i = 0; i < count; i++) {
      const display_mode &m = modes[i];
      if (m.virtual_width != 640 || m.space != uint32_t(B_RGB16)) continue;
      const std::string label = MrvRefreshLabel(m);
      if (label.empty()) continue;
      auto *message = new BMessage(MRV_CMD_REFRESH_CHOICE);
      message->AddPointer("refr_rate", &modes[i]);
      menu->AddItem(new BMenuItem(label.c_str(), message));
    }
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    field = new BMenuField(BRect(20, 20, 160, 60), "field", "Refresh Rate:", menu, B_FOLLOW_LEFT_TOP,
                           B_WILL_DRAW | B_NAVIGABLE);
    AddChild(field);
    if (BMenuItem *first = menu->ItemAt(0)) first->SetMarked(true);
    menu->SetTargetForItems(owner);
    // This desktop's fonts may need more room than the field's frame: the label is never cut,
    // and the window keeps the field's left margin on its right.
    field->ResizeToPreferred();
    const float right = field->Frame().right + 20;
    if (right > Bounds().right) ResizeTo(right, Bounds().Height());
  }
  Show();
}

mrv_refresh_window::~mrv_refresh_window() { delete field; }

void mrv_refresh_window::Quit() {
  if (!replied && owner) owner->PostMessage(reply);
  replied = true;
  BWindow::Quit();
}

bool mrv_refresh_window::QuitRequested() {
  // Closed from its title bar: the owner forgets it as after Quit.
  if (!replied && owner) owner->PostMessage(reply);
  replied = true;
  return true;
}
