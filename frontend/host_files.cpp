// Host files and directories, shared by the desktop front end and the headless host.
#include "frontend/host_files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/memmap.h"
#include "core/settings_directory.h"

namespace {

std::string snapshot_override;

// Copies text into a fixed buffer, cut short when it does not fit.
void CopyOut(char *out, size_t size, const std::string &text) {
  if (!out || size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The separator is the last '/', or the last '\' when there is no '/'.
const char *LastSeparator(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash : std::strrchr(path, '\\');
}

struct SplitPath {
  std::string dir, fname, ext;
};

SplitPath Split(const char *path) {
  SplitPath out;
  if (!path) return out;
  const char *sep = LastSeparator(path);
  const char *rest = path;
  if (sep) {
    // A separator at the start is the root: it stays, so absolute paths stay absolute.
    out.dir.assign(path, sep == path ? sep + 1 : sep);
    rest = sep + 1;
  }
  // Only a dot after the separator starts an extension.
  const char *dot = std::strrchr(rest, '.');
  if (dot) {
    out.fname.assign(rest, dot);
    out.ext = dot + 1;
  } else {
    out.fname = rest;
  }
  return out;
}

bool Exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// mkdir -p; errors show up later, when the directory is used.
void MakeDirectories(const std::string &path) {
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

std::string FileNameOfRom() { return Split(Memory.rom_path).fname; }

}  // namespace

std::string MrvUserSettingsDirectory(bool create) {
  std::string dir = MrvSettingsDirectoryRule();
  if (dir.empty()) dir = "./.config/mirvak";  // no home at all: beside the working directory
  if (create) MakeDirectories(dir);
  return dir;
}

void MrvSetSnapshotDirectoryOverride(const char *dir) {
  snapshot_override = dir ? dir : "";
  while (snapshot_override.size() > 1 && snapshot_override.back() == '/')
    snapshot_override.pop_back();
}

const char *MrvGetSnapshotDirectory() {
  static char buffer[1024];
  std::string dir;
  if (!snapshot_override.empty()) {
    dir = snapshot_override;
    MakeDirectories(dir);
  } else {
    dir = MrvUserSettingsDirectory(true) + "/snapshots";
    ::mkdir(dir.c_str(), 0777);
  }
  CopyOut(buffer, sizeof(buffer), dir);
  return buffer;
}

const char *MrvGetFilename(const char *extension) {
  static char buffer[1025];
  std::string name = std::string(MrvGetSnapshotDirectory()) + "/" + FileNameOfRom() +
                     (extension ? extension : "");
  CopyOut(buffer, sizeof(buffer), name);
  return buffer;
}

const char *MrvGetFilenameInc(const char *extension) {
  static char buffer[1025];
  std::string base = std::string(MrvGetSnapshotDirectory()) + "/" + FileNameOfRom();
  std::string name;
  for (int i = 0; i < 1000; i++) {
    char digits[4];
    std::snprintf(digits, sizeof(digits), "%03d", i);
    name = base + digits + (extension ? extension : "");
    CopyOut(buffer, sizeof(buffer), name);
    // Test the name as it will be used, cut short or not.
    if (!Exists(buffer)) break;
  }
  return buffer;
}

bool8 MrvOpenSnapshotFile(const char *filename, bool8 read_only, gzFile *file) {
  if (!filename || !file) return FALSE;
  SplitPath parts = Split(filename);
  std::string path;
  if (parts.dir.compare(0, 1, "/") == 0 || parts.dir.compare(0, 2, "./") == 0)
    path = filename;
  else
    path = std::string(MrvGetSnapshotDirectory()) + "/" + filename;
  if (parts.ext.empty()) path += ".vtq";

  gzFile stream = read_only ? MrvOpenGzipForReading(path.c_str()) : gzopen(path.c_str(), "wb");
  if (!stream) return FALSE;
  if (!read_only) {
    // Saved states belong to the user who plays, also when run through sudo.
    if (::chown(path.c_str(), ::getuid(), ::getgid()) != 0) {
      // Not ours to give away: the file stays as created.
    }
  }
  *file = stream;
  return TRUE;
}

void MrvCloseSnapshotFile(gzFile file) {
  if (file) gzclose(file);
}

const char *MrvBasename(const char *path) {
  if (!path) return path;
  const char *sep = LastSeparator(path);
  return sep ? sep + 1 : path;
}

void _splitpath(const char *path, char *drive, char *dir, char *fname, char *ext) {
  SplitPath parts = Split(path);
  CopyOut(drive, MRV_MAX_PATH, "");
  CopyOut(dir, MRV_MAX_PATH, parts.dir);
  CopyOut(fname, MRV_MAX_PATH, parts.fname);
  CopyOut(ext, MRV_MAX_PATH, parts.ext);
}

void _makepath(char *path, const char * /*drive*/, const char *dir, const char *fname,
               const char *ext) {
  std::string out;
  if (dir && *dir) {
    out = dir;
    if (out.back() != '/' && out.back() != '\\') out += '/';
  }
  if (fname) out += fname;
  if (ext && *ext) out += std::string(".") + ext;
  CopyOut(path, MRV_MAX_PATH, out);
}

const char *osd_GetPackDir() {
  static char buffer[1024];
  static const struct {
    const char title[22];
    const char *variable;
    const char *folder;
  } kPacks[] = {
      {"SUPER POWER LEAG 4   ", "SPL4PACK", "/SPL4-SP7"},
      {"MOMOTETSU HAPPY      ", "MDHPACK", "/SMHT-SP7"},
      {"HU TENGAI MAKYO ZERO ", "FEOEZPACK", "/FEOEZSP7"},
      {"JUMP TENGAIMAKYO ZERO", "SJNSPACK", "/SJUMPSP7"},
  };
  const uint8 *image = Memory.rom_image;
  const char *folder = "/MISC-SP7";
  for (const auto &pack : kPacks) {
    if (image && std::memcmp(image + 0xFFC0, pack.title, 21) == 0) {
      if (const char *value = std::getenv(pack.variable)) {
        CopyOut(buffer, sizeof(buffer), value);
        return buffer;
      }
      folder = pack.folder;
      break;
    }
  }
  CopyOut(buffer, sizeof(buffer), std::string(MrvGetSnapshotDirectory()) + folder);
  return buffer;
}

// Pack index records: 32-bit key, 32-bit offset into the data, 32-bit length, little-endian.
enum { kSDD1RecordSize = 12, kSDD1DataPadding = 0x10000 };

void MrvLoadSDD1Data() {
  Memory.FreeSDD1Data();
  Memory.sdd1_index_entries = 0;
  Memory.sdd1_data_size = 0;

  std::string dir = MrvGetSnapshotDirectory();
  dir += std::strncmp(Memory.header_name, "Star Ocean", 10) == 0 ? "/socnsdd1" : "/sfa2sdd1";
  DIR *folder = ::opendir(dir.c_str());
  if (!folder) return;
  std::string index_path, data_path, patch_path;
  while (const struct dirent *entry = ::readdir(folder)) {
    if (strcasecmp(entry->d_name, "SDD1GFX.IDX") == 0)
      index_path = dir + "/" + entry->d_name;
    else if (strcasecmp(entry->d_name, "SDD1GFX.DAT") == 0)
      data_path = dir + "/" + entry->d_name;
    else if (strcasecmp(entry->d_name, "SDD1GFX.PAT") == 0)
      patch_path = dir + "/" + entry->d_name;
  }
  ::closedir(folder);

  if (index_path.empty() || data_path.empty()) {
    std::printf("Decompressed data pack not found in '%s'.\n", dir.c_str());
    return;
  }
  std::vector<uint8> index, data;
  // Offsets into the pack are 32-bit.
  if (!MrvReadWholeFile(index_path.c_str(), &index, 0xFFFFFFFFu)) return;
  if (!MrvReadWholeFile(data_path.c_str(), &data, 0xFFFFFFFFu)) return;
  if (!patch_path.empty()) {
    if (FILE *f = MrvOpenFileForReading(patch_path.c_str())) std::fclose(f);
  }

  // Keep only the records whose data lies wholly inside the data file; the rest would send
  // DMA reads past it. A partial record at the end is ignored.
  const uint64 data_size = data.size();
  std::vector<uint8> kept;
  uint32 records = uint32(index.size() / kSDD1RecordSize), dropped = 0;
  kept.reserve(size_t(records) * kSDD1RecordSize);
  for (uint32 i = 0; i < records; i++) {
    const uint8 *record = &index[size_t(i) * kSDD1RecordSize];
    uint64 offset = MrvGetLE32(record + 4), length = MrvGetLE32(record + 8);
    if (offset + length > data_size) {
      dropped++;
      continue;
    }
    kept.insert(kept.end(), record, record + kSDD1RecordSize);
  }
  if (dropped)
    std::printf("S-DD1 pack in '%s': %u index entries point past the end of the data, ignored.\n",
                dir.c_str(), dropped);
  records -= dropped;

  // Ascending by key, compared as unsigned 32-bit values.
  std::vector<uint32> order(records);
  for (uint32 i = 0; i < records; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&kept](uint32 a, uint32 b) {
    return MrvGetLE32(&kept[size_t(a) * kSDD1RecordSize]) <
           MrvGetLE32(&kept[size_t(b) * kSDD1RecordSize]);
  });

  // The buffers are released with free() by CMemory::FreeSDD1Data.
  uint8 *index_buffer = static_cast<uint8 *>(std::malloc(std::max<size_t>(kept.size(), 1)));
  // Zeros past the end, so that a transfer of up to 64 KB from any kept offset stays inside.
  uint8 *data_buffer = static_cast<uint8 *>(std::calloc(data.size() + kSDD1DataPadding, 1));
  if (!index_buffer || !data_buffer) {
    std::free(index_buffer);
    std::free(data_buffer);
    return;
  }
  for (uint32 i = 0; i < records; i++)
    std::memcpy(index_buffer + size_t(i) * kSDD1RecordSize,
                &kept[size_t(order[i]) * kSDD1RecordSize], kSDD1RecordSize);
  if (!data.empty()) std::memcpy(data_buffer, data.data(), data.size());
  Memory.sdd1_index = index_buffer;
  Memory.sdd1_index_entries = records;
  Memory.sdd1_data = data_buffer;
  Memory.sdd1_data_size = uint32(data.size());
}

bool8 MrvAutoSaveSRAM() {
  Memory.SaveSRAM(MrvGetFilename(".srm"));
  return Memory.SRAMSaveError()[0] == 0;
}
