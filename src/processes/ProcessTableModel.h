#pragma once

#include "system/ProcessSource.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace quellix {

// Lowers A-Z only; every other character stays as it is.
QString lowerAsciiLetters(const QString &text);
// False for the idle process and for this program itself, whatever the letter case.
bool isListedProcess(const QString &name);

// A process row's tooltip: "PID <pid>", then its command line from /proc/<pid>/cmdline (the
// arguments separated by blanks, an argument with a blank or none at all in single quotes,
// control characters as \n, \t or \xNN), folded between arguments into lines of about 100
// characters; "…" ends a line that was cut. The first line holds no markup, so a tooltip shows
// the text as it is.
QString processToolTip(qint64 pid, const QByteArray &commandLine, bool cut);

// The process memory table: one row per listed process, figures shown as "<k> K".
// The sort state (column 0 ascending at first) outlives every rebuild.
class ProcessTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, UsedRam, MaxUsedRam, PagefileUsed, ColumnCount };

    explicit ProcessTableModel(QObject *parent = nullptr);

    static int initialColumnWidth(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rebuilds the table from the source's records: names decoded as UTF-8 and lowered,
    // unlisted processes left out, then sorted with the kept sort state. The same processes
    // in the same order only change figures (one dataChanged over the rows whose figures
    // changed, or nothing); others reset the model.
    void setRows(const QList<ProcessRecord> &processes);
    // Sets the sort state and sorts; false, changing nothing, for a column outside the table.
    bool sort(int column, bool descending);
    // Header sorting of a view goes through the same sort state.
    void sort(int column, Qt::SortOrder order) override;
    int sortColumn() const { return sortedColumn; }
    bool sortDescending() const { return sortedDescending; }

    // The row of the process with this id; where it has gone, the first row showing its
    // name; otherwise -1.
    int rowOfProcess(qint64 pid, const QString &name) const;
    qint64 pidAt(int row) const;

    // Header row and the rows as shown, for the CSV export.
    QList<QStringList> exportRows() const;

private:
    struct Row {
        QByteArray name;    // as shown, in UTF-8: the sort key of the name column
        quint64 nameKey[2]; // its first 16 bytes as two numbers, which decide most comparisons
        quint64 figures[3]; // K values, sort keys of the figure columns
        qint64 pid;         // tells apart processes of one name

        friend bool operator==(const Row &, const Row &) = default;
    };

    QStringList rowTexts(const Row &row) const;
    // The sort state's order. Rows with equal keys go by name, then by their figures, then by
    // process id, so that the same processes always come in the same order, whatever order
    // they came in.
    bool before(const Row &a, const Row &b) const;

    QList<Row> processRows;
    // Scratch lists kept between refreshes and sorts, so that these allocate nothing.
    QList<Row> spareRows;
    QList<int> rowOrder;
    int sortedColumn = Name;
    bool sortedDescending = false;
};

} // namespace quellix
