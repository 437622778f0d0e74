#pragma once

#include "freeing/RunPacer.h"

#include <QString>

namespace quellix {

// What the pacing did, as a clause for the end of a run's result line: nothing for a run it
// never slowed; "; paced for other programs: waited 9.4 s"; or, for a run it stopped, what
// it held ("640 MiB") and that it stopped early because other programs were waiting for memory.
QString pacingClause(const PacingSummary &pacing, const QString &heldText);

} // namespace quellix
