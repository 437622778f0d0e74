#pragma once

#include <sys/types.h>

namespace quellix {

// The system calls through which the program reads, replaces and locks its own files (the
// settings hives and the cleaning log). They go through this one seam so that tests can make
// any single call of a save fail, as a full disk or a failing device would. Names are taken
// within an opened folder (or AT_FDCWD), so that a path is resolved once.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(int folder, const char *name, int flags, mode_t mode);
    virtual ssize_t read(int fd, void *buffer, size_t size);
    virtual ssize_t write(int fd, const void *buffer, size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    // renameat2: flags 0 or RENAME_NOREPLACE.
    virtual int rename(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags);
    // linkat, never following a link.
    virtual int link(int fromFolder, const char *from, int toFolder, const char *to);
};

FileCalls &fileCalls();
// Replaces the calls (tests); nullptr restores the system's own.
void setFileCalls(FileCalls *calls);

} // namespace quellix
