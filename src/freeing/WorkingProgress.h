#pragma once

#include <QtGlobal>

namespace quellix {

// The run's progress figure: round(position ÷ maximum × 100), ties to even; 100 for an empty run.
qint64 workingPercent(qint64 position, qint64 maximum);

} // namespace quellix
