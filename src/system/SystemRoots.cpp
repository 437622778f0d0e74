/*
 * Picks the folder that stands for /proc or /sys: an environment variable's value when it is set
 * and not empty, else the usual path.
 */
#include "system/SystemRoots.h"

#include <cstdlib>

namespace quellix {

namespace {

QString rootFromEnvironment(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString procRoot()
{
    return rootFromEnvironment("QUELLIX_PROC_ROOT", QStringLiteral("/proc"));
}

QByteArray procFilePath(const char *relative)
{
    const char *root = std::getenv("QUELLIX_PROC_ROOT");
    QByteArray path(root && *root ? root : "/proc");
    // No separator is added, so the relative part must begin with a slash.
    return path.append(relative);
}

QString sysRoot()
{
    return rootFromEnvironment("QUELLIX_SYS_ROOT", QStringLiteral("/sys"));
}

} // namespace quellix
