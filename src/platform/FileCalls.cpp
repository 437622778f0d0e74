/*
 * Forwards each virtual call to its system call, leaving the result and errno as they are, and
 * keeps the one process-wide object that fileCalls() hands out.
 */
#include "platform/FileCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace quellix {
namespace {

FileCalls systemCalls;
FileCalls *current = &systemCalls;

} // namespace

int FileCalls::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t FileCalls::read(int fd, void *buffer, size_t size)
{
    return ::read(fd, buffer, size);
}

ssize_t FileCalls::write(int fd, const void *buffer, size_t size)
{
    return ::write(fd, buffer, size);
}

int FileCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileCalls::close(int fd)
{
    return ::close(fd);
}

int FileCalls::rename(const char *from, const char *to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int FileCalls::link(const char *from, const char *to)
{
    return ::link(from, to);
}

FileCalls &fileCalls()
{
    return *current;
}

void setFileCalls(FileCalls *calls)
{
    // The pointer is neither owned nor synchronised: a replacement must stay alive until another
    // is set, and no other thread may make file calls during the swap.
    current = calls ? calls : &systemCalls;
}

} // namespace quellix
