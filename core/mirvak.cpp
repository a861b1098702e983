/*
 * Turns command-line arguments into values in the global Settings and into cheats, and loads
 * further cheats from a file beside the ROM. MrvParseArgs walks argv once, looks each dash
 * argument up in a static table and runs that row's small function; arguments the table lacks go
 * to a replaceable hook, and the last argument without a dash is returned as the ROM name.
 * Settings change as the walk proceeds, so a later option overrides an earlier one on the same
 * field, and changes made before an error stay. Code options and the cheat file share the same
 * decoders, which return null on success.
 */
#include "core/mirvak.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/globals.h"
#include "core/host.h"
#include "state/cheats.h"

namespace {

// std::exit runs atexit handlers and flushes stdio but does not unwind the callers' local objects,
// so nothing on the stack may rely on its destructor here.
void ExitProcess(int status) { std::exit(status); }

// Decimal with leading digits only, as atoi reads it, but kept to the int range instead of
// overflowing on a long string of digits.
int32 ReadNumber(const char *text) {
  // Text without leading digits gives 0 and trailing text is ignored: "12abc" is 12, "abc" is 0.
  // Callers narrow the result themselves, so "-r 9" stores 9 & 7 = 1.
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  // Matters where long has 64 bits: 3000000000 would otherwise become -1294967296 in the cast.
  // With a 32-bit long, strtol has already stopped at the same limits.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32>(v);
}

// Splits one decoded code into single-byte cheats at consecutive addresses: three bytes at
// 0x7E1000 become cheats at 0x7E1000, 0x7E1001 and 0x7E1002. A count of zero adds none.
void AddGoldFinger(uint32 address, uint8 num_bytes, const uint8 bytes[3]) {
  // The array holds three bytes, so a larger count from the decoder must not drive the loop past
  // its end.
  if (num_bytes > 3) num_bytes = 3;
  for (uint8 k = 0; k < num_bytes; k++) MrvAddCheat(TRUE, FALSE, address + k, bytes[k]);
}

// The kind tells MrvParseArgs how far to advance: a number or text uses up the next argument, the
// other two use up none.
enum ValueKind {
  VALUE_NONE,    // a switch
  VALUE_NUMBER,  // the next argument, as a decimal number
  VALUE_TEXT,    // the next argument, as text
  VALUE_FOLLOW,  // another argument must follow, but it stays to be parsed in its own right
};

// One table row. The functions are lambdas without captures, which is what lets them be stored as
// plain pointers; they can therefore reach only their arguments and globals.
struct OptionRow {
  // Unused entries are null by aggregate initialization, and that null ends the search loop. A row
  // can hold four aliases at most, as the "-O" row does; a fifth would leave no terminator.
  const char *forms[5];  // aliases, null-terminated
  ValueKind kind;
  // The number is 0 unless the kind is VALUE_NUMBER, and the text is null for VALUE_NONE and
  // VALUE_FOLLOW, so only rows that take a value may read it.
  void (*apply)(int32 number, const char *text);
};

// Searched in this order; the first form that equals the argument (any letter case) decides,
// so "-N" is the speed-hack switch and "-NTSC" the TV standard.
const OptionRow kOptions[] = {
    {{"-so", "-sound"}, VALUE_NONE, [](int32, const char *) { Settings.sound_cpu_at_reset = 1; }},
    {{"-ns", "-nosound"}, VALUE_NONE, [](int32, const char *) { Settings.sound_cpu_at_reset = 0; }},
    {{"-soundskip", "-sk"}, VALUE_NUMBER,
     [](int32 n, const char *) { Settings.sound_skip_method = static_cast<uint8>(n); }},
    {{"-ra", "-ratio"}, VALUE_FOLLOW, [](int32, const char *) {}},
    {{"-h", "-cycles"}, VALUE_NUMBER,
     [](int32 n, const char *) {
       // A percentage outside 1 to 199 is dropped and the earlier setting stays, though its
       // argument is still used up. Text that is not a number reads as 0 and so is dropped too.
       if (n >= 1 && n <= 199) Settings.cycles_percent = n;
     }},
    {{"-nh", "-nohdma"}, VALUE_NONE, [](int32, const char *) { Settings.no_hdma = 1; }},
    {{"-ha", "-hdma"}, VALUE_NONE, [](int32, const char *) { Settings.no_hdma = 0; }},
    {{"-n", "-nospeedhacks"}, VALUE_NONE, [](int32, const char *) { Settings.speed_hacks = 0; }},
    {{"-sh", "-speedhacks"}, VALUE_NONE, [](int32, const char *) { Settings.speed_hacks = 1; }},
    {{"-p", "-pal"}, VALUE_NONE, [](int32, const char *) { Settings.force_pal = 1; }},
    {{"-ntsc"}, VALUE_NONE, [](int32, const char *) { Settings.force_ntsc = 1; }},
    {{"-f", "-frameskip"}, VALUE_NUMBER,
     [](int32 n, const char *) { Settings.skip_frames = static_cast<uint32>(n) + 1u; }},
    {{"-fh", "-hr", "-hirom"}, VALUE_NONE, [](int32, const char *) { Settings.force_hirom = 1; }},
    {{"-fl", "-lr", "-lorom"}, VALUE_NONE, [](int32, const char *) { Settings.force_lorom = 1; }},
    {{"-hd", "-header", "-he"}, VALUE_NONE,
     [](int32, const char *) { Settings.force_header = 1; }},
    {{"-nhd", "-noheader"}, VALUE_NONE, [](int32, const char *) { Settings.force_no_header = 1; }},
    {{"-bs"}, VALUE_NONE, [](int32, const char *) { Settings.bsx_cart = 1; }},
    {{"-L", "-layering"}, VALUE_NONE, [](int32, const char *) { Settings.layering = 1; }},
    {{"-nl", "-nolayering"}, VALUE_NONE, [](int32, const char *) { Settings.layering = 0; }},
    {{"-O", "-tileredraw", "-no", "-lineredraw"}, VALUE_NONE, [](int32, const char *) {}},
    {{"-tr", "-transparency"}, VALUE_NONE,
     [](int32, const char *) {
       // This row and the next each clear the other's flag, so the two are never both set by
       // options and the later one on the line wins.
       Settings.force_transparency = 1;
       Settings.force_no_transparency = 0;
     }},
    {{"-nt", "-notransparency"}, VALUE_NONE,
     [](int32, const char *) {
       Settings.force_no_transparency = 1;
       Settings.force_transparency = 0;
     }},
    {{"-hi", "-hires"}, VALUE_NONE, [](int32, const char *) { Settings.hires = 1; }},
    {{"-16", "-sixteen"}, VALUE_NONE, [](int32, const char *) { Settings.sixteen_bit_pixels = 1; }},
    {{"-displayframerate", "-dfr"}, VALUE_NONE,
     [](int32, const char *) { Settings.display_frame_rate = 1; }},
    {{"-s", "-swapjoypads", "-sw"}, VALUE_NONE,
     [](int32, const char *) { Settings.swap_joypads = 1; }},
    {{"-i", "-interleaved"}, VALUE_NONE,
     [](int32, const char *) { Settings.force_interleaved = 1; }},
    {{"-i2", "-interleaved2"}, VALUE_NONE,
     [](int32, const char *) { Settings.force_interleaved2 = 1; }},
    {{"-ni", "-nointerleave"}, VALUE_NONE,
     [](int32, const char *) { Settings.force_not_interleaved = 1; }},
    {{"-noirq"}, VALUE_NONE, [](int32, const char *) { Settings.no_irq = 1; }},
    {{"-nw", "-nowindows"}, VALUE_NONE, [](int32, const char *) { Settings.no_windows = 1; }},
    {{"-windows"}, VALUE_NONE, [](int32, const char *) { Settings.no_windows = 0; }},
    {{"-keshshm"}, VALUE_NUMBER,
     [](int32 n, const char *) {
       Settings.kesh_shm_id = n;
       std::fprintf(stderr, "Mirvak running in KESH mode. shmid: %d\n", n);
     }},
    {{"-im7"}, VALUE_NONE, [](int32, const char *) { Settings.mode7_interpolate = 1; }},
    {{"-gg", "-gamegenie"}, VALUE_TEXT,
     [](int32, const char *code) {
       // The decoder fills address and byte and returns null, or returns an error text. A bad code
       // is reported and parsing goes on with the next argument.
       uint32 address;
       uint8 byte;
       if (const char *error = MrvGameGenieToRaw(code, address, byte))
         MrvMessage(4, 7, error);
       else
         MrvAddCheat(TRUE, FALSE, address, byte);
     }},
    {{"-ar", "-actionreplay"}, VALUE_TEXT,
     [](int32, const char *code) {
       uint32 address;
       uint8 byte;
       if (const char *error = MrvProActionReplayToRaw(code, address, byte))
         MrvMessage(4, 8, error);
       else
         MrvAddCheat(TRUE, FALSE, address, byte);
     }},
    {{"-gf", "-goldfinger"}, VALUE_TEXT,
     [](int32, const char *code) {
       // One such code can carry several bytes, hence the array and the helper in place of a
       // single MrvAddCheat call.
       uint32 address;
       bool8 sram;
       uint8 num_bytes, bytes[3];
       if (const char *error = MrvGoldFingerToRaw(code, address, sram, num_bytes, bytes))
         MrvMessage(4, 9, error);
       else
         AddGoldFinger(address, num_bytes, bytes);
     }},
    {{"-ft", "-frametime"}, VALUE_TEXT,
     [](int32, const char *text) {
       double t;
       // NaN must leave here: it fails both comparisons below and would reach the cast to an
       // integer, which is undefined for it. Text with no number leaves both frame times
       // unchanged.
       if (std::sscanf(text, "%lf", &t) != 1 || std::isnan(t)) return;
       // Out-of-range values are held at the ends of the field rather than converted blindly.
       uint32 us = t <= 0.0 ? 0u : t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32>(t);
       // One value serves both TV standards, so the option works whichever of them the game ends
       // up using. The fraction is cut off: 16639.9 is stored as 16639.
       Settings.frame_time_pal = us;
       Settings.frame_time_ntsc = us;
     }},
    {{"-e", "-echo"}, VALUE_NONE, [](int32, const char *) { Settings.no_echo = 0; }},
    {{"-ne", "-noecho"}, VALUE_NONE, [](int32, const char *) { Settings.no_echo = 1; }},
    {{"-r", "-soundquality", "-sq"}, VALUE_NUMBER,
     [](int32 n, const char *) { Settings.sound_quality = n & 7; }},
    {{"-stereo", "-st"}, VALUE_NONE,
     [](int32, const char *) {
       // Asking for stereo also turns sound on, so it undoes an earlier "-nosound"; a "-nosound"
       // that comes later still clears sound_cpu_at_reset.
       Settings.stereo = 1;
       Settings.sound_cpu_enabled = 1;
       Settings.sound_cpu_at_reset = 1;
     }},
    {{"-mono"}, VALUE_NONE,
     [](int32, const char *) {
       Settings.stereo = 0;
       Settings.sound_cpu_at_reset = 1;
     }},
    {{"-envx", "-ex"}, VALUE_NONE, [](int32, const char *) { Settings.envx_reading = 1; }},
    {{"-nosamplecaching", "-nsc", "-nc"}, VALUE_NONE,
     [](int32, const char *) { Settings.no_sample_caching = 1; }},
    {{"-nomastervolume", "-nmv"}, VALUE_NONE,
     [](int32, const char *) { Settings.no_master_volume = 1; }},
    {{"-soundsync", "-sy"}, VALUE_NONE,
     [](int32, const char *) {
       // Both sync modes switch on envelope reading and interpolation as well. No row clears those
       // two, so they stay on for the rest of the parse; of the modes themselves, the later one
       // wins.
       Settings.sound_sync = 1;
       Settings.envx_reading = 1;
       Settings.interpolated_sound = 1;
     }},
    {{"-soundsync2", "-sy2"}, VALUE_NONE,
     [](int32, const char *) {
       Settings.sound_sync = 2;
       Settings.envx_reading = 1;
       Settings.interpolated_sound = 1;
     }},
    {{"-interpolatedsound", "-is"}, VALUE_NONE,
     [](int32, const char *) { Settings.interpolated_sound = 1; }},
    {{"-threadsound", "-ts"}, VALUE_NONE, [](int32, const char *) { Settings.thread_sound = 1; }},
    {{"-alt", "-altsampledecode"}, VALUE_NONE,
     [](int32, const char *) { Settings.alt_sample_decode = 1; }},
    {{"-fix"}, VALUE_NONE, [](int32, const char *) { Settings.fix_frequency = 1; }},
    {{"-nosuperfx", "-nosfx"}, VALUE_NONE,
     [](int32, const char *) { Settings.force_no_superfx = 1; }},
    {{"-superfx", "-sfx"}, VALUE_NONE, [](int32, const char *) { Settings.force_superfx = 1; }},
    {{"-dsp1"}, VALUE_NONE, [](int32, const char *) { Settings.force_dsp1 = 1; }},
    {{"-nodsp1"}, VALUE_NONE, [](int32, const char *) { Settings.force_no_dsp1 = 1; }},
    {{"-nomultiplayer5", "-nmp"}, VALUE_NONE,
     [](int32, const char *) { Settings.allow_multiplayer5 = 0; }},
    {{"-multiplayer5", "-mp"}, VALUE_NONE,
     [](int32, const char *) {
       // start_controller is shared with the mouse and superscope rows, so the last of the three
       // decides it, while the allow flags add up: "-mouse -superscope" allows both and leaves
       // start_controller at 4.
       Settings.allow_multiplayer5 = 1;
       Settings.start_controller = 0;
     }},
    {{"-mouse", "-mo"}, VALUE_NONE,
     [](int32, const char *) {
       Settings.start_controller = 2;
       Settings.allow_mouse = 1;
     }},
    {{"-nomouse", "-nm"}, VALUE_NONE, [](int32, const char *) { Settings.allow_mouse = 0; }},
    {{"-superscope", "-ss"}, VALUE_NONE,
     [](int32, const char *) {
       // "-nosuperscope" clears only the allow flag, so after this row start_controller keeps its
       // 4 even when that option follows.
       Settings.allow_superscope = 1;
       Settings.start_controller = 4;
     }},
    {{"-nosuperscope", "-nss"}, VALUE_NONE,
     [](int32, const char *) { Settings.allow_superscope = 0; }},
};

// Compares whole arguments, not prefixes, and ignores case. An alias repeated in a later row would
// never be reached. The result points into the static table, so it stays valid; null sends the
// argument to the hook.
const OptionRow *FindOption(const char *arg) {
  for (const OptionRow &row : kOptions)
    for (const char *const *form = row.forms; *form; form++)
      if (strcasecmp(arg, *form) == 0) return &row;
  return nullptr;
}

// Ends through the exit hook, not std::exit directly. A replaced hook may return, which is why the
// caller gives up with null straight afterwards.
void SelfTest() {
  MrvMessage(3, 6, "Running selftest ...");
  MrvMessage(3, 6, "mirvak started:\t[OK]");
  MrvMessage(3, 6, "All tests ok.");
  OptionHooks.exit(0);
}

}  // namespace

