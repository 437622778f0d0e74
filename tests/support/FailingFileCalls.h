#pragma once

#include "storage/FileCalls.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cerrno>

// The file calls of the program through its seam, counted; the call numbered failAt (from 1),
// or every call of the kind failKind, fails with `error` as a full disk or a failing device
// would make it. A failing close closes all the same, as Linux does. Writes take at most
// maxWrite bytes, so that a save goes through several of them. Installed while it lives.
class FailingFileCalls final : public quellix::FileCalls {
public:
    FailingFileCalls() { quellix::setFileCalls(this); }
    ~FailingFileCalls() override { quellix::setFileCalls(nullptr); }
    FailingFileCalls(const FailingFileCalls &) = delete;
    FailingFileCalls &operator=(const FailingFileCalls &) = delete;

    int failAt = 0;
    QByteArray failKind;
    int error = ENOSPC;
    size_t maxWrite = 0; // 0: any size
    int calls = 0;
    QList<QByteArray> kinds; // of every call, in order
    bool failed = false;     // a call was made to fail

    void restart(int at)
    {
        failAt = at;
        calls = 0;
        kinds.clear();
        failed = false;
    }

    int open(int folder, const char *name, int flags, mode_t mode) override
    {
        return fails("open") ? -1 : FileCalls::open(folder, name, flags, mode);
    }
    ssize_t read(int fd, void *buffer, size_t size) override
    {
        return fails("read") ? -1 : FileCalls::read(fd, buffer, size);
    }
    ssize_t write(int fd, const void *buffer, size_t size) override
    {
        return fails("write") ? -1 : FileCalls::write(fd, buffer, maxWrite ? std::min(size, maxWrite) : size);
    }
    int fsync(int fd) override { return fails("fsync") ? -1 : FileCalls::fsync(fd); }
    int close(int fd) override
    {
        const bool failing = fails("close");
        const int result = FileCalls::close(fd);
        if (!failing)
            return result;
        errno = error;
        return -1;
    }
    int rename(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags) override
    {
        return fails("rename") ? -1 : FileCalls::rename(fromFolder, from, toFolder, to, flags);
    }
    int link(int fromFolder, const char *from, int toFolder, const char *to) override
    {
        return fails("link") ? -1 : FileCalls::link(fromFolder, from, toFolder, to);
    }

private:
    bool fails(const char *kind)
    {
        kinds.append(kind);
        if (++calls != failAt && failKind != kind)
            return false;
        failed = true;
        errno = error;
        return true;
    }
};
