#pragma once

#include <sys/types.h>

namespace quellix {

// The system calls through which the program reads, replaces and locks its own files (the
// settings hives and the cleaning log). They go through this one seam so that tests can make
// any single call of a save fail, as a full disk or a failing device would.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(const char *path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void *buffer, size_t size);
    virtual ssize_t write(int fd, const void *buffer, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    // renameat2: flags 0 or RENAME_NOREPLACE.
    virtual int rename(const char *from, const char *to, unsigned flags);
    virtual int link(const char *from, const char *to);
};

FileCalls &fileCalls();
// Replaces the calls (tests); nullptr restores the system's own.
void setFileCalls(FileCalls *calls);

} // namespace quellix
