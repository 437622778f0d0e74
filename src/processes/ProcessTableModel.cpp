#include "processes/ProcessTableModel.h"

#include "log/GridAlignment.h"
#include "processes/KText.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

namespace quellix {

namespace {

const QStringList HeaderTexts{QStringLiteral("Process Name"), QStringLiteral("Used RAM"),
    QStringLiteral("Max. Used RAM"), QStringLiteral("Pagefile Used")};
const int InitialWidths[ProcessTableModel::ColumnCount] = {187, 115, 111, 100};

QString figureText(quint64 kValue)
{
    return QString::number(kValue) + QStringLiteral(" K");
}

} // namespace

QString lowerAsciiLetters(const QString &text)
{
    const auto isUpper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    // Most names are lower case already: those are shared, not copied.
    if (std::none_of(text.begin(), text.end(), isUpper))
        return text;
    QString lowered = text;
    for (QChar &c : lowered) {
        if (isUpper(c))
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lowered;
}

namespace {

bool isUpperAscii(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The name as the table shows it, in UTF-8 with A-Z lowered. Plain ASCII without capitals, the
// common case, shares the source's bytes; bytes that are not UTF-8 go through QString, which
// turns them into replacement characters.
QByteArray shownName(const QByteArray &raw)
{
    const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; });
    QByteArray name = ascii ? raw : QString::fromUtf8(raw).toUtf8();
    if (std::any_of(name.cbegin(), name.cend(), isUpperAscii)) {
        for (char &c : name) {
            if (isUpperAscii(c))
                c = char(c + ('a' - 'A'));
        }
    }
    return name;
}

// "tolvane" is the program's own name here, "tolvane.exe" its name elsewhere.
bool isListedName(QByteArrayView lowered)
{
    return lowered != "system idle process" && lowered != "tolvane.exe" && lowered != "tolvane";
}

// A process's own name is 15 bytes at most (the kernel's TASK_COMM_LEN), so its first 16
// bytes, big-endian and padded with zeros, decide nearly every comparison without memcmp.
constexpr qsizetype NameKeyBytes = 16;

void fillNameKey(const QByteArray &name, quint64 (&key)[2])
{
    for (qsizetype half = 0; half < 2; ++half) {
        quint64 word = 0;
        for (qsizetype i = half * 8; i < half * 8 + 8; ++i)
            word = word << 8 | (i < name.size() ? uchar(name[i]) : 0u);
        key[half] = word;
    }
}

// Byte by byte, as unsigned bytes. Keys that differ are in the names' order; equal keys of
// names no longer than the key differ at most by trailing zero bytes, so the shorter is first.
int compareNames(const quint64 (&aKey)[2], const QByteArray &a, const quint64 (&bKey)[2], const QByteArray &b)
{
    if (aKey[0] != bKey[0])
        return aKey[0] < bKey[0] ? -1 : 1;
    if (aKey[1] != bKey[1])
        return aKey[1] < bKey[1] ? -1 : 1;
    if (a.size() > NameKeyBytes || b.size() > NameKeyBytes) {
        const int common = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
        if (common != 0)
            return common;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

bool isListedProcess(const QString &name)
{
    return isListedName(lowerAsciiLetters(name).toUtf8());
}

ProcessTableModel::ProcessTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int ProcessTableModel::initialColumnWidth(int column)
{
    return column >= 0 && column < ColumnCount ? InitialWidths[column] : 0;
}

int ProcessTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(processRows.size());
}

int ProcessTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

namespace {

// More than any tooltip can show; /proc/<pid>/cmdline may be megabytes long.
constexpr qsizetype CommandLineCap = 4096;
constexpr qsizetype ToolTipLineWidth = 100;

QString shownArgument(const QByteArray &argument)
{
    QString text;
    for (const QChar c : QString::fromUtf8(argument)) {
        if (c == u'\n')
            text += QStringLiteral("\\n");
        else if (c == u'\t')
            text += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    if (text.isEmpty() || text.contains(u' '))
        text = u'\'' + text + u'\'';
    return text;
}

} // namespace

QString processToolTip(qint64 pid, const QByteArray &commandLine, bool cut)
{
    QString tip = QStringLiteral("PID %1").arg(pid);
    QByteArray arguments = commandLine;
    if (arguments.endsWith('\0'))
        arguments.chop(1);
    if (arguments.isEmpty() && !cut)
        return tip;
    QString line;
    for (const QByteArray &argument : arguments.split('\0')) {
        QString shown = shownArgument(argument);
        if (!line.isEmpty() && line.size() + 1 + shown.size() > ToolTipLineWidth) {
            tip += u'\n' + line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + shown;
        while (line.size() > ToolTipLineWidth) {
            tip += u'\n' + line.left(ToolTipLineWidth);
            line = line.mid(ToolTipLineWidth);
        }
    }
    tip += u'\n' + line + (cut ? QStringLiteral("…") : QString());
    return tip;
}

QVariant ProcessTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole) {
        // The texts are made here, for the rows in view, not for every row at each refresh.
        const Row &row = processRows[index.row()];
        return index.column() == Name ? QString::fromUtf8(row.name) : figureText(row.figures[index.column() - 1]);
    }
    if (role == Qt::TextAlignmentRole)
        return int(columnAlignment(index.column()));
    if (role == Qt::ToolTipRole) {
        // Read when asked for, as the pointer rests on a row: twenty "bash" rows are told apart.
        const qint64 pid = processRows[index.row()].pid;
        const auto line = readProcessCommandLine(pid, CommandLineCap);
        return line ? processToolTip(pid, line->bytes, line->cut) : QStringLiteral("PID %1 (ended)").arg(pid);
    }
    return {};
}

QVariant ProcessTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return HeaderTexts[section];
    if (role == Qt::TextAlignmentRole)
        return int(columnAlignment(section));
    return {};
}

void ProcessTableModel::setRows(const QList<ProcessRecord> &processes)
{
    spareRows.clear();
    for (const ProcessRecord &process : processes) {
        QByteArray name = shownName(process.name);
        if (isListedName(name)) {
            Row &row = spareRows.emplace_back(Row{std::move(name), {},
                {kValue(process.workingSet), kValue(process.peakWorkingSet), kValue(process.pageFileUsage)},
                process.pid});
            fillNameKey(row.name, row.nameKey);
        }
    }
    std::sort(spareRows.begin(), spareRows.end(), [this](const Row &a, const Row &b) { return before(a, b); });
    // A refresh mostly finds the same processes in the same places: then only the figures
    // change, and the view keeps its selection and scroll position by itself.
    const bool sameProcesses = spareRows.size() == processRows.size()
        && std::equal(spareRows.cbegin(), spareRows.cend(), processRows.cbegin(),
            [](const Row &a, const Row &b) { return a.pid == b.pid && a.name == b.name; });
    if (!sameProcesses) {
        beginResetModel();
        processRows.swap(spareRows);
        endResetModel();
        spareRows.clear();
        return;
    }
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < processRows.size(); ++i) {
        if (spareRows.at(i) != processRows.at(i)) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    processRows.swap(spareRows);
    spareRows.clear();
    if (first >= 0)
        emit dataChanged(index(int(first), UsedRam), index(int(last), PagefileUsed), {Qt::DisplayRole});
}

bool ProcessTableModel::sort(int column, bool descending)
{
    if (column < 0 || column >= ColumnCount)
        return false;
    sortedColumn = column;
    sortedDescending = descending;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    rowOrder.resize(processRows.size());
    std::iota(rowOrder.begin(), rowOrder.end(), 0);
    std::sort(rowOrder.begin(), rowOrder.end(),
        [this](int a, int b) { return before(processRows.at(a), processRows.at(b)); });
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        QList<int> newRowOf(rowOrder.size());
        for (int newRow = 0; newRow < rowOrder.size(); ++newRow)
            newRowOf[rowOrder[newRow]] = newRow;
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(this->index(newRowOf[index.row()], index.column()));
        changePersistentIndexList(from, to);
    }
    spareRows.clear();
    for (const int oldRow : std::as_const(rowOrder))
        spareRows.append(std::move(processRows[oldRow]));
    processRows.swap(spareRows);
    spareRows.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

void ProcessTableModel::sort(int column, Qt::SortOrder order)
{
    sort(column, order == Qt::DescendingOrder);
}

int ProcessTableModel::rowOfProcess(qint64 pid, const QString &name) const
{
    auto found
        = std::find_if(processRows.cbegin(), processRows.cend(), [pid](const Row &row) { return row.pid == pid; });
    if (found == processRows.cend()) {
        const QByteArray shown = name.toUtf8();
        found = std::find_if(
            processRows.cbegin(), processRows.cend(), [&shown](const Row &row) { return row.name == shown; });
    }
    return found == processRows.cend() ? -1 : int(found - processRows.cbegin());
}

qint64 ProcessTableModel::pidAt(int row) const
{
    return row >= 0 && row < processRows.size() ? processRows.at(row).pid : 0;
}

QList<QStringList> ProcessTableModel::exportRows() const
{
    QList<QStringList> rows{HeaderTexts};
    for (const Row &row : processRows)
        rows.append(rowTexts(row));
    return rows;
}

QStringList ProcessTableModel::rowTexts(const Row &row) const
{
    return {QString::fromUtf8(row.name), figureText(row.figures[0]), figureText(row.figures[1]),
        figureText(row.figures[2])};
}

bool ProcessTableModel::before(const Row &a, const Row &b) const
{
    const Row &x = sortedDescending ? b : a;
    const Row &y = sortedDescending ? a : b;
    if (sortedColumn != Name && x.figures[sortedColumn - 1] != y.figures[sortedColumn - 1])
        return x.figures[sortedColumn - 1] < y.figures[sortedColumn - 1];
    if (const int byName = compareNames(x.nameKey, x.name, y.nameKey, y.name))
        return byName < 0;
    if (!std::equal(std::begin(x.figures), std::end(x.figures), std::begin(y.figures)))
        return std::lexicographical_compare(
            std::begin(x.figures), std::end(x.figures), std::begin(y.figures), std::end(y.figures));
    return x.pid < y.pid;
}

} // namespace quellix
