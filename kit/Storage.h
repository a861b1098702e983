// Files and directories in the BeOS shape: paths, entries, plain files and the per-user settings
// directory, over POSIX.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "kit/OS.h"

// A reference to a file: here simply its absolute path.
struct entry_ref {
  entry_ref() = default;
  explicit entry_ref(std::string p) : path(std::move(p)) {}
  bool operator==(const entry_ref &o) const { return path == o.path; }
  std::string path;
};

class BPath {
 public:
  BPath() = default;
  explicit BPath(const char *path, const char *leaf = nullptr) { SetTo(path, leaf); }
  explicit BPath(const entry_ref *ref) { SetTo(ref ? ref->path.c_str() : nullptr); }
  status_t SetTo(const char *path, const char *leaf = nullptr);
  status_t Append(const char *leaf);
  status_t GetParent(BPath *parent) const;
  status_t InitCheck() const { return valid_ ? B_OK : B_ERROR; }
  const char *Path() const { return valid_ ? path_.c_str() : nullptr; }
  const char *Leaf() const;
  void Unset() { path_.clear(); valid_ = false; }

 private:
  std::string path_;
  bool valid_ = false;
};

class BEntry {
 public:
  BEntry() = default;
  explicit BEntry(const entry_ref *ref, bool traverse = true) { SetTo(ref, traverse); }
  explicit BEntry(const char *path, bool traverse = true);
  status_t SetTo(const entry_ref *ref, bool traverse = true);
  status_t InitCheck() const { return path_.empty() ? B_ENTRY_NOT_FOUND : B_OK; }
  bool Exists() const;
  // The resolved absolute path; fails when the entry cannot be resolved.
  status_t GetPath(BPath *path) const;
  status_t GetRef(entry_ref *ref) const;

 private:
  std::string path_;
};

enum : uint32_t {
  B_READ_ONLY = 0x0000,
  B_WRITE_ONLY = 0x0001,
  B_READ_WRITE = 0x0002,
  B_CREATE_FILE = 0x0200,
  B_ERASE_FILE = 0x0400,
  B_OPEN_AT_END = 0x0800,
};

class BNode {
 public:
  virtual ~BNode() = default;
};

class BFile : public BNode {
 public:
  BFile() = default;
  BFile(const char *path, uint32_t open_mode) { SetTo(path, open_mode); }
  BFile(const entry_ref *ref, uint32_t open_mode) { SetTo(ref ? ref->path.c_str() : nullptr, open_mode); }
  ~BFile() override;
  BFile(const BFile &) = delete;
  BFile &operator=(const BFile &) = delete;

  status_t SetTo(const char *path, uint32_t open_mode);
  void Unset();
  status_t InitCheck() const { return fd_ >= 0 ? B_OK : B_ERROR; }
  // Byte counts, or a negative status on failure.
  ssize_t Read(void *buffer, size_t size);
  ssize_t Write(const void *buffer, size_t size);
  off_t Seek(off_t position, uint32_t seek_mode);  // SEEK_SET, SEEK_CUR, SEEK_END
  status_t SetSize(off_t size);
  status_t GetSize(off_t *size) const;
  // Flushes to the disk; false reports a write that did not reach it.
  status_t Sync();

 private:
  int fd_ = -1;
};

enum directory_which {
  B_USER_SETTINGS_DIRECTORY = 1,
  B_USER_DIRECTORY = 2,
};

// The per-user settings directory by the rule of core/settings_directory.h (created when create is
// set and it is missing), or the user's home directory.
status_t find_directory(directory_which which, BPath *path, bool create = false);
