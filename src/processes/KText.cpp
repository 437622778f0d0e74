#include "processes/KText.h"

namespace quellix {

quint64 kValue(quint64 bytes)
{
    if (bytes < 1024)
        return bytes;
    const quint64 whole = bytes / 1024;
    const quint64 rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && whole % 2 == 1))
        return whole + 1;
    return whole;
}

QString kText(quint64 bytes)
{
    return QString::number(kValue(bytes));
}

} // namespace quellix