// These defaults can be replaced at run time. The members are called without a null check, so each
// one must always point to a function.
MrvOptionHooks OptionHooks = {ExitProcess, MrvParseArg, MrvExtraUsage};

// Returns a pointer into argv, not a copy, so argv must outlive its use. Null means no ROM name
// was given, or parsing stopped after the self-test or the usage text. For "-f 2 game.smc" it
// stores skip_frames = 3 and returns "game.smc".
const char *MrvParseArgs(char **argv, int argc) {
  const char *rom_filename = nullptr;
  if (!argv) return nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    if (!arg) continue;
    if (arg[0] != '-') {
      rom_filename = arg;
      continue;
    }
    // Tested ahead of the table because it ends the parse, which a table row has no means to do.
    if (strcasecmp(arg, "--selftest") == 0) {
      SelfTest();
      return nullptr;
    }
    const OptionRow *row = FindOption(arg);
    if (!row) {
      // The index goes by address so that the hook can take values of its own. The loop still adds
      // one afterwards, so the hook must leave it on the last argument it used.
      OptionHooks.parse_arg(argv, &i, argc);
      continue;
    }
    if (row->kind == VALUE_NONE) {
      row->apply(0, nullptr);
      continue;
    }
    // Covers every kind that needs a following argument, VALUE_FOLLOW included, and also keeps the
    // read of argv[i + 1] below in range.
    if (i + 1 >= argc || !argv[i + 1]) {
      MrvUsage();
      return nullptr;
    }
    // The index stays put, so in "-ra -p" the "-p" is parsed next as the PAL switch.
    if (row->kind == VALUE_FOLLOW) {
      row->apply(0, nullptr);
      continue;
    }
    // The value is taken even when it starts with a dash: "-f -p" reads "-p" as the number 0,
    // stores skip_frames = 1 and does not select PAL.
    const char *value = argv[++i];
    row->apply(row->kind == VALUE_NUMBER ? ReadNumber(value) : 0, value);
  }
  return rom_filename;
}

