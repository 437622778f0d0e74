#pragma once

#include "support/TestEnvironment.h"

#include <QFile>
#include <QProcess>

#include <memory>

// The real Tolvane, copied into a program folder of the fixture (its log lives beside it) and
// started with every path pointing into the fixture and no display at all.
namespace ProgramRunner {

inline bool install(const QString &programDir = TestEnvironment::instance().programDir())
{
    const QString path = programDir + "Tolvane";
    QFile::remove(path);
    return QFile::copy(QStringLiteral(QUELLIX_TOLVANE_PATH), path)
        && QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

inline QProcessEnvironment environment()
{
    auto &fixture = TestEnvironment::instance();
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("XDG_CONFIG_HOME", fixture.configHome());
    variables.insert("QUELLIX_MACHINE_HIVE", fixture.machineHive());
    variables.insert("QUELLIX_PROC_ROOT", fixture.procRoot());
    variables.insert("QUELLIX_SYS_ROOT", fixture.sysRoot());
    variables.insert("TMPDIR", fixture.root() + "/tmp");
    variables.remove("DISPLAY");
    variables.remove("WAYLAND_DISPLAY");
    variables.remove("QT_QPA_PLATFORM");
    return variables;
}

inline std::unique_ptr<QProcess> start(const QStringList &arguments,
    const QProcessEnvironment &variables = environment(),
    const QString &programDir = TestEnvironment::instance().programDir())
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(variables);
    process->setWorkingDirectory(TestEnvironment::instance().root());
    process->start(programDir + "Tolvane", arguments);
    return process;
}

} // namespace ProgramRunner
