// The one way Sidora writes a file into a project or report folder.
//
// The bytes go to a temporary name in the target's folder, created
// exclusively and without following links (O_CREAT | O_EXCL | O_NOFOLLOW),
// and that file then takes the target's place by rename. So whatever is at
// the target (a link planted there, a FIFO, a socket, an older file) is
// replaced and never written through or opened; a device there is neither
// opened nor replaced (the write fails with EEXIST); a full disk or a crash
// never leaves a half-written target; a reader sees the old file or the new
// one, never a mixture. Special files are never opened by the writer at
// all, so nothing blocks on a FIFO and a signal still ends the program.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

struct SafeWriteOptions {
    // The rights of a new file (the umask applies). A regular file that is
    // replaced passes its own rights on instead.
    mode_t mode = 0644;
    // Flush the new file to the disk before it takes the target's place:
    // for small records whose loss would damage a project.
    bool sync = false;
};

// Writes `size` bytes at `data` as the whole file at `path`. 0 when done;
// otherwise the errno of the failing step (ENOSPC for a full disk), and the
// target is as it was.
[[nodiscard]] int WriteFileSafely(const std::string& path, const void* data, size_t size,
                                  const SafeWriteOptions& options = {});
[[nodiscard]] int WriteFileSafely(const std::string& path, const std::string& bytes,
                                  const SafeWriteOptions& options = {});

// A file written bit by bit (by a library that writes through a file
// descriptor) and put in place as WriteFileSafely puts its bytes: the
// descriptor is that of the exclusive temporary file beside `path`;
// Commit() closes it and renames it into place. A writer destroyed
// without a commit removes its temporary file and leaves the target.
class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& path, const SafeWriteOptions& options = {});
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // The descriptor to write to, or -1 when the file could not be made
    // (Error() then tells why).
    int Descriptor() const { return fd; }
    int Error() const { return error; }
    // Closes the file and renames it into place. 0 when done; otherwise an
    // errno, and the target is as it was.
    [[nodiscard]] int Commit();

private:
    std::string path, temporary;
    SafeWriteOptions options;
    int fd = -1;
    int error = 0;
};

// Writes all `size` bytes at `data` to `fd`, going on after a signal. 0, or
// the errno of the failure (EIO when nothing could be written).
[[nodiscard]] int WriteAll(int fd, const char* data, size_t size);

// Copies the regular file at `from` (never a FIFO or a device; a link to a
// regular file is read) to `to` through WriteFileSafely. 0 or an errno.
[[nodiscard]] int CopyFileSafely(const std::string& from, const std::string& to,
                                 const SafeWriteOptions& options = {});

// The text of an errno for messages ("No space left on device").
std::string SystemErrorText(int error);
