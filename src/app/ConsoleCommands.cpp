#include "app/ConsoleCommands.h"

#include "app/CommandLine.h"
#include "log/LogCsv.h"
#include "platform/Console.h"
#include "platform/ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>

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
    const std::optional<QByteArray> csv = cleaningLogCsv(path);
    if (!csv) {
        sayOnStandardError(QStringLiteral("the cleaning log %1 cannot be read").arg(QDir::toNativeSeparators(path)));
        return 1;
    }
    return written(writeStandardOutput(*csv));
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
