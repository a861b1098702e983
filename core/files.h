// Opening files for reading and writing them whole, the one way every part of the program does it.
//
// Readers open only regular files, and never block on the way: a FIFO, a device or a directory
// in place of a battery file, patch or cheat list is refused with a reason instead of hanging the
// program. Writers put the new contents into a temporary file beside the old one and rename it
// over the old file only when every byte reached the disk, so a failed save keeps the last one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/port.h"

// The error code of a path that names something other than a regular file. Every other code
// of these functions is an errno value.
constexpr int MRV_NOT_REGULAR_FILE = -1;

// A reason for an error code of these functions, as a message shows it.
std::string MrvFileErrorText(int error);

// Opens path for reading when it names a regular file (symbolic links followed). The open
// itself cannot block. A descriptor, or -1 with the reason in *error (ENOENT: no such file).
int MrvOpenForReading(const char *path, int *error = nullptr);
// The same as a stdio stream ("rb") and as a gzip stream (plain files read as they are).
FILE *MrvOpenFileForReading(const char *path, int *error = nullptr);
gzFile MrvOpenGzipForReading(const char *path, int *error = nullptr);

// Reads a whole regular file of at most max_size bytes. False with the reason in *error when
// it cannot be opened or read, or is longer (EFBIG).
bool MrvReadWholeFile(const char *path, std::vector<uint8> *out, size_t max_size,
                      int *error = nullptr);

// Writes all of data to fd, going on after interrupted and partial writes. 0 or the errno.
int MrvWriteAll(int fd, const void *data, size_t size);

// Fills a file open for writing; 0, or the errno of what failed (EIO when there is none).
using MrvFileFiller = std::function<int(int fd)>;

// Replaces the file at path by what fill writes, safely:
// - a symbolic link at path is followed and the file it names is replaced (the link stays);
// - the data go to path + ".tmp", are synced to the disk, and are renamed over the old file
//   only when all of that worked; a failure removes the temporary file and keeps the old one;
// - the new file keeps the old one's permission bits;
// - an old file that is not a regular file, or that its user may not write, is not replaced.
// True on success; otherwise false with the reason in *reason (as MrvFileErrorText gives it).
bool MrvWriteFileSafely(const char *path, const MrvFileFiller &fill, std::string *reason = nullptr);
bool MrvWriteFileSafely(const char *path, const void *data, size_t size,
                        std::string *reason = nullptr);

// The file a path names after its symbolic links (relative ones against the link's folder). A
// path that does not exist, or a chain of links too long, is taken as it stands.
std::string MrvFollowLinks(const std::string &path);
