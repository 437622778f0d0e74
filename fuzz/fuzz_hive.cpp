// The hive parser on any bytes, and the round trip through its writer: the canonical text
// reads back clean, holds the same keys, values and comments, and is written again byte for
// byte. No name finds a comment.
#include "FuzzCheck.h"

#include "storage/RegistryHive.h"

using namespace quellix;

namespace {

bool sameValue(const RegistryHive::Value &a, const RegistryHive::Value &b)
{
    return a.name == b.name && a.type == b.type && a.dword == b.dword && a.text == b.text;
}

bool sameHive(const RegistryHive &a, const RegistryHive &b)
{
    if (a.keys().size() != b.keys().size() || a.leadingComments() != b.leadingComments())
        return false;
    for (qsizetype k = 0; k < a.keys().size(); ++k) {
        const RegistryHive::Key &x = a.keys()[k];
        const RegistryHive::Key &y = b.keys()[k];
        if (x.path != y.path || x.values.size() != y.values.size())
            return false;
        for (qsizetype v = 0; v < x.values.size(); ++v) {
            if (!sameValue(x.values[v], y.values[v]))
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const RegistryHive hive = RegistryHive::parse(fuzzText(data, size).toByteArray());
    for (const RegistryHive::Key &key : hive.keys()) {
        FUZZ_CHECK(hive.findKey(key.path) == &key);
        FUZZ_CHECK(hive.keyExists(key.path));
        for (const RegistryHive::Value &value : key.values) {
            if (value.type != RegistryHive::ValueType::Comment)
                FUZZ_CHECK(key.findValue(value.name) == &value);
        }
    }

    const QByteArray text = hive.serialize();
    const RegistryHive back = RegistryHive::parse(text);
    FUZZ_CHECK(back.isClean());
    FUZZ_CHECK(sameHive(back, hive));
    FUZZ_CHECK(back.serialize() == text);
    return 0;
}