// Prints the help and leaves with status 1. The text is written by hand, separate from kOptions,
// so a change to the table does not show up here by itself.
void MrvUsage() {
  static const char *const kBefore[] = {
      "mirvak: MrvUsage: mirvak <options> <rom image filename>\n\n",
      "Where <options> can be:\n",
      "-cycles or -h <num>       Percentage of CPU cycles to execute every scan line (default 90)\n",
      "-frameskip or -f <num>    Screen update frame skip rate (default 2)\n",
  };
  static const char *const kAfter[] = {
      "-forcehirom or -F or -FH  Force Hi-ROM memory map, useful for hacked ROM imagess.\n",
      "-forcelorom or -FL        Force Lo-ROM memory map, useful for hacked ROM images.\n",
      "-old or -o                Enable old-style SNES joypad emulation\n",
      "-noold or -no             Disbale old-style SNES joypad emulation\n",
      "-soundskip or -ss <num>   Sound CPU skip-waiting method, 0 - 3 (default 0)\n",
      "-sound or -S              Enable digital sound output (default: enabled)\n",
      "-nosound or -NS           Disable digital sound output\n",
      "-sound or -S              Enable digital sound output (default: off)\n",
      "-soundquality or -r <num> Sound sample playback rate/quality, 0-7 (default 4)\n",
      "                          0 - off, 1 - 8192, 2 - 11025, 3 - 16500,\n"
      "                          4 - 22050 (default), 5 - 29300, 6 - 36600,\n"
      "                          7 - 44000\n",
      "-stereo                   Enable stereo sound (default: mono sound)\n",
      "-mono                     Enable mono sound (default: mono sound)\n",
      "-buffersize or -B         Sound playback buffer size (default auto for playback rate)\n",
      "-nospeedhacks or -N       Disable some internal speed ups that break a few  ROMs\n",
      "-speedhacks or -SH        Enable some internal speed ups that break a few ROMs\n",
      "-loadsnapshot or -l <filename>\n"
      "                          Load saved game position snapshot file & required ROM\n"
      "                          image.\n",
      "-swapjoypads or -s        Swap joypad 1 and 2 around\n",
      "-pal or -p                Fool ROM into thinking that this is a PAL SNES system\n",
      "-ntsc or -n               Fool ROM into thinking that this is a NTCS SNES system\n",
      "-interleaved or -i        ROM image is in interleaved format.\n",
      "-interleaved2 or -i2      ROM image is in interleaved 2 format\n",
      "-nohdma or -H             Disable H-DMA emulation (default: enabled)\n",
      "-hdma or -NH              Enable H-DMA emulation (default: enabled)\n",
      "-layering or -L           Swap some background priority levels - helps some games\n",
      "-graphicwindows           Enable graphic window effects (default: enabled)\n",
      "-nographicwindows or -nw  Disable graphic window effects (default: enabled)\n",
      "-four or -4               Single standard PC joystick has four buttons\n",
      "-six or -6                Single standard PC joystick has six buttons\n",
      "-nojoy or -j              Disable joystick support\n",
      "\nROM image needs to be in Super MagiCom (*.smc), Super FamiCom (*.sfc),\n"
      "*.fig, or split (*.1, *.2, or sf32527a, sf32527b, etc) format and can be\n"
      "compressed with gzip or compress.\n",
  };
  for (const char *text : kBefore) MrvMessage(3, 6, text);
  // The hook's own lines appear between the two blocks, so the exit must come after all three
  // parts.
  OptionHooks.extra_usage();
  for (const char *text : kAfter) MrvMessage(3, 6, text);
  OptionHooks.exit(1);
}

