#pragma once

#include <QObject>

#include <memory>

class QTimer;

namespace quellix {

class Preferences;
class ProcessTableModel;

// The table of every process's memory and the timer that reads it again at the stored
// period while the stored switch is on and someone can see it.
class ProcessTable : public QObject {
    Q_OBJECT

public:
    explicit ProcessTable(Preferences &settings);
    ~ProcessTable() override;

    ProcessTableModel &model() { return *tableModel; }

    // The stored switch and period, as read at the start.
    void followSettings();
    void refresh();
    bool sort(int column, bool descending);
    // The timer follows the switch (at the end of every run, too).
    void followProcessSwitch();
    void onProcessRefreshTick();
    // Whether the table is on screen; a tick that found it out of sight reads it when it
    // comes into view.
    void setInSight(bool inSight);

    // A run stops the refresh; at its end the switch decides again.
    void pauseRefresh();

private:
    Preferences &preferences;
    std::unique_ptr<ProcessTableModel> tableModel;
    QTimer *refreshTimer;
    bool inSight = false;
    bool refreshWaiting = false;
};

} // namespace quellix
