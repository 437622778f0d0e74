/*
 * Turns a pacing summary into the end of the result line; gaveUp is tested before paced, so a run
 * with both tells only of the early stop.
 */
#include "freeing/PacingReport.h"

namespace quellix {

QString pacingClause(const PacingSummary &pacing, const QString &heldText)
{
    const QString waited = QString::number(double(pacing.waitedMicros) / 1e6, 'f', 1);
    if (pacing.gaveUp)
        return QStringLiteral(
            "; stopped early with %1 held because other programs were waiting for memory (waited %2 s)")
            .arg(heldText, waited);
    if (pacing.paced)
        return QStringLiteral("; paced for other programs: waited %1 s").arg(waited);
    return {};
}

} // namespace quellix
