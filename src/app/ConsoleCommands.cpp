/*
 * Answers the options that need only a console and gives back their exit status. The single
 * parameter selects the usage text or the cleaning log; either way a short-lived QCoreApplication
 * is set up to find the program's folder, from which the log's path follows. Output goes to
 * standard output and complaints to standard error, so redirected CSV stays free of messages. An
 * empty result means that the parameters belong to some other kind of start.
 */
#include "app/ConsoleCommands.h"

#include "app/CommandLine.h"
#include "log/LogCsv.h"
#include "storage/ProgramFiles.h"
#include "storage/Registry.h"
#include "system/Console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quellix {
namespace {

// Turns the result of a write into an exit status. A failed write is reported on standard error,
// since standard output is the very thing that failed.
int written(bool allWritten)
{
    if (allWritten)
        return 0;
    sayOnStandardError(QStringLiteral("standard output could not be written"));
    return 1;
}

// The usage as this program has it on Linux, with the files of this user and this copy: the
// designed help text of "/help" speaks of Windows and of a limit the program does not have.
QString gnuUsage(const QString &name, const QString &logPath)
{
    // The four texts go in with one arg call, which fills each %1 and replaces all markers in a
    // single pass; a "%2" inside a file name or path therefore stays as it is. Chained calls would
    // replace it.
    return QStringLiteral("Usage: %1 /f:PERCENT /a:PASSES /s:WORD\n"
                          "  or:  %1 --help | -h | --log | --show | /help | /?\n"
                          "Free RAM: hold the chosen share of physical memory in written 1 MiB blocks,\n"
                          "then release it, so that the system moves idle pages out of RAM. Without\n"
                          "parameters the program starts into the tray (its window is shown where there\n"
                          "is no tray).\n"
                          "\n"
                          "A run takes exactly three parameters, each a switch, a colon and a value\n"
                          "(letter case does not matter); reading stops at the first parameter of\n"
                          "another form, and the switches read before it stay in force. A run needs\n"
                          "both /f: and /a:.\n"
                          "  /f:PERCENT  percent of physical memory to free, 1 to 90 (less counts as 1,\n"
                          "              more as 90)\n"
                          "  /a:PASSES   number of passes, 1 to 10 (taken modulo 256; then 0 counts as\n"
                          "              1, more than 10 as 10); stored as the \"Attempts\" setting\n"
                          "  /s:WORD     y, yes, t, true or on: a silent run, which shows no window and\n"
                          "              needs no display; any other word shows the window on its\n"
                          "              Memory tab\n"
                          "A run never takes memory the system cannot spare: it keeps 64 MiB or 5 % of\n"
                          "memory, whichever is larger, free (free swap and memory cgroup limits\n"
                          "counted). Any parameter makes the program end afterwards. At a terminal a\n"
                          "run prints its target, passes and RAM cleared, then its result line; to a\n"
                          "pipe or a file nothing.\n"
                          "\n"
                          "  -h, --help  write this text to standard output\n"
                          "  --log       write the cleaning log to standard output as CSV, header first\n"
                          "  --show      start with the window shown (the application menu's start), or\n"
                          "              bring the window of the running copy forward\n"
                          "  /help, /?   show the designed help text in a message box (on standard error\n"
                          "              without a display)\n"
                          "--help, -h, --log and --show count only as the one parameter.\n"
                          "\n"
                          "Example: %1 /f:50 /a:2 /s:yes  frees 50 % in two passes without a window.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  the usage text was shown; the run completed and its entry was saved in\n"
                          "     the cleaning log (also a run stopped by SIGINT, SIGTERM or SIGHUP);\n"
                          "     --log wrote the log\n"
                          "  1  the start or the run failed, or the run's entry or pass count could not\n"
                          "     be saved (standard error says why); with --log: the log could not be read\n"
                          "  2  the parameters could not be used and nothing was freed\n"
                          "\n"
                          "Files:\n"
                          "  %2\n"
                          "      the cleaning log of this copy\n"
                          "  %3\n"
                          "      your settings\n"
                          "  %4\n"
                          "      the machine-wide entries\n"
                          "The manual, \"Quellix Pro.html\", lies beside the program.\n")
        .arg(name, QDir::toNativeSeparators(logPath), hivePath(RootKey::CurrentUser), hivePath(RootKey::LocalMachine));
}

int printUsage(char *programName)
{
    // QCoreApplication keeps references to argc and argv, so both are declared before it and
    // outlive it. It gets the program name alone, so Qt sees no options. Qt allows one application
    // object at a time, so none may exist when this is called.
    int argc = 1;
    char *argv[] = {programName, nullptr};
    const QCoreApplication app(argc, argv);
    const QString logPath = cleaningLogPath(programFolderOf(QCoreApplication::applicationFilePath()));
    // The last part of the name the program was started by, so "/opt/q/quellix" appears as
    // "quellix" in the usage lines.
    const QString name = QFileInfo(QString::fromLocal8Bit(programName)).fileName();
    return written(writeStandardOutput(gnuUsage(name, logPath).toLocal8Bit()));
}

int printCleaningLog(char *programName)
{
    int argc = 1;
    char *argv[] = {programName, nullptr};
    const QCoreApplication app(argc, argv);
    QString path = cleaningLogPath(programFolderOf(QCoreApplication::applicationFilePath()));
    // Kept apart for the messages, because path may be emptied further down.
    const QString shown = QDir::toNativeSeparators(path);
    // A log missing, or its folders not yet made, is a log without entries; under something
    // that is no folder (XDG_STATE_HOME naming a file, say) there is no log to read.
    const QString folder = QFileInfo(path).absolutePath();
    // Climbs to the nearest ancestor that exists. With only /home/u present, /home/u/state/q leads
    // to /home/u, a folder, so there is simply no log yet; were /home/u/state a file, the climb
    // would end there and be refused. The root is its own parent, which ends the loop in any case.
    QString there = folder;
    while (!QFileInfo::exists(there) && QFileInfo(there).absolutePath() != there)
        there = QFileInfo(there).absolutePath();
    // Tested before the path is emptied, or a file standing in the folder's place would pass for a
    // log without entries.
    if (!QFileInfo(there).isDir()) {
        sayOnStandardError(QStringLiteral("the cleaning log %1 cannot be read: %2 is not a folder")
                               .arg(shown, QDir::toNativeSeparators(folder)));
        return 1;
    }
    if (there != folder)
        path.clear(); // no log yet
    // Each piece goes straight to standard output, and the lambda hands back whether it was
    // written, so a failed write can be told from an unreadable log. Both end in status 1, but
    // with different messages.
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

// Compared exactly, letter case included, unlike the switches that begin with "/": "--SHOW" is not
// this option.
bool isShowOption(const QStringList &parameters)
{
    return parameters.size() == 1 && parameters.constFirst() == QLatin1String("--show");
}

std::optional<int> runConsoleCommand(const QStringList &parameters, char *programName)
{
    // With a second parameter beside it, "--log" is no longer an option here, and nothing is
    // printed.
    if (parameters.size() != 1)
        return std::nullopt;
    const QString &option = parameters.constFirst();
    if (option == QLatin1String("--help") || option == QLatin1String("-h"))
        return printUsage(programName);
    if (option == QLatin1String("--log"))
        return printCleaningLog(programName);
    // "--show", "/help" and a lone "/f:50" all end up here, with no output written and no
    // application object made.
    return std::nullopt;
}

} // namespace quellix
