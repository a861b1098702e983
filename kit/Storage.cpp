/*
 * Builds path strings, resolves entries and does file input and output through POSIX calls, with
 * failures turned into status codes. BPath only edits text, while BEntry may ask the file system
 * to resolve links. BFile owns one descriptor, which SetTo replaces and the destructor closes.
 * find_directory gives the home or settings directory as a BPath and can create the latter.
 */
#include "kit/Storage.h"

#include "core/settings_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

status_t BPath::SetTo(const char *path, const char *leaf) {
  if (!path || !*path) {
    Unset();
    return B_BAD_VALUE;
  }
  path_ = path;
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  valid_ = true;
  return leaf ? Append(leaf) : B_OK;
}

status_t BPath::Append(const char *leaf) {
  if (!valid_ || !leaf || !*leaf || leaf[0] == '/') return B_BAD_VALUE;
  // The root already ends in a slash: "/" and "etc" give "/etc", not "//etc".
  if (path_ != "/") path_ += '/';
  path_ += leaf;
  return B_OK;
}

status_t BPath::GetParent(BPath *parent) const {
  if (!valid_ || !parent) return B_BAD_VALUE;
  size_t slash = path_.rfind('/');
  if (slash == std::string::npos || path_ == "/") return B_ENTRY_NOT_FOUND;
  // "/a/b" gives "/a" and "/a" gives "/". The text is copied before SetTo runs, so parent may be
  // this same object.
  return parent->SetTo(slash == 0 ? "/" : path_.substr(0, slash).c_str());
}

const char *BPath::Leaf() const {
  if (!valid_) return nullptr;
  size_t slash = path_.rfind('/');
  // Points into path_, so it is good only until the path changes. For "/" it is an empty string.
  return path_.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

BEntry::BEntry(const char *path, bool traverse) {
  entry_ref ref(path ? path : "");
  SetTo(&ref, traverse);
}

status_t BEntry::SetTo(const entry_ref *ref, bool traverse) {
  path_.clear();
  if (!ref || ref->path.empty()) return B_BAD_VALUE;
  if (traverse) {
    char buf[PATH_MAX];
    // realpath needs the whole path to exist, so a file yet to be created must be named with
    // traverse false, which stores the path unchecked.
    if (!::realpath(ref->path.c_str(), buf)) return B_ENTRY_NOT_FOUND;
    path_ = buf;
  } else {
    path_ = ref->path;
  }
  return B_OK;
}

bool BEntry::Exists() const {
  struct stat st;
  // stat follows links: a link whose target is gone counts as missing.
  return !path_.empty() && ::stat(path_.c_str(), &st) == 0;
}

status_t BEntry::GetPath(BPath *path) const {
  if (!path || path_.empty()) return B_ENTRY_NOT_FOUND;
  return path->SetTo(path_.c_str());
}

status_t BEntry::GetRef(entry_ref *ref) const {
  if (!ref || path_.empty()) return B_ENTRY_NOT_FOUND;
  ref->path = path_;
  return B_OK;
}

BFile::~BFile() { Unset(); }

void BFile::Unset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

status_t BFile::SetTo(const char *path, uint32_t open_mode) {
  Unset();
  if (!path) return B_BAD_VALUE;
  int flags = O_CLOEXEC;
  // The access modes are numbers in the low two bits, not separate flags, so they are compared
  // after masking.
  switch (open_mode & 3) {
    case B_WRITE_ONLY: flags |= O_WRONLY; break;
    case B_READ_WRITE: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  if (open_mode & B_CREATE_FILE) flags |= O_CREAT;
  if (open_mode & B_ERASE_FILE) flags |= O_TRUNC;
  if (open_mode & B_OPEN_AT_END) flags |= O_APPEND;
  fd_ = ::open(path, flags, 0644);
  if (fd_ < 0) return errno == ENOENT ? B_ENTRY_NOT_FOUND : B_ERROR;
  struct stat st;
  // open accepts a directory for reading, so directories are turned away here.
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    Unset();
    return B_BAD_VALUE;
  }
  return B_OK;
}

ssize_t BFile::Read(void *buffer, size_t size) {
  if (fd_ < 0) return B_ERROR;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd_, static_cast<char *>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return B_ERROR;
    // End of file: the caller gets the shorter count, or 0 when nothing was left.
    if (n == 0) break;
    done += size_t(n);
  }
  return ssize_t(done);
}

ssize_t BFile::Write(const void *buffer, size_t size) {
  if (fd_ < 0) return B_ERROR;
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, static_cast<const char *>(buffer) + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes would loop for ever, so it fails too. An error after a partial write
    // reports only B_ERROR, though some bytes are already in the file.
    if (n <= 0) return B_ERROR;
    done += size_t(n);
  }
  return ssize_t(done);
}

off_t BFile::Seek(off_t position, uint32_t seek_mode) {
  if (fd_ < 0) return B_ERROR;
  off_t r = ::lseek(fd_, position, int(seek_mode));
  return r < 0 ? off_t(B_ERROR) : r;
}

status_t BFile::SetSize(off_t size) {
  if (fd_ < 0) return B_ERROR;
  return ::ftruncate(fd_, size) == 0 ? B_OK : B_ERROR;
}

status_t BFile::GetSize(off_t *size) const {
  struct stat st;
  if (fd_ < 0 || !size || ::fstat(fd_, &st) != 0) return B_ERROR;
  *size = st.st_size;
  return B_OK;
}

status_t BFile::Sync() {
  if (fd_ < 0) return B_ERROR;
  return ::fsync(fd_) == 0 ? B_OK : B_ERROR;
}

static bool MakeDirs(const std::string &path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories returns false when the directory already exists, so success is judged by
  // what is there afterwards.
  return !ec && std::filesystem::is_directory(path, ec);
}

status_t find_directory(directory_which which, BPath *path, bool create) {
  if (!path) return B_BAD_VALUE;
  if (which == B_USER_DIRECTORY) {
    const std::string home = MrvHomeDirectory();
    return home.empty() ? B_ENTRY_NOT_FOUND : path->SetTo(home.c_str());
  }
  if (which != B_USER_SETTINGS_DIRECTORY) return B_BAD_VALUE;
  const std::string dir = MrvSettingsDirectoryRule();
  if (dir.empty()) return B_ENTRY_NOT_FOUND;
  if (create && !MakeDirs(dir)) return B_ERROR;
  return path->SetTo(dir.c_str());
}
