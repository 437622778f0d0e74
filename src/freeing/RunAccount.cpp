// The account of a run: which of the two ways the kernel freed memory, and how much of each,
// and how free and available memory changed, as `free` would show them.
#include "freeing/RunAccount.h"

#include "system/Console.h"
#include "system/KernelText.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace quellix {
namespace {

using Figure = std::optional<quint64>;
using Change = std::optional<qint64>;

// 4 PiB, as much physical memory as a 64-bit machine can address: the bound of every figure
// where the readings do not tell the machine's memory.
constexpr quint64 mostAddressable = quint64(1) << 52;

// All the memory the machine has, memory and swap: no figure of a run can be larger.
quint64 mostMemory(const KernelReading &before, const KernelReading &after)
{
    quint64 most = 0;
    for (const KernelReading *reading : {&before, &after}) {
        if (!reading->meminfo || !reading->meminfo->memTotal)
            return mostAddressable;
        most = std::max(most, saturatingAdd(*reading->meminfo->memTotal, reading->meminfo->swapTotal.value_or(0)));
    }
    return std::min(most, mostAddressable);
}

Figure within(const Figure &figure, quint64 most)
{
    return figure && *figure <= most ? figure : std::nullopt;
}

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

// How a level moved, up or down; none beyond what the machine could hold.
Change change(const Figure &before, const Figure &after, quint64 most)
{
    if (!before || !after)
        return std::nullopt;
    const quint64 up = saturatingSub(*after, *before), down = saturatingSub(*before, *after);
    if (std::max(up, down) > most)
        return std::nullopt;
    return up > 0 ? qint64(up) : -qint64(down);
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

Figure memFree(const std::optional<MeminfoLevels> &levels)
{
    return levels ? levels->memFree : std::nullopt;
}

// The machine's file cache: the vmstat counters where both readings have them (pgsteal_file,
// or on kernels before 5.8 every page reclaimed less those written to swap), the meminfo
// level otherwise.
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

// A unit of the display and the one a thousand or 1024 of them make.
struct Units {
    long double small, large;
    QString smallSuffix, largeSuffix;
};

Units unitsOf(DisplayUnits units)
{
    const long double unit = static_cast<long double>(unitBytes(units));
    return units == DisplayUnits::IEC ? Units{unit, unit * 1024, unitSuffix(units), QStringLiteral(" GiB")}
                                      : Units{unit, unit * 1000, unitSuffix(units), QStringLiteral(" GB")};
}

// "812 MiB", or from a GiB up "4.4 GiB", as `free -h` shows amounts.
QString amountText(quint64 bytes, DisplayUnits units)
{
    const Units u = unitsOf(units);
    const qint64 whole = roundHalfEven(static_cast<long double>(bytes) / u.small);
    if (whole < qint64(u.large / u.small))
        return QString::number(whole) + u.smallSuffix;
    const qint64 tenths = roundHalfEven(static_cast<long double>(bytes) / u.large * 10);
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10) + u.largeSuffix;
}

QString changeText(qint64 bytes, DisplayUnits units)
{
    const QString sign = bytes < 0 ? QStringLiteral("-") : QStringLiteral("+");
    return sign + amountText(quint64(bytes < 0 ? -bytes : bytes), units);
}

QString memoryHead(const RunAccount &account, DisplayUnits units)
{
    const auto &free = account.freeGrowthBytes;
    const auto &available = account.availableGrowthBytes;
    if (free && available)
        return QStringLiteral("Free memory %1 (available %2)")
            .arg(changeText(*free, units), changeText(*available, units));
    if (free)
        return QStringLiteral("Free memory ") + changeText(*free, units);
    if (available)
        return QStringLiteral("Available memory ") + changeText(*available, units);
    return account.boundsChanged ? QStringLiteral("Free memory unknown (a memory limit changed during the run)")
                                 : QStringLiteral("Free memory unknown");
}

// Swap that grew by no more than the run held, when the run held more than was free: its own
// pressure can have moved it. Anything else cannot be told apart from other programs' work.
QString swapText(const RunAccount &account, quint64 heldBytes, DisplayUnits units)
{
    const qint64 grown = *account.swapGrowthBytes;
    if (grown <= 0)
        return QStringLiteral("nothing moved to swap");
    const QString amount = amountText(quint64(grown), units);
    const bool runsOwn = quint64(grown) <= heldBytes && account.freeBeforeBytes && heldBytes > *account.freeBeforeBytes;
    return runsOwn ? amount + QStringLiteral(" of programs' memory moved to swap")
                   : QStringLiteral("the system moved ") + amount + QStringLiteral(" of programs' memory to swap");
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
    const quint64 most = mostMemory(before, after);
    // Inside a limited group the machine's figures count every other group's pages too: only
    // the group's own figures are right, and without them nothing is said.
    if (before.inLimitedGroup || after.inLimitedGroup) {
        if (before.group && after.group && before.group->version == after.group->version) {
            account.cacheDroppedBytes = within(fall(before.group->file, after.group->file), most);
            account.swapGrowthBytes = change(before.group->swap, after.group->swap, most);
        }
        account.freeGrowthBytes = change(before.groupFree, after.groupFree, most);
        account.freeBeforeBytes = before.groupFree;
    } else {
        account.cacheDroppedBytes = within(machineCacheDropped(before, after), most);
        account.swapGrowthBytes = change(swapUsed(before.meminfo), swapUsed(after.meminfo), most);
        account.freeGrowthBytes = change(memFree(before.meminfo), memFree(after.meminfo), most);
        account.freeBeforeBytes = memFree(before.meminfo);
    }
    if (before.meminfo && after.meminfo)
        account.availableGrowthBytes = change(before.shown.availPhys, after.shown.availPhys, most);
    account.boundsChanged = before.memoryBounds != after.memoryBounds;
    if (account.boundsChanged) {
        account.freeGrowthBytes.reset();
        account.availableGrowthBytes.reset();
    }
    account.milliseconds = std::max<qint64>(0, (after.clockNanoseconds - before.clockNanoseconds) / 1000000);
    return account;
}

qint64 clearedAmount(
    const MemorySnapshot &before, const MemorySnapshot &after, const RunAccount &account, DisplayUnits units)
{
    if (account.boundsChanged || before.totalRam != after.totalRam) {
        const QString totals = before.totalRam == after.totalRam
            ? QString()
            : QStringLiteral(" (from %1%3 to %2%3)").arg(before.totalRam).arg(after.totalRam).arg(unitSuffix(units));
        sayOnStandardError(QStringLiteral("RAM Cleared is logged as 0%1: the total memory or a memory limit changed "
                                          "during the run%2, so its change of free memory is not the run's doing")
                               .arg(unitSuffix(units), totals));
        return 0;
    }
    return std::clamp<qint64>(after.freeRam - before.freeRam, 0, std::numeric_limits<qint32>::max());
}

QString runResultLine(const RunAccount &account, quint64 heldBytes, DisplayUnits units)
{
    QStringList parts;
    if (const auto cache = account.cacheDroppedBytes)
        parts.append(*cache == 0 ? QStringLiteral("no file cache dropped")
                                 : amountText(*cache, units) + QStringLiteral(" of file cache dropped"));
    if (account.swapGrowthBytes)
        parts.append(swapText(account, heldBytes, units));
    QString line = memoryHead(account, units);
    if (!parts.isEmpty())
        line += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return line + QStringLiteral(" (%1 s)").arg(QString::number(double(account.milliseconds) / 1000.0, 'f', 1));
}

} // namespace quellix
