/*
 * Opens regular files for reading and replaces files through a temporary copy. Reading goes
 * through MrvOpenForReading, which vets the descriptor before the stdio, gzip and whole-file
 * readers use it. Writing resolves links, checks that the old file may be replaced, creates the
 * temporary, lets a callback fill it, then syncs, closes and renames, in that order. Errors travel
 * as ints, 0 meaning success, and MrvWriteFileSafely turns them into text.
 */
#include "core/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string MrvFileErrorText(int error)
{
    if (error == MRV_NOT_REGULAR_FILE)
        return "not a regular file";
    // Code 0 is shown as EIO, since strerror(0) would describe success in a failure message.
    return std::strerror(error ? error : EIO);
}

namespace {

// errno, or EIO where a failing call left none.
int LastError()
{
    // errno must be read before another call can change it, so callers save this result ahead of
    // any close or unlink.
    return errno ? errno : EIO;
}

}  // namespace

int MrvOpenForReading(const char *path, int *error)
{
    int dummy;
    int &err = error ? *error : dummy;
    err = 0;
    if (!path || !*path) {
        err = ENOENT;
        return -1;
    }
    // O_NONBLOCK: the open of a FIFO with no writer would otherwise wait for one.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err = LastError();
        return -1;
    }
    struct stat st;
    // Testing the open descriptor, not the path, ensures that the file checked is the one read,
    // even if the path changes meanwhile.
    if (::fstat(fd, &st) != 0)
        err = LastError();
    else if (!S_ISREG(st.st_mode))
        err = MRV_NOT_REGULAR_FILE;
    if (err) {
        ::close(fd);
        return -1;
    }
    // The flag mattered for the open alone; clearing it gives callers ordinary blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE *MrvOpenFileForReading(const char *path, int *error)
{
    const int fd = MrvOpenForReading(path, error);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // and is closed below.
    FILE *file = ::fdopen(fd, "rb");
    if (!file) {
        if (error)
            *error = errno ? errno : ENOMEM;
        ::close(fd);
    }
    return file;
}

gzFile MrvOpenGzipForReading(const char *path, int *error)
{
    const int fd = MrvOpenForReading(path, error);
    if (fd < 0)
        return nullptr;
    // gzclose closes the descriptor too; a null result is reported as ENOMEM without consulting
    // errno.
    gzFile stream = gzdopen(fd, "rb");
    if (!stream) {
        if (error)
            *error = ENOMEM;
        ::close(fd);
    }
    return stream;
}

namespace {

// read(2) going on after interruptions: the count read, or -1.
ssize_t ReadSome(int fd, uint8 *to, size_t size)
{
    ssize_t n;
    while ((n = ::read(fd, to, size)) < 0 && errno == EINTR) {
    }
    return n;
}

}  // namespace

bool MrvReadWholeFile(const char *path, std::vector<uint8> *out, size_t max_size, int *error)
{
    int dummy;
    int &err = error ? *error : dummy;
    out->clear();
    const int fd = MrvOpenForReading(path, &err);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        err = LastError();
    } else if (uint64(st.st_size) > max_size) {
        err = EFBIG;
    } else {
        // The size is where reading starts; a file that grows meanwhile is read to its end.
        out->resize(size_t(st.st_size));
        size_t got = 0;
        // Each pass fills the free tail of the buffer; once it is full, a one-byte probe tells end
        // of file from more data. With a reported size of 0 and max_size 100000, the first probed
        // byte makes got 1 and the buffer 65537; the next growth stops at 100000, and a byte
        // beyond that gives EFBIG.
        for (;;) {
            if (got == out->size()) {
                uint8 probe;
                const ssize_t n = ReadSome(fd, &probe, 1);
                if (n <= 0) {
                    if (n < 0)
                        err = LastError();
                    break;
                }
                if (got + 1 > max_size) {
                    err = EFBIG;
                    break;
                }
                out->push_back(probe);
                got++;
                out->resize(std::min(max_size, got + 65536));
                continue;
            }
            const ssize_t n = ReadSome(fd, out->data() + got, out->size() - got);
            if (n < 0) {
                err = LastError();
                break;
            }
            if (n == 0)
                break;
            got += size_t(n);
        }
        out->resize(got);
    }
    ::close(fd);
    if (err)
        out->clear();
    return err == 0;
}

