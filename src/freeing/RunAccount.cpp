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

// What `free` shows as buff/cache; Buffers and SReclaimable count as 0 where a kernel lacks
// them, as procps counts them.
Figure buffCache(const std::optional<MeminfoLevels> &levels)
{
    if (!levels || !levels->cached)
        return std::nullopt;
    return saturatingAdd(saturatingAdd(*levels->cached, levels->buffers.value_or(0)), levels->sReclaimable.value_or(0));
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

bool roundsToNothing(const QString &amount, DisplayUnits units)
{
    return amount == QStringLiteral("0") + unitSuffix(units);
}

QString magnitudeText(qint64 bytes, DisplayUnits units)
{
    return amountText(bytes < 0 ? 0 - quint64(bytes) : quint64(bytes), units);
}

// "+4.4 GiB", "-12 MiB"; a change that rounds to nothing is "+0 MiB", never "-0 MiB".
QString changeText(qint64 bytes, DisplayUnits units)
{
    const QString amount = magnitudeText(bytes, units);
    const bool fell = bytes < 0 && !roundsToNothing(amount, units);
    return (fell ? QStringLiteral("-") : QStringLiteral("+")) + amount;
}

QString cacheText(qint64 grown, DisplayUnits units)
{
    const QString amount = magnitudeText(grown, units);
    if (roundsToNothing(amount, units))
        return QStringLiteral("no file cache dropped");
    return grown > 0 ? QStringLiteral("file cache grew ") + amount : amount + QStringLiteral(" of file cache dropped");
}

// Swap that grew by no more than the run held, when the run held more than was free: its own
// pressure can have moved it. Anything else cannot be told apart from other programs' work.
QString swapText(const RunAccount &account, quint64 heldBytes, DisplayUnits units)
{
    const qint64 grown = *account.swapGrowthBytes;
    const QString amount = magnitudeText(grown, units);
    if (grown <= 0 || roundsToNothing(amount, units))
        return QStringLiteral("nothing moved to swap");
    const bool runsOwn = quint64(grown) <= heldBytes && account.freeBeforeBytes && heldBytes > *account.freeBeforeBytes;
    return runsOwn ? amount + QStringLiteral(" of programs' memory moved to swap")
                   : QStringLiteral("the system moved ") + amount + QStringLiteral(" of programs' memory to swap");
}

} // namespace

QString runResultHead(const RunAccount &account, DisplayUnits units)
{
    const auto &free = account.freeGrowthBytes;
    const auto &available = account.availableGrowthBytes;
    if (available && free)
        return QStringLiteral("Available memory %1 (free %2)")
            .arg(changeText(*available, units), changeText(*free, units));
    if (available)
        return QStringLiteral("Available memory ") + changeText(*available, units);
    if (account.boundsChanged)
        return QStringLiteral("Available memory unknown (a memory limit changed during the run)");
    if (free)
        return QStringLiteral("Available memory unknown; free ") + changeText(*free, units);
    return QStringLiteral("Available memory unknown");
}

RunAccount accountOfRun(const KernelReading &before, const KernelReading &after)
{
    RunAccount account;
    const quint64 most = mostMemory(before, after);
    // Inside a limited group the machine's figures count every other group's pages too: only
    // the group's own figures are right, and without them nothing is said.
    if (before.inLimitedGroup || after.inLimitedGroup) {
        if (before.group && after.group && before.group->version == after.group->version) {
            account.cacheGrowthBytes = change(before.group->file, after.group->file, most);
            account.swapGrowthBytes = change(before.group->swap, after.group->swap, most);
        }
        account.freeGrowthBytes = change(before.groupFree, after.groupFree, most);
        account.freeBeforeBytes = before.groupFree;
    } else {
        account.cacheGrowthBytes = change(buffCache(before.meminfo), buffCache(after.meminfo), most);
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
    if (const auto cache = account.cacheGrowthBytes)
        parts.append(cacheText(*cache, units));
    if (account.swapGrowthBytes)
        parts.append(swapText(account, heldBytes, units));
    QString line = runResultHead(account, units);
    if (!parts.isEmpty())
        line += QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    return line + QStringLiteral(" (%1 s)").arg(QString::number(double(account.milliseconds) / 1000.0, 'f', 1));
}

} // namespace quellix
