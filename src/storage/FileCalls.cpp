/*
 * Forwards each file operation to its system call and returns the result unchanged, with errno
 * left for the caller. Callers reach the object in use through fileCalls, which gives the system's
 * own calls until setFileCalls puts another in place.
 */
#include "storage/FileCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace quellix {
namespace {

FileCalls systemCalls;
FileCalls *current = &systemCalls;

} // namespace

int FileCalls::open(int folder, const char *name, int flags, mode_t mode)
{
    return ::openat(folder, name, flags, mode);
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

int FileCalls::rename(int fromFolder, const char *from, int toFolder, const char *to, unsigned flags)
{
    return ::renameat2(fromFolder, from, toFolder, to, flags);
}

int FileCalls::link(int fromFolder, const char *from, int toFolder, const char *to)
{
    return ::linkat(fromFolder, from, toFolder, to, 0);
}

FileCalls &fileCalls()
{
    return *current;
}

// Keeps only the pointer, so a replacement must outlive its use here.
void setFileCalls(FileCalls *calls)
{
    current = calls ? calls : &systemCalls;
}

} // namespace quellix
