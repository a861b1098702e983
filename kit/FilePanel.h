// The open panel: a non-modal file dialog that posts B_REFS_RECEIVED with "refs" to its target.
#pragma once

#include <cstdint>
#include <string>

#include "kit/Application.h"

class QFileDialog;

enum file_panel_mode { B_OPEN_PANEL, B_SAVE_PANEL };
enum : uint32_t { B_FILE_NODE = 0x1, B_DIRECTORY_NODE = 0x2, B_SYMLINK_NODE = 0x4 };

class BFilePanel {
 public:
  BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger *target = nullptr,
             const entry_ref *directory = nullptr, uint32_t node_flavors = B_FILE_NODE,
             bool allow_multiple = false, BMessage *message = nullptr, void *filter = nullptr,
             bool modal = false, bool hide_when_done = true);
  ~BFilePanel();
  void Show();
  void Hide();
  bool IsShowing() const;
  // Where the panel shows files the next time it opens.
  void SetPanelDirectory(const char *directory);
  std::string PanelDirectory() const;

 private:
  // The user chose path.
  void Choose(const char *path);
  BMessenger target_;
  BMessage message_;
  QFileDialog *dialog_ = nullptr;
};
