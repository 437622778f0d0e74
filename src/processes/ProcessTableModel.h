#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace quellix {

// One process as the process source delivers it; the figures are byte counts.
struct ProcessRow {
    QString name;
    quint64 workingSet = 0;
    quint64 peakWorkingSet = 0;
    quint64 pageFileUsage = 0;
};

// Lowers A-Z only; every other character stays as it is.
QString lowerAsciiLetters(const QString &text);
// False for the idle process and for this program itself, whatever the letter case.
bool IsListedProcess(const QString &name);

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

    // Rebuilds the table from the source's records: names lowered, unlisted processes
    // left out, then sorted with the kept sort state. The same processes in the same order
    // only change figures (dataChanged, or nothing when none changed); others reset the model.
    void setRows(const QList<ProcessRow> &processes);
    // Sets the sort state and sorts; false, changing nothing, for a column outside the table.
    bool sort(int column, bool descending);
    // Header sorting of a view goes through the same sort state.
    void sort(int column, Qt::SortOrder order) override;
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_descending; }

    // Header row and the rows as shown, for the CSV export.
    QList<QStringList> exportRows() const;

private:
    struct Row {
        QString name;
        QByteArray nameBytes; // sort key of the name column
        quint64 figures[3];   // K values, sort keys of the figure columns

        friend bool operator==(const Row &, const Row &) = default;
    };

    QStringList rowTexts(const Row &row) const;
    // Row numbers in the order the sort state gives (ties keep their order).
    QList<int> sortedOrder(const QList<Row> &rows) const;
    static QList<Row> inOrder(const QList<Row> &rows, const QList<int> &order);

    QList<Row> m_rows;
    int m_sortColumn = Name;
    bool m_descending = false;
};

} // namespace quellix
