// Saved states are not built yet: both operations report failure, so the slot commands show
// their error messages. Weak, so the saved-state code replaces them.
#include "core/port.h"

__attribute__((weak)) bool8 Snapshot(const char *) { return FALSE; }
__attribute__((weak)) bool8 MrvLoadSnapshot(const char *) { return FALSE; }
