#pragma once

#include "settings/Settings.h"

#include <QObject>

#include <memory>

class QCheckBox;
class QGroupBox;
class QMenu;
class QSpinBox;
class QTableView;
class QTimer;
class QWidget;

namespace quellix {

class ProcessTableModel;

// The Processes tab: the table of every process's memory, its refresh timer and switch, its
// menu of sort orders, export and refresh.
class ProcessTable : public QObject {
    Q_OBJECT

public:
    explicit ProcessTable(QWidget *host);
    ~ProcessTable() override;

    QGroupBox *processPanel() const { return pnl_Process; }
    QCheckBox *switchBox() const { return cbx_Process; }
    QSpinBox *periodEdit() const { return spn_Process; }
    ProcessTableModel &model() { return *m_model; }

    // "Processes" and "Processes Update", brought into the edit's range first.
    void applySettings(const SettingsRecord &record);

    void RefreshProcessTable();
    bool SortProcessTable(int column, bool descending);
    void ApplyProcessSwitch();
    void onProcessPeriodChanged();
    void onProcessSwitchToggled();
    void onProcessRefreshTick();
    void onExportCsvTriggered();
    void onRefreshProcessesTriggered();

    // A run stops the refresh; at its end the switch decides again.
    void pauseRefresh();

private:
    void buildMenu();
    bool eventFilter(QObject *watched, QEvent *event) override;

    std::unique_ptr<ProcessTableModel> m_model;
    QGroupBox *pnl_Process;
    QTableView *grd_Process;
    QMenu *pop_Sort;
    QCheckBox *cbx_Process;
    QSpinBox *spn_Process;
    QTimer *tmr_Process;
    // A tick found the table out of sight; it is read when it comes into view.
    bool refreshWaiting = false;
};

} // namespace quellix
