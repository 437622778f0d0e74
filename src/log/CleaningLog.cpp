// The cleaning log: entries of the runs, its file and clearing.
#include "log/CleaningLog.h"

#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "system/LocalTime.h"

#include <QDateTime>

#include <utility>

namespace quellix {

CleaningLog::CleaningLog()
    : table(std::make_unique<LogTableModel>())
{
}

// Defined here because the header only declares LogTableModel, and unique_ptr needs the whole type
// to delete it.
CleaningLog::~CleaningLog() = default;

void CleaningLog::loadFile()
{
    loadLogFile(logPath, *table);
}

bool CleaningLog::save(QString &error)
{
    if (logPath.isEmpty())
        return true; // never created: nothing was loaded, nothing to keep
    const bool saved = saveLogFile(logPath, *table, &error);
    // A success, also one from saveAtEnd, ends the series of failures, so the next failed run is
    // told again.
    if (saved)
        failureTold = false;
    return saved;
}

bool CleaningLog::saveFile()
{
    QString error;
    if (save(error))
        return true;
    // The exchange sets the flag and gives its old value: of three failures in a row only the
    // first emits.
    if (!std::exchange(failureTold, true))
        emit saveFailed(error);
    return false;
}

bool CleaningLog::hasUnsavedChanges() const
{
    // A clearing counts on its own, since it can leave no unsaved entry while the file still holds
    // the old ones.
    return table->unsavedEntryCount() > 0 || table->clearedSinceSave();
}

void CleaningLog::beginEntry(const QString &freeText, const QString &usedText)
{
    table->beginEntry(shortDateLongTime(QDateTime::currentDateTime()), freeText, usedText);
}

void CleaningLog::setEntryTarget(const QString &amountText)
{
    table->setEntryTarget(amountText);
}

void CleaningLog::completeEntry(const QString &amountText)
{
    table->completeEntry(amountText);
}

void CleaningLog::followFile()
{
    if (!logPath.isEmpty())
        followLogFile(logPath, *table);
}

void CleaningLog::clear()
{
    table->clear();
}

} // namespace quellix
