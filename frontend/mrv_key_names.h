// Names of the keyboard's raw key codes, as the key-assignment window shows them.
#pragma once

#include <cstdint>

enum { MRV_KEY_NAMES = 106 };
extern const char *const key_list[MRV_KEY_NAMES];

// key_list[code], or "unknown key" past the table.
const char *key_name(uint32_t code);
