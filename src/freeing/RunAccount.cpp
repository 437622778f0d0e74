// The account of a run: which of the two ways the kernel freed memory, and how much of each.
#include "freeing/RunAccount.h"

#include "platform/KernelText.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace quellix {
namespace {

using Figure = std::optional<quint64>;

Figure growth(const Figure &before, const Figure &after)
{
    if (!before || !after)
        return std::nullopt;
    return counterGrowth(*before, *after);
}

// Growth of a counter that some kernels lack: none when neither reading has it.
Figure growthOrNone(const Figure &before, const Figure &after)
{
    return before || after ? growth(before, after) : Figure(0);
}

Figure fall(const Figure &before, const Figure &after)
{
    return before && after ? Figure(saturatingSub(*before, *after)) : std::nullopt;
}

Figure rise(const Figure &before, const Figure &after)
{
    return fall(after, before);
}

// Pages written out, less the pages read back in meanwhile.
Figure net(const Figure &out, const Figure &in)
{
    return out && in ? Figure(saturatingSub(*out, *in)) : std::nullopt;
}

Figure inBytes(const Figure &pages, quint64 pageBytes)
{
    if (!pages)
        return std::nullopt;
    return *pages > std::numeric_limits<quint64>::max() / pageBytes ? std::numeric_limits<quint64>::max()
                                                                     : *pages * pageBytes;
}

Figure swapUsed(const std::optional<MeminfoLevels> &levels)
{
    if (!levels || !levels->swapTotal || !levels->swapFree)
        return std::nullopt;
    return saturatingSub(*levels->swapTotal, *levels->swapFree);
}

// The machine's figures: the vmstat counters where both readings have them (pgsteal_file, or
// on kernels before 5.8 every page reclaimed less those written to swap), the meminfo levels
// otherwise.
Figure machineCacheDropped(const KernelReading &before, const KernelReading &after)
{
    if (before.vmstat && after.vmstat) {
        const VmstatCounters &b = *before.vmstat, &a = *after.vmstat;
        const bool perKind = b.pgstealFile || a.pgstealFile;
        if (perKind || b.pgstealAll || a.pgstealAll) {
            const Figure dropped = perKind ? growth(b.pgstealFile, a.pgstealFile)
                                           : net(growth(b.pgstealAll, a.pgstealAll), growth(b.pswpout, a.pswpout));
            return inBytes(net(dropped, growthOrNone(b.refaultFile, a.refaultFile)), before.pageBytes);
        }
    }
    if (before.meminfo && after.meminfo)
        return fall(before.meminfo->cached, after.meminfo->cached);
    return std::nullopt;
}

Figure machineMovedToSwap(const KernelReading &before, const KernelReading &after)
{
    if (before.vmstat && after.vmstat && (before.vmstat->pswpout || after.vmstat->pswpout)) {
        const VmstatCounters &b = *before.vmstat, &a = *after.vmstat;
        return inBytes(net(growth(b.pswpout, a.pswpout), growthOrNone(b.pswpin, a.pswpin)), before.pageBytes);
    }
    return rise(swapUsed(before.meminfo), swapUsed(after.meminfo));
}

// A limited group's own figures: its file cache level, and its swap counters where the kernel
// keeps them, its swap level otherwise.
RunAccount groupAccount(const CgroupStatLevels &b, const CgroupStatLevels &a, quint64 pageBytes)
{
    RunAccount account;
    if (b.version != a.version)
        return account;
    account.cacheDroppedBytes = fall(b.file, a.file);
    if (b.pswpout || a.pswpout)
        account.movedToSwapBytes = inBytes(net(growth(b.pswpout, a.pswpout), growthOrNone(b.pswpin, a.pswpin)),
                                           pageBytes);
    else
        account.movedToSwapBytes = rise(b.swap, a.swap);
    return account;
}

QString amountText(quint64 bytes, DisplayUnits units)
{
    return QString::number(roundHalfEven(static_cast<long double>(bytes) / unitBytes(units))) + unitSuffix(units);
}

} // namespace

std::optional<quint64> counterGrowth(quint64 before, quint64 after)
{
    if (after >= before)
        return after - before;
    constexpr quint64 range32 = quint64(1) << 32;
    if (before >= range32)
        return std::nullopt;
    const quint64 wrapped = range32 - before + after;
    return wrapped < range32 / 2 ? Figure(wrapped) : std::nullopt;
}

RunAccount accountOfRun(const KernelReading &before, const KernelReading &after)
{
    RunAccount account;
    // Inside a limited group the machine's figures count every other group's pages too: only
    // the group's own figures are right, and without them nothing is said.
    if (before.inLimitedGroup || after.inLimitedGroup) {
        if (before.group && after.group)
            account = groupAccount(*before.group, *after.group, before.pageBytes);
    } else {
        account.cacheDroppedBytes = machineCacheDropped(before, after);
        account.movedToSwapBytes = machineMovedToSwap(before, after);
    }
    account.milliseconds = std::max<qint64>(0, (after.clockNanoseconds - before.clockNanoseconds) / 1000000);
    return account;
}

QString runResultLine(const QString &cleared, const RunAccount &account, DisplayUnits units)
{
    QStringList parts;
    if (const auto cache = account.cacheDroppedBytes)
        parts.append(*cache == 0 ? QStringLiteral("no file cache dropped")
                                 : amountText(*cache, units) + QStringLiteral(" of file cache dropped"));
    if (const auto swap = account.movedToSwapBytes)
        parts.append(*swap == 0 ? QStringLiteral("nothing moved to swap")
                                : amountText(*swap, units) + QStringLiteral(" moved to swap"));
    QString line = QStringLiteral("Freed ") + cleared;
    if (!parts.isEmpty())
        line += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return line + QStringLiteral(" (%1 s)").arg(QString::number(account.milliseconds / 1000.0, 'f', 1));
}

} // namespace quellix
