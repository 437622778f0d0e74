#pragma once

#include <QString>

namespace quellix {

// The cleaning-log operations a free run performs on the entry at the top of the log.
class RunLog {
public:
    virtual ~RunLog() = default;
    // Adds the run's entry (or fills the free first row) with the time and the figures' texts.
    virtual void beginEntry(const QString &freeText, const QString &usedText) = 0;
    virtual void setEntryTarget(const QString &amountText) = 0;
    virtual void completeEntry(const QString &amountText) = 0;
    // True when the file now holds every entry.
    virtual bool saveFile() = 0;
};

} // namespace quellix
