#pragma once

#include "log/RunLog.h"

#include <QObject>
#include <QString>

#include <memory>

namespace quellix {

class LogTableModel;

// The cleaning log: the entries of the runs in their table model and the file beside the
// program they are loaded from and saved to.
class CleaningLog : public QObject, public RunLog {
    Q_OBJECT

public:
    CleaningLog();
    ~CleaningLog() override;

    LogTableModel &model() { return *table; }

    // The file the log is loaded from and saved to; nothing is saved before it is set.
    void setFilePath(const QString &path) { logPath = path; }
    const QString &filePath() const { return logPath; }

    void loadFile();
    // After a run; true when the file now holds every entry. The first failure of a series is
    // told (saveFailed), so that automatic runs on a full disk do not pile boxes up.
    bool saveFile() override;
    // When the program ends: the failure's reason goes to error.
    bool saveAtEnd(QString &error) { return save(error); }
    // Entries, or a clearing, that no save has written yet.
    bool hasUnsavedChanges() const;
    void beginEntry(const QString &freeText, const QString &usedText) override;
    void setEntryTarget(const QString &amountText) override;
    void completeEntry(const QString &amountText) override;
    // Shows what the file holds now, when another copy saved to it (see followLogFile).
    void followFile();
    // Empties the log of the entries it shows; entries another copy writes afterwards stay.
    // Whoever clears follows the file first and asks the user.
    void clear();

signals:
    // A save after a run failed, the first since one succeeded: the reason.
    void saveFailed(const QString &reason);

private:
    bool save(QString &error);

    std::unique_ptr<LogTableModel> table;
    QString logPath;
    bool failureTold = false; // since the last save that succeeded
};

} // namespace quellix
