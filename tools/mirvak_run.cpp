// mirvak-run: runs a cartridge without a window for a number of frames and reports what the
// machine produced as one line of JSON. Later checks rely on its options, output and exit
// codes, so they stay stable:
//   0 success, 1 the cartridge could not be loaded, 2 bad usage, 3 an output (or the battery RAM
//   saved at the end) could not be written.
// Standard output holds only the --info line and the JSON; everything else goes to stderr.
#include <fcntl.h>
#include <ftw.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/loadzip.h"
#include "core/memmap.h"
#include "frontend/host_files.h"
#include "sound/apu.h"
#include "tools/headless/headless.h"

// The machine's view of the host clock (linked in place of time()): always 2000-01-01 00:00 UTC,
// so that the clock chips, and with them the JSON, come out the same on every run.
extern "C" time_t __wrap_time(time_t *result) {
  const time_t fixed = 946684800;
  // As with time(), the pointer may be null; the value is handed back both ways.
  if (result) *result = fixed;
  return fixed;
}

namespace {

// Printed by --help. The ranges and defaults here are repeated in ParseOptions and Options, so
// change them together.
const char kUsage[] =
    "usage: mirvak-run [OPTIONS] CARTRIDGE\n"
    "  --frames N         frames to emulate, 0-10000000 (default 60; 0 only loads and resets)\n"
    "  --png FILE         the last drawn frame as 8-bit RGB PNG\n"
    "  --wav FILE         the mixed sound as 16-bit PCM WAV\n"
    "  --rate HZ          mixing rate, 8000-48000 (default 32000)\n"
    "  --mono             mix one channel instead of two\n"
    "  --dump-wram FILE   work RAM at the end (131072 bytes)\n"
    "  --dump-vram FILE   video RAM at the end (65536 bytes)\n"
    "  --dump-sram FILE   the battery RAM in use at the end\n"
    "  --dump-apu FILE    sound RAM at the end (65536 bytes)\n"
    "  --pad SCRIPT       pad 1 buttons: FRAME:BUTTONS[,FRAME:BUTTONS...]\n"
    "  --pad2 .. --pad5   the same for pads 2 to 5 (connected only when given)\n"
    "                     BUTTONS: NAME[+NAME...] or none; B Y SELECT START UP DOWN LEFT RIGHT\n"
    "                     A X L R, any case\n"
    "  --dir DIR          per-game directory (default: a fresh one removed at exit)\n"
    "  --info             print the cartridge information line first\n"
    "  --bench            add host_instructions to the JSON\n"
    "The machine's clock reads 2000-01-01 00:00 UTC throughout, so runs repeat exactly.\n";

// The one line for exit codes 1-3.
int Fail(int code, const std::string &what, const std::string &reason) {
  std::fprintf(stderr, "mirvak-run: %s: %s\n", what.c_str(), reason.c_str());
  // Handing the code back lets callers report and leave in one return statement.
  return code;
}

// What the command line asked for. An empty path means that output was not requested, which works
// because ParseOptions refuses empty option values.
struct Options {
  uint32 frames = 60;
  std::string png, wav;
  int32 rate = 32000;
  bool mono = false;
  std::string dump_wram, dump_vram, dump_sram, dump_apu;
  // Index 0 is pad 1, matching the pad numbers SetPadScript takes.
  std::string pad_text[5];
  bool pad_given[5] = {};
  std::string dir;
  bool dir_given = false;
  bool info = false;
  bool bench = false;
  bool help = false;
  std::string cartridge;
};

// Accepts plain decimal digits up to max, with no sign or spaces, and writes *out only on success.
bool ParseNumber(const std::string &text, uint64 max, uint64 *out) {
  // At most 12 digits keep v below 10^12, so the multiplication below cannot overflow 64 bits.
  if (text.empty() || text.size() > 12) return false;
  uint64 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

// Parses argv into *o. Returns 0, or 2 after printing the one usage line.
int ParseOptions(int argc, char **argv, Options *o) {
  // Set by "--"; from then on an argument that starts with '-' is taken as the cartridge.
  bool options_done = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // A lone "-" is an ordinary file name here, not standard input.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!o->cartridge.empty()) return Fail(2, arg, "only one cartridge may be given");
      o->cartridge = arg;
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string name = arg, value;
    bool has_inline = false;
    size_t eq = arg.find('=');
    // Splits at the first '=': "--rate=44100" gives the name "--rate" and the value "44100", and
    // "--dir=a=b" keeps "a=b" as its value.
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_inline = true;
    }
    // Both helpers return 0 or the exit code 2 that Fail passes through, so a branch below can
    // return any nonzero result as it is.
    auto flag = [&](bool *target) {
      if (has_inline) return Fail(2, name, "takes no value");
      *target = true;
      return 0;
    };
    // Takes the inline value or else the next argument. Advancing i moves the outer loop too, so
    // the value is not read again as an option, and it may itself start with '-'.
    auto take = [&](std::string *target) {
      if (has_inline) {
        *target = value;
      } else {
        if (i + 1 >= argc) return Fail(2, name, "needs a value");
        *target = argv[++i];
      }
      // Catches "--png=" as well as an empty separate argument; an empty path would otherwise read
      // as not requested.
      if (target->empty()) return Fail(2, name, "needs a value");
      return 0;
    };
    int r = 0;
    std::string text;
    if (name == "--frames") {
      if ((r = take(&text))) return r;
      uint64 v;
      if (!ParseNumber(text, 10000000, &v))
        return Fail(2, name, "'" + text + "' is not a number from 0 to 10000000");
      o->frames = uint32(v);
    } else if (name == "--rate") {
      if ((r = take(&text))) return r;
      uint64 v;
      // v is set only when ParseNumber succeeds, so the lower bound must be tested after it.
      if (!ParseNumber(text, 48000, &v) || v < 8000)
        return Fail(2, name, "'" + text + "' is not a rate from 8000 to 48000");
      o->rate = int32(v);
    } else if (name == "--png") {
      if ((r = take(&o->png))) return r;
    } else if (name == "--wav") {
      if ((r = take(&o->wav))) return r;
    } else if (name == "--mono") {
      if ((r = flag(&o->mono))) return r;
    } else if (name == "--dump-wram") {
      if ((r = take(&o->dump_wram))) return r;
    } else if (name == "--dump-vram") {
      if ((r = take(&o->dump_vram))) return r;
    } else if (name == "--dump-sram") {
      if ((r = take(&o->dump_sram))) return r;
    } else if (name == "--dump-apu") {
      if ((r = take(&o->dump_apu))) return r;
    } else if (name == "--pad" || name == "--pad1" ||
               (name.size() == 6 && name.compare(0, 5, "--pad") == 0 && name[5] >= '2' &&
                name[5] <= '5')) {
      // "--pad" and "--pad1" give 0, "--pad2" gives '2' - '1' = 1, and "--pad5" gives 4.
      int pad = name.size() == 6 ? name[5] - '1' : 0;
      if ((r = take(&o->pad_text[pad]))) return r;
      headless::PadScript script;
      std::string error;
      // Parsed here just to report a bad script as a usage error before anything is loaded. The
      // result is dropped, and main parses the stored text again once the defaults are set.
      if (!headless::ParsePadScript(o->pad_text[pad], &script, &error)) return Fail(2, name, error);
      o->pad_given[pad] = true;
    } else if (name == "--dir") {
      if ((r = take(&o->dir))) return r;
      o->dir_given = true;
    } else if (name == "--info") {
      if ((r = flag(&o->info))) return r;
    } else if (name == "--bench") {
      if ((r = flag(&o->bench))) return r;
    } else if (name == "--help" || name == "-h") {
      // Parsing goes on, so a bad option after --help still ends in exit code 2.
      o->help = true;
    } else {
      return Fail(2, name, "unknown option (see --help)");
    }
  }
  if (!o->help && o->cartridge.empty())
    return Fail(2, "CARTRIDGE", "missing; usage: mirvak-run [OPTIONS] CARTRIDGE");
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Output files
// ---------------------------------------------------------------------------------------------

std::string Crc32Hex(const uint8 *data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    // zlib takes the length as uInt, so larger buffers go through in pieces of 1 GiB, with the
    // running CRC carried over. Empty input gives "00000000".
    uInt n = size > 0x40000000 ? 0x40000000 : uInt(size);
    crc = crc32(crc, data, n);
    data += n;
    size -= n;
  }
  // Eight hex digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof(text), "%08lx", crc & 0xFFFFFFFFul);
  return text;
}

