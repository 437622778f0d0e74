#include "app/ConsoleCommands.h"

#include "app/CommandLine.h"
#include "log/LogCsv.h"
#include "platform/Console.h"
#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quellix {
namespace {

int written(bool allWritten)
{
    if (allWritten)
        return 0;
    sayOnStandardError(QStringLiteral("standard output could not be written"));
    return 1;
}

int printUsage()
{
    QString text = commandLineHelpText() + '\n';
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return written(writeStandardOutput(text.toLocal8Bit()));
}

int printCleaningLog(char *programName)
{
    int argc = 1;
    char *argv[] = {programName, nullptr};
    const QCoreApplication app(argc, argv);
    const QString path = cleaningLogPath(programFolderOf(QCoreApplication::applicationFilePath()));
    const QString shown = QDir::toNativeSeparators(path);
    // A log missing from a folder that is there is a log without entries; without its folder
    // (XDG_STATE_HOME naming a file, say) there is no log to read.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        sayOnStandardError(QStringLiteral("the cleaning log %1 cannot be read: %2 is not a folder")
                               .arg(shown, QDir::toNativeSeparators(folder)));
        return 1;
    }
    switch (writeCleaningLogCsv(path, [](QByteArrayView piece) { return writeStandardOutput(piece); })) {
    case LogCsvOutcome::Written:
        return 0;
    case LogCsvOutcome::NotWritten:
        return written(false);
    case LogCsvOutcome::Unreadable:
        break;
    }
    sayOnStandardError(QStringLiteral("the cleaning log %1 cannot be read").arg(shown));
    return 1;
}

} // namespace

std::optional<int> runConsoleCommand(const QStringList &parameters, char *programName)
{
    if (parameters.size() != 1)
        return std::nullopt;
    const QString &option = parameters.constFirst();
    if (option == QLatin1String("--help") || option == QLatin1String("-h"))
        return printUsage();
    if (option == QLatin1String("--log"))
        return printCleaningLog(programName);
    return std::nullopt;
}

} // namespace quellix
