#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace quellix {

// Processor load from /proc/stat. One set of state serves the whole program; it is used from
// the GUI thread only.

// Collects every processor entry's counters; false (and nothing changed) when /proc/stat cannot
// be read or understood.
bool takeCpuSample();
// Number of processor entries; collects first if no collection has succeeded yet, and is -1
// while none has.
qint32 processorCount();
// Busy fraction (1.0 = fully busy) of entry index between the previous and the last collection;
// the first collection gives the load since boot. Throws std::out_of_range with the text
// "CPU index out of bounds" for an index outside 0..processorCount()-1.
double processorLoad(qint32 index);
// Back to the state at program start.
void resetCpuSampler();

// Counters of one cpuN entry, in clock ticks.
struct CpuTimes {
    quint64 idle = 0;  // idle + iowait
    quint64 total = 0; // sum of all fields
};

// The cpuN entries of /proc/stat text in file order (the aggregate "cpu" line left out);
// nothing when an entry is malformed or there is none.
std::optional<std::vector<CpuTimes>> parseProcStat(QByteArrayView text);

} // namespace quellix
