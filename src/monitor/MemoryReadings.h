#pragma once

#include "monitor/DisplayUnits.h"

#include <QString>

namespace quellix {

// What a free run needs of the memory figures: the latest snapshot in the current unit, a
// fresh sample, whether one has been taken yet, and the texts the figures show.
class MemoryReadings {
public:
    virtual ~MemoryReadings() = default;
    virtual const MemorySnapshot &memorySnapshot() const = 0;
    virtual DisplayUnits displayUnits() const = 0;
    virtual void sampleMemory() = 0;
    virtual bool hasSample() const = 0;
    virtual QString freeText() const = 0;
    virtual QString usedText() const = 0;
};

} // namespace quellix
