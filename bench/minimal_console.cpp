// The least a Qt command-line program does that reads a memory figure and keeps a record of
// it: what a silent run is measured against besides the minimal Widgets program. It starts,
// reads meminfo (under QUELLIX_PROC_ROOT when that is set, as the program does), appends one
// line to the file it is given and ends; status 1 when either fails.
//   minimal_console path/to/file
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 1;
    const QString root = qEnvironmentVariable("QUELLIX_PROC_ROOT", QStringLiteral("/proc"));
    QFile meminfo(root + QStringLiteral("/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 1;
    QByteArray line;
    for (const QByteArray &entry : meminfo.readAll().split('\n')) {
        if (entry.startsWith("MemAvailable:"))
            line = entry.simplified() + '\n';
    }
    QFile record(arguments.at(1));
    if (line.isEmpty() || !record.open(QIODevice::WriteOnly | QIODevice::Append))
        return 1;
    return record.write(line) == line.size() && record.flush() ? 0 : 1;
}