int MrvWriteAll(int fd, const void *data, size_t size)
{
    const uint8 *p = static_cast<const uint8 *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes 0 bytes ends with EIO, because retrying it could loop forever.
        if (n <= 0)
            return n < 0 && errno ? errno : EIO;
        p += n;
        size -= size_t(n);
    }
    return 0;
}

std::string MrvFollowLinks(const std::string &path)
{
    namespace fs = std::filesystem;
    fs::path p = path;
    for (int hops = 0; hops < 40; hops++) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec || target.empty())
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

namespace {

// Whether the user may replace the existing file st describes: the system allows the write,
// and a file of the user's own still carries its owner's write bit (which root would pass over).
int MayReplace(const std::string &path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return MRV_NOT_REGULAR_FILE;
    // rename needs write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if (::access(path.c_str(), W_OK) != 0)
        return errno ? errno : EACCES;
    if (st.st_uid == ::geteuid() && !(st.st_mode & S_IWUSR))
        return EACCES;
    return 0;
}

// Creates the temporary file; one left behind by a run that was killed is replaced.
int CreateTemporary(const std::string &temp, int *error)
{
    // O_EXCL refuses an existing name, so the first pass removes a leftover and the second creates
    // the file afresh. lstat examines a link itself, so a link here is removed, not followed.
    for (int attempt = 0; attempt < 2; attempt++) {
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        *error = LastError();
        struct stat st;
        if (*error != EEXIST || ::lstat(temp.c_str(), &st) != 0)
            return -1;
        if (S_ISDIR(st.st_mode)) {
            *error = EISDIR;
            return -1;
        }
        if (::unlink(temp.c_str()) != 0) {
            *error = LastError();
            return -1;
        }
    }
    return -1;
}

}  // namespace

bool MrvWriteFileSafely(const char *path, const MrvFileFiller &fill, std::string *reason)
{
    int error = 0;
    auto failed = [&](int code) {
        if (reason)
            *reason = MrvFileErrorText(code);
        return false;
    };
    if (!path || !*path)
        return failed(ENOENT);
    const std::string target = MrvFollowLinks(path);
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed) {
        if (int refused = MayReplace(target, old))
            return failed(refused);
    }
    const std::string temp = target + ".tmp";
    const int fd = CreateTemporary(temp, &error);
    if (fd < 0)
        return failed(error);
    // Keeps the first error, so a later failure in close does not hide the cause.
    auto step = [&error](int result) {
        if (result && !error)
            error = result;
    };
    // The umask trims the mode given to open but does not affect fchmod.
    if (existed)
        step(::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : LastError());
    step(fill(fd));
    if (!error)
        step(::fsync(fd) == 0 ? 0 : LastError());
    // Runs even after an error so the descriptor is not leaked; a failure reported here also stops
    // the rename.
    step(::close(fd) == 0 ? 0 : LastError());
    // Both names lie in the same folder, so the rename swaps the file in one step: whoever opens
    // target finds either the old contents or the new.
    if (!error)
        step(std::rename(temp.c_str(), target.c_str()) == 0 ? 0 : LastError());
    if (error) {
        ::unlink(temp.c_str());
        return failed(error);
    }
    if (reason)
        reason->clear();
    return true;
}

bool MrvWriteFileSafely(const char *path, const void *data, size_t size, std::string *reason)
{
    return MrvWriteFileSafely(path, [data, size](int fd) { return MrvWriteAll(fd, data, size); },
                              reason);
}
