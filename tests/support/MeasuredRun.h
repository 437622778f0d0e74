#pragma once

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <utility>

// Runs the program of the fixture's program folder to its end, standard output going to the
// file `output`: its exit status (negative: the signal that ended it) and its peak resident
// memory in KiB. A child forked from this process would be charged with this process's peak
// (the kernel carries the forked memory's high-water mark over into the child), so a small
// python3 process starts the program and reads the peak from its wait4.
inline std::pair<int, long> runMeasured(const QStringList &arguments, const QProcessEnvironment &environment,
    const QString &output = QStringLiteral("/dev/null"))
{
    static const char *const script
        = "import os, sys\n"
          "out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)\n"
          "pid = os.posix_spawn(sys.argv[2], sys.argv[2:], os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)])\n"
          "_, status, usage = os.wait4(pid, 0)\n"
          "print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)\n";
    QProcess measure;
    measure.setProcessEnvironment(environment);
    measure.setWorkingDirectory(TestEnvironment::instance().root());
    measure.start("python3", QStringList{"-c", script, output, TestEnvironment::instance().programPath()} + arguments);
    if (!measure.waitForFinished(100000) || measure.exitCode() != 0)
        return {-1000, -1};
    const QList<QByteArray> figures = measure.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 2)
        return {-1000, -1};
    return {figures[0].toInt(), figures[1].toLong()};
}
