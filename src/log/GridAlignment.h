#pragma once

#include <Qt>

namespace quellix {

// Shared by the log and the process table: the first column reads left-aligned, every
// figure column right-aligned, header included.
inline Qt::Alignment columnAlignment(int column)
{
    return (column > 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

} // namespace quellix
