// The cgroup parsers on any texts: /proc/self/cgroup, then the files of one level (parts of
// the input between NUL bytes), and what the level does to a machine's figures.
#include "FuzzCheck.h"

#include "system/CgroupMemory.h"

#include <QDir>

using namespace quellix;

namespace {

std::optional<QByteArray> part(const QList<QByteArrayView> &parts, qsizetype index)
{
    if (index >= parts.size())
        return std::nullopt;
    return parts[index].toByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArrayView> parts = fuzzParts(fuzzText(data, size), 7);
    const CgroupMembership membership = parseProcCgroup(parts[0]);

    // A path from the file never leads out of the hierarchy's mount.
    const QString mount = QDir::tempPath();
    for (const auto &path : {membership.unifiedPath, membership.memoryPath}) {
        if (!path)
            continue;
        for (const QString &directory : cgroupLevelDirectories(mount, *path))
            FUZZ_CHECK(directory == mount || (directory.startsWith(mount + '/') && !directory.contains("/../")));
    }

    const CgroupLevelFiles files{
        part(parts, 1), part(parts, 2), part(parts, 3), part(parts, 4), part(parts, 5), part(parts, 6)};
    const MemoryStatus machine{8ull << 30, 6ull << 30, 2ull << 30, 1ull << 30};
    for (const CgroupVersion version : {CgroupVersion::V1, CgroupVersion::V2}) {
        const CgroupMemoryLevel level = parseCgroupLevel(version, files);
        const MemoryStatus capped = capByCgroups(machine, {level});
        FUZZ_CHECK(capped.totalPhys <= machine.totalPhys && capped.availPhys <= machine.availPhys);
        FUZZ_CHECK(capped.totalPageFile <= machine.totalPageFile);
        FUZZ_CHECK(capped.availPageFile <= machine.availPageFile);
        FUZZ_CHECK(capped.availPageFile <= capped.totalPageFile);
    }
    return 0;
}
