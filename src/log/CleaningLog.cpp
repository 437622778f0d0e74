// The cleaning log: entries of the runs, its file and clearing.
#include "log/CleaningLog.h"

#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "system/LocalTime.h"

#include <QDateTime>

#include <utility>

namespace quellix {

CleaningLog::CleaningLog()
    : m_model(std::make_unique<LogTableModel>())
{
}

CleaningLog::~CleaningLog() = default;

void CleaningLog::LoadLogFile()
{
    loadLogFile(m_filePath, *m_model);
}

bool CleaningLog::save(QString &error)
{
    if (m_filePath.isEmpty())
        return true; // never created: nothing was loaded, nothing to keep
    const bool saved = saveLogFile(m_filePath, *m_model, &error);
    if (saved)
        m_failureTold = false;
    return saved;
}

bool CleaningLog::SaveLogFile()
{
    QString error;
    if (save(error))
        return true;
    if (!std::exchange(m_failureTold, true))
        emit saveFailed(error);
    return false;
}

bool CleaningLog::hasUnsavedChanges() const
{
    return m_model->unsavedEntryCount() > 0 || m_model->clearedSinceSave();
}

void CleaningLog::BeginEntry(const QString &freeText, const QString &usedText)
{
    m_model->beginEntry(shortDateLongTime(QDateTime::currentDateTime()), freeText, usedText);
}

void CleaningLog::SetEntryTarget(const QString &amountText)
{
    m_model->setEntryTarget(amountText);
}

void CleaningLog::CompleteEntry(const QString &amountText)
{
    m_model->completeEntry(amountText);
}

void CleaningLog::followFile()
{
    if (!m_filePath.isEmpty())
        followLogFile(m_filePath, *m_model);
}

void CleaningLog::clear()
{
    m_model->clear();
}

} // namespace quellix
