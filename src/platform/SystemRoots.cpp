#include "platform/SystemRoots.h"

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

QString sysRoot()
{
    return rootFromEnvironment("QUELLIX_SYS_ROOT", QStringLiteral("/sys"));
}

} // namespace quellix
