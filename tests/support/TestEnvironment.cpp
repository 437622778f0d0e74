/*
 * Points the process's environment variables at one temporary tree and puts that tree, the dialog
 * script and the recorded notifications back to a known state before a test. The first call of
 * instance() sets the variables, so it must come before code that reads them; QuellixTest::SetUp
 * then relies on reset() alone.
 */
#include "support/TestEnvironment.h"
#include "support/RecordedNotifications.h"
#include "support/RunSupplies.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestEnvironment &TestEnvironment::instance()
{
    static TestEnvironment environment;
    return environment;
}

// Runs while instance() is still initialising its static, so nothing called from here may call
// instance() again.
TestEnvironment::TestEnvironment()
{
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("QUELLIX_MACHINE_HIVE", machineHive().toLocal8Bit());
    qputenv("QUELLIX_PROC_ROOT", procRoot().toLocal8Bit());
    qputenv("QUELLIX_SYS_ROOT", sysRoot().toLocal8Bit());
    qputenv("XDG_STATE_HOME", stateHome().toLocal8Bit());
    qputenv("TMPDIR", (root() + "/tmp").toLocal8Bit());
    QDir().mkpath(root() + "/tmp");
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
    reset();
}

void TestEnvironment::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write fixture " << path.toStdString();
}

QByteArray TestEnvironment::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestEnvironment::writeMeminfo(quint64 totalKb, quint64 availableKb, quint64 swapTotalKb, quint64 swapFreeKb)
{
    // %2 stands in two places and arg() fills both, so MemFree and MemAvailable are equal.
    writeFile(procRoot() + "/meminfo",
        QStringLiteral("MemTotal:       %1 kB\nMemFree:        %2 kB\n"
                       "MemAvailable:   %2 kB\nBuffers:        0 kB\n"
                       "SwapTotal:      %3 kB\nSwapFree:       %4 kB\n")
            .arg(totalKb)
            .arg(availableKb)
            .arg(swapTotalKb)
            .arg(swapFreeKb)
            .toLatin1());
}

void TestEnvironment::reset()
{
    // Removing the proc folder also deletes meminfo, which is why it is written again after this
    // loop.
    for (const QString &path :
        {configHome(), QFileInfo(machineHive()).absolutePath(), programDir(), procRoot(), sysRoot(), stateHome()}) {
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    }
    writeMeminfo(262144, 196608, 0, 0);
    QDir(runtimeDir()).removeRecursively();
    // mkdir with explicit permissions, unlike the mkpath above, makes the folder accessible to its
    // owner only (0700).
    QDir().mkdir(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void QuellixTest::SetUp()
{
    TestEnvironment::instance().reset();
    ScriptedDialogs::instance().reset();
    RecordedNotifications::instance().reset();
    // A test that needs another supply, such as SlowSupply, installs it in its own body, after
    // this one.
    quellix::wrapSystemBlockSupply([](std::unique_ptr<quellix::BlockSupply> system) {
        return std::make_unique<SupplyInStepWithWindow>(std::move(system));
    });
}
