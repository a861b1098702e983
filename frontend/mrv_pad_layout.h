// Where the key-assignment window puts the label of each of a controller's twelve buttons, in
// the order of its assignments: the window places its labels here and the controller picture
// (tools/pad_picture.cpp) draws each button under its label. A label is 57 x 21 pixels from
// its left-top corner.
#pragma once

struct MrvPadPlace {
  const char *text;  // the label's first text, and the button's name in the picture
  float left, top, right, bottom;
};

inline constexpr MrvPadPlace kMrvPadPlaces[12] = {
    {"Up", 70, 70, 120, 90},       {"Down", 70, 200, 120, 220},   {"Left", 10, 140, 60, 160},
    {"Right", 130, 140, 200, 160}, {"a", 450, 140, 510, 160},     {"b", 350, 180, 390, 200},
    {"x", 380, 80, 420, 100},      {"y", 320, 130, 360, 150},     {"L", 70, 20, 110, 40},
    {"R", 380, 20, 420, 40},       {"Start", 260, 120, 300, 140}, {"Select", 195, 120, 240, 140},
};
inline constexpr int kMrvPadLabelWidth = 57, kMrvPadLabelHeight = 21;
// The picture's size: the window's content.
inline constexpr int kMrvPadPictureWidth = 511, kMrvPadPictureHeight = 241;
