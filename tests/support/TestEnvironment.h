#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// One temporary tree per test process: settings, machine hive, program folder and the
// /proc and /sys fixtures all live in it, so no test touches the real machine's files
// or bases a free run on the real memory figures.
class TestEnvironment {
public:
    static TestEnvironment &instance();

    QString root() const { return dir.path(); }
    QString procRoot() const { return root() + "/proc"; }
    QString sysRoot() const { return root() + "/sys"; }
    QString configHome() const { return root() + "/config"; }
    QString stateHome() const { return root() + "/state"; }
    QString userHive() const { return configHome() + "/quellix-pro/user.reg"; }
    QString machineHive() const { return root() + "/machine/machine.reg"; }
    QString programDir() const { return root() + "/program/"; } // trailing separator
    QString programPath() const { return programDir() + "Tolvane"; }
    // XDG_RUNTIME_DIR, private as a login session's; emptied by reset().
    QString runtimeDir() const { return root() + "/run"; }

    static void writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);
    // Writes <proc>/meminfo with the four fields the program reads, in kB.
    void writeMeminfo(quint64 totalKb, quint64 availableKb, quint64 swapTotalKb, quint64 swapFreeKb);
    // Empties settings, hives, program folder and fixtures, and writes the default meminfo:
    // 256 MiB total, 192 MiB available, no swap.
    void reset();

private:
    TestEnvironment();
    QTemporaryDir dir;
};

// Base for tests: a clean environment and a clean dialog script before every test.
class QuellixTest : public ::testing::Test {
protected:
    void SetUp() override;
};
