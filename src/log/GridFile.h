#pragma once

#include "log/GridData.h"

#include <QByteArray>
#include <QByteArrayView>

namespace quellix {

// Width given to a column that the grid gains from a file's size line.
inline constexpr int DefaultColumnWidth = 64;

// The grid file: size line, one "cw" line per column, one line per non-empty cell,
// every line ending in CR LF, text in UTF-8. A text with an LF has every CR written as a
// tab and every LF as a backspace (byte 8), so each cell stays on its line; a text with CRs
// alone is written up to its first CR, all that the reader would keep of it.
QByteArray writeGridFile(const GridData &grid);

// Applies a grid file over `grid`: sizes and widths from the file, cells the file
// names are replaced, all others keep their content. Lines that make no sense are
// skipped. The row and column counts never exceed the number of lines of the file,
// so a damaged size line cannot make the grid huge. A cell keeps its text up to its first
// CR. So the writer's file reads back as the grid it was written from, up to the CR rule
// and as long as the grid has no more rows than the file has lines (empty rows take none).
void readGridFile(QByteArrayView text, GridData &grid);

// True when the text begins with a size line ("<columns>,<rows>").
bool isGridFile(QByteArrayView text);

} // namespace quellix
