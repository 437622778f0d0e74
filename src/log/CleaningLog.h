#pragma once

#include "log/RunLog.h"

#include <QObject>
#include <QString>

#include <memory>

class QGroupBox;
class QMenu;
class QTableView;
class QWidget;

namespace quellix {

class LogTableModel;

// The Report tab: the cleaning log's model and grid, its file beside the program, its menu
// with the CSV export and clearing.
class CleaningLog : public QObject, public RunLog {
    Q_OBJECT

public:
    explicit CleaningLog(QWidget *host);
    ~CleaningLog() override;

    QGroupBox *reportPanel() const { return pnl_Report; }
    LogTableModel &model() { return *m_model; }

    // The file the log is loaded from and saved to; nothing is saved before it is set.
    void setFilePath(const QString &path) { m_filePath = path; }
    const QString &filePath() const { return m_filePath; }

    void LoadLogFile();
    bool SaveLogFile() override;
    void BeginEntry(const QString &freeText, const QString &usedText) override;
    void SetEntryTarget(const QString &amountText) override;
    void CompleteEntry(const QString &amountText) override;
    void itm_SaveLog1Click();
    void itm_ClearLog1Click();

private:
    void applyColumnWidths();

    std::unique_ptr<LogTableModel> m_model;
    QString m_filePath;
    QGroupBox *pnl_Report;
    QTableView *grd_Log;
    QMenu *pop_Log;
};

} // namespace quellix
