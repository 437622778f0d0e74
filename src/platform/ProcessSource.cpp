#include "platform/ProcessSource.h"

#include "platform/KernelText.h"
#include "platform/SystemRoots.h"

#include <QDirIterator>

#include <algorithm>

namespace quellix {

namespace {

// fs/proc/array.c writes the name after "Name:\t", escaping only backslash and line feed.
QByteArray unescapeName(QByteArrayView field)
{
    if (field.startsWith('\t'))
        field = field.sliced(1);
    QByteArray name;
    name.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size() && (field[i + 1] == '\\' || field[i + 1] == 'n')) {
            name.append(field[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            name.append(field[i]);
        }
    }
    return name;
}

bool isProcessDirectory(const QString &name)
{
    return !name.isEmpty()
           && std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::optional<ProcessRecord> parseProcStatus(QByteArrayView statusText)
{
    const auto workingSet = findColonField(statusText, "VmRSS");
    if (!workingSet)
        return std::nullopt;
    ProcessRecord record;
    if (const auto name = findColonField(statusText, "Name"))
        record.name = unescapeName(*name);
    record.workingSet = findKibField(statusText, "VmRSS").value_or(0);
    record.peakWorkingSet = findKibField(statusText, "VmHWM").value_or(0);
    record.pageFileUsage = findKibField(statusText, "VmSwap").value_or(0);
    return record;
}

QList<ProcessRecord> listProcesses()
{
    QList<ProcessRecord> processes;
    const QString root = procRoot();
    QDirIterator entries(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QString pid = entries.fileName();
        if (!isProcessDirectory(pid))
            continue;
        const auto status = readKernelFile(root + '/' + pid + "/status");
        if (!status)
            continue;
        if (auto record = parseProcStatus(*status))
            processes.append(std::move(*record));
    }
    return processes;
}

} // namespace quellix
