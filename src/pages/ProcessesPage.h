#pragma once

#include <QWidget>

class QGroupBox;
class QMenu;
class QTableView;

namespace quellix {

class ProcessTable;

// The Processes tab: the table of every process's memory and its menu of sort orders, export
// and refresh.
class ProcessesPage : public QWidget {
    Q_OBJECT

public:
    explicit ProcessesPage(ProcessTable &processes);
    ~ProcessesPage() override;

    void onExportCsvTriggered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void keepSelection();
    void restoreSelection();

    ProcessTable &table;
    QGroupBox *processGroup;
    QTableView *processView;
    QMenu *sortMenu;
    // The selected process and the scroll position, kept across a reset of the table.
    QString selectedName;
    qint64 selectedPid = 0;
    bool hadSelection = false;
    int scroll = 0;
};

} // namespace quellix
