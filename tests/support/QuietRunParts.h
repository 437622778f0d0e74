#pragma once

#include "log/RunLog.h"
#include "monitor/MemoryReadings.h"

// What a free run needs of the figures and the log, fixed and silent, for tests that drive a
// run without the program around it: 256 MiB of memory, 200 MiB of it free.
struct FixedFigures : quellix::MemoryReadings {
    quellix::MemorySnapshot snapshot{256, 56, 200};
    const quellix::MemorySnapshot &memorySnapshot() const override { return snapshot; }
    quellix::DisplayUnits displayUnits() const override { return quellix::DisplayUnits::IEC; }
    void sampleMemory() override { }
    bool hasSample() const override { return true; }
    QString freeText() const override { return QStringLiteral("200 MiB"); }
    QString usedText() const override { return QStringLiteral("56 MiB"); }
};

struct UnwrittenLog : quellix::RunLog {
    void beginEntry(const QString &, const QString &) override { }
    void setEntryTarget(const QString &) override { }
    void completeEntry(const QString &) override { }
    bool saveFile() override { return true; }
};
