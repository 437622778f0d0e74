#pragma once

// A private tree for a benchmark program: settings, machine hive, program folder, temporary
// files and the /proc and /sys roots all point into a temporary directory, so no benchmark
// reads the real machine's memory figures or touches the user's settings.

#include "desktop/Dialogs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

class BenchEnvironment {
public:
    // Call before anything of the program is constructed.
    BenchEnvironment()
    {
        if (!dir.isValid()) {
            std::fprintf(stderr, "cannot create a temporary directory\n");
            std::exit(1);
        }
        for (const QString &path :
            {procRoot(), sysRoot(), configHome(), root() + "/machine", programDir(), root() + "/tmp"})
            QDir().mkpath(path);
        qputenv("QUELLIX_PROC_ROOT", procRoot().toLocal8Bit());
        qputenv("QUELLIX_SYS_ROOT", sysRoot().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
        qputenv("QUELLIX_MACHINE_HIVE", (root() + "/machine/machine.reg").toLocal8Bit());
        qputenv("TMPDIR", (root() + "/tmp").toLocal8Bit());
        quellix::setDialogService(&dialogs);
    }
    ~BenchEnvironment() { quellix::setDialogService(nullptr); }
    BenchEnvironment(const BenchEnvironment &) = delete;
    BenchEnvironment &operator=(const BenchEnvironment &) = delete;

    QString root() const { return dir.path(); }
    QString procRoot() const { return root() + "/proc"; }
    QString sysRoot() const { return root() + "/sys"; }
    QString configHome() const { return root() + "/config"; }
    QString programDir() const { return root() + "/program/"; }
    QString programPath() const { return programDir() + "Tolvane"; }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

    // <proc root>/meminfo with the figures the program reads, in kB; no swap.
    bool writeMeminfo(quint64 totalKb, quint64 availableKb) const
    {
        return writeFile(procRoot() + "/meminfo",
            QStringLiteral("MemTotal:       %1 kB\nMemFree:        %2 kB\n"
                           "MemAvailable:   %2 kB\nBuffers:        0 kB\n"
                           "SwapTotal:      0 kB\nSwapFree:       0 kB\n")
                .arg(totalKb)
                .arg(availableKb)
                .toLatin1());
    }

    // <sys root>/kernel/mm/transparent_hugepage/enabled. How the kernel maps memory is not a
    // memory figure: a benchmark copies the machine's setting so that it measures this
    // machine's case, and may set another to measure that one too.
    bool writeHugePageSetting(const QByteArray &text) const
    {
        return writeFile(sysRoot() + "/kernel/mm/transparent_hugepage/enabled", text);
    }
    static QByteArray machineHugePageSetting()
    {
        QFile file(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Message boxes shown so far; a benchmark that meets one measured something else.
    int messageCount() const { return dialogs.messages; }

private:
    // A modal box would stop the run for good: say what it was and go on.
    class QuietDialogs : public quellix::DialogService {
    public:
        void message(QWidget *, const QString &text) override
        {
            ++messages;
            std::fprintf(stderr, "message box: %s\n", qPrintable(text));
        }
        bool confirm(QWidget *, const QString &text) override
        {
            ++messages;
            std::fprintf(stderr, "confirmation: %s\n", qPrintable(text));
            return false;
        }
        std::optional<QString> saveFileName(QWidget *, const QString &) override { return std::nullopt; }
        int messages = 0;
    };

    QTemporaryDir dir;
    QuietDialogs dialogs;
};