// Writes bytes to path; on failure returns the reason.
std::optional<std::string> WriteFile(const std::string &path, const std::vector<uint8> &bytes) {
  // Truncates an existing file. After a later failure, whatever was written stays in place.
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string(std::strerror(errno));
  // An empty vector may have a null data pointer, so fwrite is skipped and an empty file results.
  size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  int err = errno;
  // A short write skips the flush, so errno still belongs to fwrite when it is read below.
  bool ok = n == bytes.size() && std::fflush(f) == 0;
  if (!ok) err = errno;
  // Closing can be the first step to report a write error. Its reason counts only if nothing
  // failed earlier.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) return std::string(err ? std::strerror(err) : "write failed");
  return std::nullopt;
}

// PNG stores numbers with the high byte first: 512 becomes 00 00 02 00.
void Put32BE(std::vector<uint8> *out, uint32 v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(uint8(v >> s));
}
// WAV stores numbers with the low byte first: 36 becomes 24 00 00 00 in hex.
void Put32LE(std::vector<uint8> *out, uint32 v) {
  for (int s = 0; s < 32; s += 8) out->push_back(uint8(v >> s));
}
void Put16LE(std::vector<uint8> *out, uint16 v) {
  out->push_back(uint8(v));
  out->push_back(uint8(v >> 8));
}

