#pragma once

#include <QList>
#include <QStringList>

namespace quellix {

// The text of a string grid as its file holds it. Row 0 is the header row and is
// written and read like any other. Rows may be shorter than columnCount: a missing
// cell is an empty one.
struct GridData {
    int columnCount = 0;
    QList<QStringList> rows; // rows[r][c]
    QList<int> widths;       // pixels, one per column

    friend bool operator==(const GridData &, const GridData &) = default;
};

} // namespace quellix
