/*
 * Maps raw key codes to display names through a bounds-checked table lookup.
 */
#include "frontend/mrv_key_names.h"

// The position is the key code, so entries cannot be reordered: "Tab" sits at 38, the value of
// MRV_TURBO_KEY.
const char *const key_list[MRV_KEY_NAMES] = {
    "Nothing", "Escape", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11",
    "F12", "Print Screen", "Scroll Lock", "Pause", "Tilde", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", "0", "-", "=", "Backspace", "Insert", "Home", "Page Up", "Numlock", "Num /",
    "Num *", "Num -", "Tab", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "#",
    "Delete", "End", "Page Down", "Num 7", "Num 8", "Num 9", "Num +", "Caps Lock", "A", "S",
    "D", "F", "G", "H", "J", "K", "L", ";", "'", "Return", "Num 4", "Num 5", "Num 6",
    "Left Shift", "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "Up",
    "Num 1", "Num 2", "Num 3", "Num Enter", "Left Ctrl", "Left Alt", "Space", "Right Alt",
    "Right Ctrl", "Left", "Down", "Right", "Num 0", "Num .", "Left Win", "Right Win",
    "Right Menu", "\\",
};

// The unsigned parameter turns a negative code into a huge one, so a single comparison rejects
// both ends.
const char *key_name(uint32_t code) { return code < MRV_KEY_NAMES ? key_list[code] : "unknown key"; }
