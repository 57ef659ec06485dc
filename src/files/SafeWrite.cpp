#include "files/SafeWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name no other writer of this or another process picks at the same
// moment: process id, a counter and the clock; creation is exclusive
// anyway, so a clash only costs another try.
std::string TemporaryName(const std::string& folder, const std::string& name)
{
    static std::atomic<unsigned long> counter{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char suffix[80];
    std::snprintf(suffix, sizeof suffix, ".%ld.%lu.%lx.tmp", long(::getpid()), counter++,
                  static_cast<unsigned long>(now.tv_nsec));
    return folder + "." + name + suffix;
}

}  // namespace

int WriteAll(int fd, const char* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (put == 0)
            return EIO;
        done += static_cast<size_t>(put);
    }
    return 0;
}

SafeFileWriter::SafeFileWriter(const std::string& target, const SafeWriteOptions& chosen)
    : path(target), options(chosen)
{
    if (path.empty() || path.back() == '/') {
        error = EISDIR;
        return;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    mode_t mode = options.mode;
    struct stat old {};
    const bool exists = ::lstat(path.c_str(), &old) == 0;
    // A device is neither opened nor replaced (a user may name /dev/null
    // or /dev/full; removing it would harm the whole system).
    if (exists && (S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode))) {
        error = EEXIST;
        return;
    }
    const bool replacesRegular = exists && S_ISREG(old.st_mode);
    if (replacesRegular)
        mode = old.st_mode & 0777;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temporary = TemporaryName(folder, name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            error = errno;
            return;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return;
    }
    if (replacesRegular)
        (void)::fchmod(fd, mode);
}

SafeFileWriter::~SafeFileWriter()
{
    if (fd >= 0) {
        ::close(fd);
        (void)::unlink(temporary.c_str());
    }
}

int SafeFileWriter::Commit()
{
    if (fd < 0)
        return error != 0 ? error : EBADF;
    int err = 0;
    if (options.sync && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    fd = -1;
    // rename replaces a link or a special file at `path` itself; it never
    // opens what the link names. A folder at `path` makes it fail.
    if (err == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0)
        (void)::unlink(temporary.c_str());
    return err;
}

int WriteFileSafely(const std::string& path, const void* data, size_t size,
                    const SafeWriteOptions& options)
{
    SafeFileWriter file(path, options);
    if (file.Descriptor() < 0)
        return file.Error();
    const int err = WriteAll(file.Descriptor(), static_cast<const char*>(data), size);
    if (err != 0)
        return err;  // the writer removes its temporary file
    return file.Commit();
}

int WriteFileSafely(const std::string& path, const std::string& bytes,
                    const SafeWriteOptions& options)
{
    return WriteFileSafely(path, bytes.data(), bytes.size(), options);
}

int CopyFileSafely(const std::string& from, const std::string& to, const SafeWriteOptions& options)
{
    const int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        if (got == 0)
            break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    return WriteFileSafely(to, bytes, options);
}

std::string SystemErrorText(int error)
{
    return std::strerror(error);
}