// Appends one chunk: data length, four type letters, data, CRC.
void PngChunk(std::vector<uint8> *out, const char type[4], const std::vector<uint8> &data) {
  Put32BE(out, uint32(data.size()));
  // Marks the type field, because the CRC covers type and data but not the length.
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  uLong crc = crc32(0L, out->data() + start, uInt(out->size() - start));
  Put32BE(out, uint32(crc));
}

// The frame at its rendered size as 8-bit RGB; 5-bit v -> (v<<3)|(v>>2), 6-bit g -> (g<<2)|(g>>4).
std::vector<uint8> EncodePng(const headless::Frame &frame) {
  std::vector<uint8> raw;
  // One filter byte plus three bytes per pixel in a row: 256 x 224 needs 224 x 769 = 172256 bytes.
  raw.reserve(size_t(frame.height) * (size_t(frame.width) * 3 + 1));
  for (int32 y = 0; y < frame.height; y++) {
    raw.push_back(0);  // no filter
    for (int32 x = 0; x < frame.width; x++) {
      uint16 p = frame.pixels[size_t(y) * frame.width + x];
      // 0x8410 splits into r 16, g 32, b 16. Repeating the top bits in the low ones gives 132,
      // 130, 132, and full intensity reaches 255 instead of 248 or 252.
      uint8 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      raw.push_back(uint8((r << 3) | (r >> 2)));
      raw.push_back(uint8((g << 2) | (g >> 4)));
      raw.push_back(uint8((b << 3) | (b >> 2)));
    }
  }
  // packed_size goes in as the worst-case capacity and comes back as the real length, so the
  // buffer is trimmed after compressing.
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6);
  packed.resize(packed_size);

  std::vector<uint8> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8> ihdr;
  Put32BE(&ihdr, uint32(frame.width));
  Put32BE(&ihdr, uint32(frame.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit, RGB, deflate, no filter set, no interlace
  PngChunk(&out, "IHDR", ihdr);
  PngChunk(&out, "IDAT", packed);
  PngChunk(&out, "IEND", {});
  return out;
}

std::vector<uint8> EncodeWav(const std::vector<int16> &samples, int32 rate, int channels) {
  std::vector<uint8> out;
  // samples holds one value per channel, so a stereo frame counts as two values of two bytes.
  uint32 data_bytes = uint32(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  Put32LE(&out, 36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32LE(&out, 16);
  Put16LE(&out, 1);  // PCM
  Put16LE(&out, uint16(channels));
  Put32LE(&out, uint32(rate));
  // Bytes per second: 32000 Hz in stereo gives 32000 x 2 x 2 = 128000. The next field is the size
  // of one sample frame, 4 bytes in stereo.
  Put32LE(&out, uint32(rate) * channels * 2);
  Put16LE(&out, uint16(channels * 2));
  Put16LE(&out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32LE(&out, data_bytes);
  for (int16 s : samples) Put16LE(&out, uint16(s));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Host instruction counting for --bench (null where the kernel offers no counter)
// ---------------------------------------------------------------------------------------------

int OpenInstructionCounter() {
  struct perf_event_attr attr;
  std::memset(&attr, 0, sizeof(attr));
  attr.size = sizeof(attr);
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  // Created stopped; main resets and enables it just before the frames run, so loading is not
  // counted.
  attr.disabled = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  // Counts the calling thread on any CPU. The result is negative when the kernel refuses, and the
  // JSON then shows null.
  return int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

// ---------------------------------------------------------------------------------------------

std::string temp_dir;

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) {
  ::remove(path);
  // Zero keeps the walk going even if this entry could not be removed.
  return 0;
}

void RemoveTempDir() {
  // FTW_DEPTH visits contents before their directory, which must be empty to be removed. FTW_PHYS
  // removes symbolic links without following them. With --dir, temp_dir stays empty and nothing is
  // deleted.
  if (!temp_dir.empty()) ::nftw(temp_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  temp_dir.clear();
}

std::string Null() { return "null"; }
// Adds no escaping, which suffices for the hex CRC strings it is given.
std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

}  // namespace

int main(int argc, char **argv) {
  // A closed standard output is an output that could not be written, not a reason to die.
  std::signal(SIGPIPE, SIG_IGN);
  // Keep standard output for the --info line and the JSON: everything the machine prints goes
  // to standard error.
  std::fflush(stdout);
  // The real standard output must be duplicated before dup2 points its descriptor at standard
  // error; from then on only out reaches it.
  int out_fd = ::dup(STDOUT_FILENO);
  FILE *out = out_fd >= 0 ? ::fdopen(out_fd, "w") : nullptr;
  if (!out) return Fail(3, "stdout", std::strerror(errno));
  ::dup2(STDERR_FILENO, STDOUT_FILENO);

  Options o;
  if (int r = ParseOptions(argc, argv, &o)) return r;
  if (o.help) {
    std::fputs(kUsage, out);
    std::fclose(out);
    return 0;
  }

  // The cartridge must be a readable file.
  struct stat st;
  // These checks come before the temporary directory is made, so their returns have nothing to
  // clean up.
  if (::stat(o.cartridge.c_str(), &st) != 0) return Fail(1, o.cartridge, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fail(1, o.cartridge, "is a directory");
  if (!S_ISREG(st.st_mode)) return Fail(1, o.cartridge, "not a regular file");
  if (::access(o.cartridge.c_str(), R_OK) != 0) return Fail(1, o.cartridge, std::strerror(errno));

  // The per-game directory.
  if (o.dir_given) {
    ::mkdir(o.dir.c_str(), 0777);
    // The mkdir result is ignored because the directory may already exist; this test decides
    // whether it can be used.
    if (::stat(o.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Fail(2, o.dir, "not a directory that can be used for --dir");
  } else {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mirvak-run.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!::mkdtemp(name.data())) return Fail(3, pattern, std::strerror(errno));
    // From here on RemoveTempDir has something to delete, so the exits below call it first.
    temp_dir = name.data();
    o.dir = temp_dir;
  }
  MrvSetSnapshotDirectoryOverride(o.dir.c_str());

  // Must come before SetPadScript, since it clears the pad scripts.
  headless::ResetDefaults();
  // Must come before LoadCartridge, which opens the sound output with this rate and channel count.
  headless::SetSoundOutput(o.rate, !o.mono);
  // Samples pile up in memory for the whole run, so they are kept only for --wav.
  headless::KeepSamples(!o.wav.empty());
  for (int pad = 0; pad < 5; pad++) {
    if (!o.pad_given[pad]) continue;
    headless::PadScript script;
    std::string error;
    // The result needs no check: ParseOptions already accepted the same text.
    headless::ParsePadScript(o.pad_text[pad], &script, &error);
    headless::SetPadScript(pad, script);
  }

  std::string error;
  if (!headless::LoadCartridge(o.cartridge, &error)) {
    RemoveTempDir();
    return Fail(1, o.cartridge, error);
  }
  if (o.info) {
    std::fprintf(out, "%s\n", MrvCartridgeInfoLine());
    // Flushed at once, so the line is out before a long run starts.
    std::fflush(out);
  }

  // -1 stands both for no --bench and for a counter that could not be opened.
  int counter = o.bench ? OpenInstructionCounter() : -1;
  if (counter >= 0) {
    ::ioctl(counter, PERF_EVENT_IOC_RESET, 0);
    ::ioctl(counter, PERF_EVENT_IOC_ENABLE, 0);
  }
  auto start = std::chrono::steady_clock::now();
  headless::RunFrames(o.frames);
  auto stop = std::chrono::steady_clock::now();
  std::optional<uint64> instructions;
  if (counter >= 0) {
    ::ioctl(counter, PERF_EVENT_IOC_DISABLE, 0);
    uint64 count = 0;
    // Only a full 8-byte read yields a value; otherwise instructions stays empty and is reported
    // as null.
    if (::read(counter, &count, sizeof(count)) == ssize_t(sizeof(count))) instructions = count;
    ::close(counter);
  }
  double seconds = std::chrono::duration<double>(stop - start).count();

  // Results, taken before the cartridge is released.
  const headless::Frame &frame = headless::LastFrame();
  const bool picture = headless::PictureAvailable();
  std::vector<uint8> wram(Memory.work_ram, Memory.work_ram + CMemory::WORK_RAM_SIZE);
  std::vector<uint8> vram(Memory.vram, Memory.vram + CMemory::VRAM_SIZE);
  std::optional<std::vector<uint8>> apu_ram;
  // Without sound RAM the optional stays empty: the CRC is then null and the dump is 65536 zero
  // bytes.
  if (IAPU.ram) apu_ram.emplace(IAPU.ram, IAPU.ram + 0x10000);
  uint32 sram_size = headless::BatteryRAMSize();
  std::optional<std::vector<uint8>> sram;
  // Without battery RAM the CRC is null and --dump-sram writes an empty file. A size code of 3
  // gives 0x80 << 6 = 8192 bytes.
  if (sram_size) sram.emplace(Memory.sram_data, Memory.sram_data + sram_size);

  struct Output {
    // Refers to a string in o, which outlives the list; the bytes are the entry's own.
    const std::string &path;
    std::vector<uint8> bytes;
  };
  std::vector<Output> outputs;
  if (!o.png.empty()) outputs.push_back({o.png, EncodePng(frame)});
  if (!o.wav.empty())
    outputs.push_back({o.wav, EncodeWav(headless::Samples(), o.rate, o.mono ? 1 : 2)});
  if (!o.dump_wram.empty()) outputs.push_back({o.dump_wram, wram});
  if (!o.dump_vram.empty()) outputs.push_back({o.dump_vram, vram});
  if (!o.dump_sram.empty()) outputs.push_back({o.dump_sram, sram ? *sram : std::vector<uint8>()});
  if (!o.dump_apu.empty())
    outputs.push_back({o.dump_apu, apu_ram ? *apu_ram : std::vector<uint8>(0x10000, 0)});

  const std::string srm = MrvGetFilename(".srm");
  // Releasing the cartridge writes the battery RAM, so the save error can be read only afterwards.
  headless::Unload();
  if (*Memory.SRAMSaveError()) {
    RemoveTempDir();
    return Fail(3, srm, std::string("battery RAM not saved: ") + Memory.SRAMSaveError());
  }
  // frame still refers to the host's last frame, which Unload leaves alone. Checked before the
  // loop, so that no requested file is written in this case.
  if (!o.png.empty() && (frame.width == 0 || frame.height == 0)) {
    RemoveTempDir();
    return Fail(3, o.png, "no frame was drawn");
  }
  // Stops at the first failure; files written before it remain.
  for (const Output &output : outputs) {
    if (auto reason = WriteFile(output.path, output.bytes)) {
      RemoveTempDir();
      return Fail(3, output.path, *reason);
    }
  }
  RemoveTempDir();

  std::string frame_crc = Null(), width = Null(), height = Null();
  if (picture) {
    width = std::to_string(frame.width);
    height = std::to_string(frame.height);
    std::vector<uint8> le;
    le.reserve(frame.pixels.size() * 2);
    for (uint16 p : frame.pixels) {
      // Low byte first whatever the host's byte order, so the CRC is the same on different hosts.
      // A frame never drawn reports 0 x 0 and "00000000".
      le.push_back(uint8(p));
      le.push_back(uint8(p >> 8));
    }
    frame_crc = Quoted(Crc32Hex(le.data(), le.size()));
  }
  char number[64];
  std::string json = "{";
  json += "\"frames\":" + std::to_string(o.frames);
  std::snprintf(number, sizeof(number), "%.6f", seconds);
  json += std::string(",\"seconds\":") + number;
  // Guards against a zero interval. 60 frames in 0.5 seconds print 120.000.
  std::snprintf(number, sizeof(number), "%.3f", seconds > 0 ? o.frames / seconds : 0.0);
  json += std::string(",\"fps\":") + number;
  json += ",\"width\":" + width + ",\"height\":" + height;
  json += ",\"frame_crc32\":" + frame_crc;
  json += ",\"wram_crc32\":" + Quoted(Crc32Hex(wram.data(), wram.size()));
  json += ",\"vram_crc32\":" + Quoted(Crc32Hex(vram.data(), vram.size()));
  json += ",\"apu_ram_crc32\":" +
          (apu_ram ? Quoted(Crc32Hex(apu_ram->data(), apu_ram->size())) : Null());
  json += ",\"sram_crc32\":" + (sram ? Quoted(Crc32Hex(sram->data(), sram->size())) : Null());
  json += ",\"rate\":" + std::to_string(o.rate);
  json += ",\"samples\":" +
          (headless::SoundAvailable() ? std::to_string(headless::SampleFramesMixed()) : Null());
  // The key appears only with --bench, so other runs keep the same set of keys.
  if (o.bench)
    json += ",\"host_instructions\":" + (instructions ? std::to_string(*instructions) : Null());
  json += "}";
  std::fprintf(out, "%s\n", json.c_str());
  // Closing flushes the buffered JSON, so a full disk or closed pipe shows up here. With SIGPIPE
  // ignored, that becomes exit code 3.
  if (std::fclose(out) != 0) return Fail(3, "stdout", std::strerror(errno));
  return 0;
}