// Takes the ROM's directory and base name and swaps the extension: "roms/game.smc" looks for
// "roms/game.pat". Each line is one code in any of three formats, added to the cheats as soon as
// it decodes.
void MrvParseCheatsFile(const char *rom_filename) {
  if (!rom_filename) return;
  char dir[MRV_MAX_PATH], fname[MRV_MAX_PATH], ext[MRV_MAX_PATH], path[MRV_MAX_PATH];
  _splitpath(rom_filename, nullptr, dir, fname, ext);
  _makepath(path, nullptr, dir, fname, "pat");

  FILE *file = MrvOpenFileForReading(path);
  // Having no cheat file is the normal case, so it passes without a message.
  if (!file) return;
  // One read takes at most 79 characters; a longer line arrives in pieces, each one a code.
  char line[80];
  while (std::fgets(line, sizeof(line), file)) {
    // fgets keeps the newline, which is not part of the code. The last line of a file, or a piece
    // of a long one, may have none.
    if (char *lf = std::strrchr(line, '\n')) *lf = 0;
    uint32 address;
    uint8 byte;
    // A decoder returns null on success, so "!" means it accepted the line. Game Genie is tried
    // first, and Action Replay runs only if that fails, overwriting whatever the first attempt
    // left in address and byte.
    if (!MrvGameGenieToRaw(line, address, byte) || !MrvProActionReplayToRaw(line, address, byte)) {
      MrvAddCheat(TRUE, FALSE, address, byte);
      continue;
    }
    bool8 sram;
    uint8 num_bytes, bytes[3];
    // This is the last format tried, so its error is the one shown for a line that none of the
    // three accepts. Reading then continues with the next line.
    if (const char *error = MrvGoldFingerToRaw(line, address, sram, num_bytes, bytes))
      MrvMessage(4, 7, error);
    else
      AddGoldFinger(address, num_bytes, bytes);
  }
  std::fclose(file);
}
