#pragma once

#include <QString>
#include <QtGlobal>

namespace quellix {

// A byte count as shown in the process table: below 1024 the count itself, otherwise
// the count in kilobytes, rounded half to even. The caller appends " K".
quint64 kValue(quint64 bytes);
QString kText(quint64 bytes);

} // namespace quellix
