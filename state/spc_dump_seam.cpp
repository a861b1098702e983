// Stand-in for the SPC dump writer until it exists: writes nothing and says so.
#include "state/spc_dump.h"

bool8 MrvSPCDump(const char *) { return FALSE; }
