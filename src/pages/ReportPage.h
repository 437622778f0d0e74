#pragma once

#include <QWidget>

class QGroupBox;
class QMenu;
class QTableView;

namespace quellix {

class CleaningLog;

// The Report tab: the cleaning log's grid and its menu with the CSV export and clearing.
class ReportPage : public QWidget {
    Q_OBJECT

public:
    explicit ReportPage(CleaningLog &cleaningLog);
    ~ReportPage() override;

    void onSaveLogTriggered();
    void onClearLogTriggered();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyColumnWidths();

    CleaningLog &log;
    QGroupBox *logGroup;
    QTableView *logView;
    QMenu *logMenu;
};

} // namespace quellix
