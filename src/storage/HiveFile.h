#pragma once

#include "storage/RegistryHive.h"

#include <QString>

#include <functional>

namespace quellix {

// A hive file on disk. Nothing is cached: each call reads the file anew. Failures throw
// RegistryError.
class HiveFile {
public:
    // The hive as the file holds it now; a missing file is an empty hive.
    static RegistryHive load(const QString &path);

    // Under the hive's advisory lock: reads the file anew, lets change modify the hive and, when
    // change returns true and the hive's text differs from the file's, replaces the file
    // atomically. A file that could not be read cleanly is first copied to
    // "<path>.unreadable-<date-time>" beside it.
    static void update(const QString &path, const std::function<bool(RegistryHive &)> &change);
};

} // namespace quellix
