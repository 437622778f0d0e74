#include "processes/ProcessTableModel.h"

#include "log/GridAlignment.h"
#include "processes/KText.h"

#include <algorithm>
#include <numeric>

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

// "tolvane" is the program's own name here, "tolvane.exe" its name elsewhere.
bool isListedLowered(const QString &lowered)
{
    return lowered != u"system idle process" && lowered != u"tolvane.exe" && lowered != u"tolvane";
}

} // namespace

bool IsListedProcess(const QString &name)
{
    return isListedLowered(lowerAsciiLetters(name));
}

ProcessTableModel::ProcessTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int ProcessTableModel::initialColumnWidth(int column)
{
    return column >= 0 && column < ColumnCount ? InitialWidths[column] : 0;
}

int ProcessTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProcessTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProcessTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole) {
        const Row &row = m_rows[index.row()];
        return index.column() == Name ? row.name : figureText(row.figures[index.column() - 1]);
    }
    if (role == Qt::TextAlignmentRole)
        return int(grd_ProcessGetAlignment(index.column()));
    return {};
}

QVariant ProcessTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return HeaderTexts[section];
    if (role == Qt::TextAlignmentRole)
        return int(grd_ProcessGetAlignment(section));
    return {};
}

void ProcessTableModel::setRows(const QList<ProcessRow> &processes)
{
    QList<Row> rows;
    rows.reserve(processes.size());
    for (const ProcessRow &process : processes) {
        QString name = lowerAsciiLetters(process.name);
        if (!isListedLowered(name))
            continue;
        QByteArray nameBytes = name.toUtf8();
        rows.append(Row{std::move(name), std::move(nameBytes),
                        {kValue(process.workingSet), kValue(process.peakWorkingSet),
                         kValue(process.pageFileUsage)}});
    }
    rows = inOrder(rows, sortedOrder(rows));
    // A refresh mostly finds the same processes in the same places: then only the figures
    // change, and the view keeps its selection and scroll position by itself.
    const bool sameProcesses = rows.size() == m_rows.size()
                               && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                                             [](const Row &a, const Row &b) { return a.name == b.name; });
    if (!sameProcesses) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    emit dataChanged(index(0, UsedRam), index(int(m_rows.size()) - 1, PagefileUsed), {Qt::DisplayRole});
}

bool ProcessTableModel::sort(int column, bool descending)
{
    if (column < 0 || column >= ColumnCount)
        return false;
    m_sortColumn = column;
    m_descending = descending;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QList<int> order = sortedOrder(m_rows);
    QList<int> newRowOf(order.size());
    for (int newRow = 0; newRow < order.size(); ++newRow)
        newRowOf[order[newRow]] = newRow;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex &index : from)
        to.append(this->index(newRowOf[index.row()], index.column()));
    changePersistentIndexList(from, to);
    m_rows = inOrder(m_rows, order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    return true;
}

void ProcessTableModel::sort(int column, Qt::SortOrder order)
{
    sort(column, order == Qt::DescendingOrder);
}

QList<QStringList> ProcessTableModel::exportRows() const
{
    QList<QStringList> rows{HeaderTexts};
    for (const Row &row : m_rows)
        rows.append(rowTexts(row));
    return rows;
}

QStringList ProcessTableModel::rowTexts(const Row &row) const
{
    return {row.name, figureText(row.figures[0]), figureText(row.figures[1]), figureText(row.figures[2])};
}

QList<int> ProcessTableModel::sortedOrder(const QList<Row> &rows) const
{
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    const int column = m_sortColumn;
    const auto less = [&rows, column](int a, int b) {
        const Row &x = rows[a];
        const Row &y = rows[b];
        if (column == Name)
            return x.nameBytes < y.nameBytes;
        return x.figures[column - 1] < y.figures[column - 1];
    };
    if (m_descending)
        std::stable_sort(order.begin(), order.end(), [&less](int a, int b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}

QList<ProcessTableModel::Row> ProcessTableModel::inOrder(const QList<Row> &rows, const QList<int> &order)
{
    QList<Row> sorted;
    sorted.reserve(order.size());
    for (int oldRow : order)
        sorted.append(rows[oldRow]);
    return sorted;
}

} // namespace quellix
