/*
 * Checks how the program's settings are created, stored, read and repaired in the user's hive
 * file. Tests change the settings through validateSettings, storeSetting and the registry key, or
 * overwrite the file to play another tool or a damaged hive. Many results are then checked by
 * parsing the file afresh, so they do not rest on the settings functions' own answers. Most tests
 * call validateSettings first, because storeSetting fails while the settings key does not exist.
 * The later tests cover failing folders and locks, and how often the file is opened and rewritten.
 */
#include "settings/Settings.h"
#include "storage/Registry.h"
#include "storage/RegistryHive.h"
#include "support/ProgramFixture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quellix;

namespace {

const QString FullKeyPath = QStringLiteral("HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro");

struct Expected {
    const char *name;
    quint32 value;
};

// The order counts: storedValues returns the file order, and the first test compares both lists
// entry by entry.
const std::vector<Expected> DefaultValues = {
    {"Auto Start", 0},
    {"Update Period", 1},
    {"Attempts", 2},
    {"Automatic RAM Freeing", 0},
    {"Automatic RAM Free Silent", 1},
    {"Automatic Level", 15},
    {"Automatic Trigger Level", 15},
    {"CPU Threshold", 75},
    {"Target RAM", 20},
    {"Monitor View", 1},
    {"Global Font", 16777215},
    {"Unload DLLs", 1},
    {"IEC", 1},
    {"Processes", 1},
    {"Processes Update", 30},
};

// Parses the file on each call, so a test sees what has reached the disk and must call again after
// a change.
RegistryHive userHive()
{
    return RegistryHive::parse(TestEnvironment::readFile(TestEnvironment::instance().userHive()));
}

// The settings key's values as the file holds them, in file order.
std::vector<std::pair<QString, quint32>> storedValues()
{
    std::vector<std::pair<QString, quint32>> values;
    const RegistryHive hive = userHive();
    if (const RegistryHive::Key *key = hive.findKey(FullKeyPath)) {
        // A value of another type is reported as 0xdeadbeef, which matches no default or writer
        // below, so a wrong type fails the comparison. A missing key gives an empty list, just as
        // a key without values does.
        for (const RegistryHive::Value &value : key->values)
            values.emplace_back(value.name, value.type == RegistryHive::ValueType::Dword ? value.dword : 0xdeadbeef);
    }
    return values;
}

// Replaces the whole file. The body must consist of complete lines, each with its own line break.
void writeHive(const QByteArray &keyBody)
{
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(),
        "Windows Registry Editor Version 5.00\n\n[" + FullKeyPath.toUtf8() + "]\n" + keyBody + "\n");
}

// Pairs a call that stores a setting with the 32-bit pattern the file must then hold under that
// name.
struct Writer {
    const char *name;
    std::function<bool()> store;
    quint32 stored;
};

// The numbers all differ from the defaults, so a writer that did nothing would be noticed. Global
// Font has a default but no entry here.
const std::vector<Writer> Writers = {
    {"Target RAM", [] { return storeSetting(Preference::TargetRam, 42); }, 42},
    {"CPU Threshold", [] { return storeSetting(Preference::CpuThreshold, 33); }, 33},
    {"Attempts", [] { return storeSetting(Preference::Attempts, -1); }, 0xffffffffu},
    {"Automatic RAM Freeing", [] { return storeSetting(Preference::AutoFree, true); }, 1},
    {"Automatic RAM Free Silent", [] { return storeSetting(Preference::AutoFreeSilent, false); }, 0},
    {"Automatic Level", [] { return storeSetting(Preference::AutoLevel, 500); }, 500},
    {"Automatic Trigger Level", [] { return storeSetting(Preference::AutoTriggerLevel, 9); }, 9},
    {"Update Period", [] { return storeSetting(Preference::UpdatePeriod, 5); }, 5},
    {"Auto Start", [] { return storeSetting(Preference::AutoStart, true); }, 1},
    {"Unload DLLs", [] { return storeSetting(Preference::UnloadDlls, false); }, 0},
    {"Monitor View", [] { return storeSetting(Preference::MonitorView, 7); }, 7},
    {"IEC", [] { return storeSetting(Preference::Iec, false); }, 0},
    {"Processes", [] { return storeSetting(Preference::Processes, false); }, 0},
    {"Processes Update", [] { return storeSetting(Preference::ProcessesUpdate, 120); }, 120},
};

} // namespace

class Settings : public QuellixTest { };

TEST_F(Settings, FirstValidationCreatesExactlyTheFifteenDefaults)
{
    EXPECT_FALSE(settingsKeyExists());
    // True means that something was missing and has been written; the second call further down
    // finds all values present and returns false.
    EXPECT_TRUE(validateSettings());
    EXPECT_TRUE(settingsKeyExists());

    std::vector<std::pair<QString, quint32>> expected;
    for (const Expected &value : DefaultValues)
        expected.emplace_back(QString::fromLatin1(value.name), value.value);
    EXPECT_EQ(storedValues(), expected);
    const RegistryHive hive = userHive();
    EXPECT_TRUE(hive.isClean());
    EXPECT_EQ(hive.keys().size(), 3); // software, Corvalen, Quellix Pro

    EXPECT_FALSE(validateSettings());
    SettingsRecord record;
    ASSERT_TRUE(readSettings(record));
    EXPECT_FALSE(record.autoStart);
    EXPECT_EQ(record.updatePeriod, 1);
    EXPECT_EQ(record.attempts, 2);
    EXPECT_FALSE(record.autoFree);
    EXPECT_TRUE(record.autoFreeSilent);
    EXPECT_EQ(record.autoLevel, 15);
    EXPECT_EQ(record.autoTriggerLevel, 15);
    EXPECT_EQ(record.cpuThreshold, 75);
    EXPECT_EQ(record.targetRam, 20);
    EXPECT_EQ(record.monitorView, 1);
    EXPECT_TRUE(record.unloadDlls);
    EXPECT_EQ(record.globalFont, 0xFFFFFF);
    EXPECT_TRUE(record.iec);
    EXPECT_TRUE(record.processes);
    EXPECT_EQ(record.processesUpdate, 30);
}

TEST_F(Settings, EachWriterStoresItsOwnValueOnly)
{
    validateSettings();
    for (const Writer &writer : Writers) {
        SCOPED_TRACE(writer.name);
        // Read again in each round because the changes add up: a writer is compared with the state
        // its predecessor left, and a change to any other value shows as a difference.
        const auto before = storedValues();
        ASSERT_TRUE(writer.store());
        auto expected = before;
        for (auto &[name, value] : expected) {
            if (name == QLatin1String(writer.name))
                value = writer.stored;
        }
        EXPECT_EQ(storedValues(), expected);
    }
    SettingsRecord record;
    ASSERT_TRUE(readSettings(record));
    EXPECT_EQ(record.attempts, -1);   // signed numbers go round their 32-bit pattern
    EXPECT_EQ(record.autoLevel, 500); // the store limits nothing
    EXPECT_TRUE(record.autoStart);
    EXPECT_FALSE(record.unloadDlls);
    EXPECT_EQ(record.processesUpdate, 120);
}

TEST_F(Settings, AMissingValueIsRestoredAloneWithItsDefault)
{
    validateSettings();
    // These values differ from their defaults, so writing all defaults again, instead of the
    // missing one, would show. CPU Threshold must come back as 75 and not as the 50 stored before.
    ASSERT_TRUE(storeSetting(Preference::TargetRam, 42));
    ASSERT_TRUE(storeSetting(Preference::CpuThreshold, 50));
    ASSERT_TRUE(storeSetting(Preference::Iec, false));
    settingsKey().deleteValue("CPU Threshold");
    const std::size_t fourteen = storedValues().size();

    EXPECT_TRUE(validateSettings());
    EXPECT_EQ(storedValues().size(), fourteen + 1);
    SettingsRecord record;
    ASSERT_TRUE(readSettings(record));
    EXPECT_EQ(record.cpuThreshold, 75);
    EXPECT_EQ(record.targetRam, 42);
    EXPECT_FALSE(record.iec);
}

TEST_F(Settings, BooleansAreTrueWhenNotZero)
{
    validateSettings();
    const std::pair<quint32, bool> cases[] = {{0, false}, {1, true}, {2, true}, {0xffffffffu, true}};
    for (const auto &[stored, read] : cases) {
        settingsKey().writeDword("Processes", stored);
        // Spelled in lower case on purpose: the read below must find it as Auto Start, so value
        // names are matched without regard to case.
        settingsKey().writeDword("auto start", stored);
        SettingsRecord record;
        ASSERT_TRUE(readSettings(record));
        EXPECT_EQ(record.processes, read) << stored;
        EXPECT_EQ(record.autoStart, read) << stored;
    }
}

TEST_F(Settings, AnAttemptsTextFailsTheReadUntilStoredAgain)
{
    validateSettings();
    ASSERT_TRUE(storeSetting(Preference::UpdatePeriod, 7));
    settingsKey().writeString("Attempts", "3");
    EXPECT_FALSE(validateSettings()); // only existence is checked

    SettingsRecord record;
    // Marks that no setting uses here; a field that still has -99 after the read was not assigned.
    record.attempts = -99;
    record.autoLevel = -99;
    // Reading stops at the first value of the wrong type and leaves the record partly filled, so a
    // caller must not use the record as a whole after false.
    EXPECT_FALSE(readSettings(record));
    EXPECT_EQ(record.updatePeriod, 7); // read before the failing value
    EXPECT_EQ(record.attempts, -99);
    EXPECT_EQ(record.autoLevel, -99); // never reached

    // Storing a number replaces the text, type included, and the read gets through again.
    ASSERT_TRUE(storeSetting(Preference::Attempts, 3));
    ASSERT_TRUE(readSettings(record));
    EXPECT_EQ(record.attempts, 3);
    EXPECT_EQ(record.autoLevel, 15);
}

TEST_F(Settings, DefaultsLeaveExistingValuesAndForeignOnesAlone)
{
    // A key spelled otherwise by another tool, with a value of another type and an old "Theme".
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(),
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\CORVALEN\\quellix pro]\n"
        "\"theme\"=\"Blue\"\n\"target ram\"=dword:00000037\n"
        "\"IEC\"=hex:00\n\n");
    EXPECT_TRUE(settingsKeyExists());
    // True because other defaults were missing. The binary IEC exists and is therefore left as it
    // is, which makes the read below fail.
    EXPECT_TRUE(validateSettings());
    RegistryKey key = settingsKey();
    EXPECT_EQ(key.readString("Theme"), QStringLiteral("Blue"));
    // The file holds hexadecimal 37, which is 3 * 16 + 7 = 55.
    EXPECT_EQ(key.readDword("Target RAM"), 55u);
    EXPECT_THROW(key.readDword("IEC"), RegistryError);
    SettingsRecord record;
    EXPECT_FALSE(readSettings(record));
    EXPECT_EQ(record.targetRam, 55);

    ASSERT_TRUE(storeSetting(Preference::Iec, true));
    ASSERT_TRUE(readSettings(record));
    EXPECT_TRUE(record.iec);
    const QByteArray text = TestEnvironment::readFile(TestEnvironment::instance().userHive());
    // One unbroken stretch from the key's header to IEC shows that the spelling of the names and
    // the order of the values survive, and that IEC is replaced where it stood.
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\Software\\CORVALEN\\quellix pro]\n\"theme\"=\"Blue\"\n"
                              "\"target ram\"=dword:00000037\n\"IEC\"=dword:00000001\n"));
}

TEST_F(Settings, AKeyDeletedWhileRunningFailsEveryWriterAndTheRead)
{
    validateSettings();
    // Leaves the parent key but not the settings key, as if another tool had deleted it after the
    // start.
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software]\n\n");
    for (const Writer &writer : Writers)
        EXPECT_FALSE(writer.store()) << writer.name;
    EXPECT_FALSE(settingsKeyExists()); // no writer brings the key back
    SettingsRecord record;
    EXPECT_FALSE(readSettings(record));

    EXPECT_TRUE(validateSettings()); // the next start does
    EXPECT_EQ(storedValues().size(), DefaultValues.size());
}

TEST_F(Settings, AnUnwritableFolderFailsWithoutACrash)
{
    // Root writes through any mode bits, so the folder is a file instead.
    TestEnvironment::writeFile(TestEnvironment::instance().configHome() + "/quellix-pro", "not a folder");
    EXPECT_FALSE(settingsKeyExists());
    // The two functions that write defaults throw here, while repairDefaultSettings does not; the
    // writers and the read report the failure by returning false.
    EXPECT_THROW(validateSettings(), RegistryError);
    EXPECT_THROW(writeDefaultSettings(), RegistryError);
    EXPECT_TRUE(repairDefaultSettings());
    for (const Writer &writer : Writers)
        EXPECT_FALSE(writer.store()) << writer.name;
    SettingsRecord record;
    EXPECT_FALSE(readSettings(record));
}

TEST_F(Settings, AHiveThatCannotBeLockedKeepsItsValues)
{
    validateSettings();
    const QString lock = TestEnvironment::instance().userHive() + ".lock";
    ASSERT_FALSE(QFile::exists(lock)) << "a released lock leaves no file";
    // A folder in the lock file's place cannot be opened for writing, not even by root. It is made
    // after validateSettings, which needs the lock to write the defaults.
    ASSERT_TRUE(QDir().mkpath(lock));
    const auto before = storedValues();
    for (const Writer &writer : Writers)
        EXPECT_FALSE(writer.store()) << writer.name;
    EXPECT_EQ(storedValues(), before);
    SettingsRecord record;
    // Reading works without the lock, so a blocked lock stops the writers alone.
    EXPECT_TRUE(readSettings(record));
}

TEST_F(Settings, ABrokenHiveIsKeptAsideWhenAWriterReplacesIt)
{
    writeHive("\"Attempts\"=dword:00000005\n<<<<<<< merge leftovers\n");
    // Kept before validateSettings replaces the file, to compare the copy set aside byte for byte.
    const QByteArray broken = TestEnvironment::readFile(TestEnvironment::instance().userHive());
    EXPECT_TRUE(validateSettings());

    const QDir folder = QFileInfo(TestEnvironment::instance().userHive()).absoluteDir();
    const QStringList copies = folder.entryList({"user.reg.unreadable-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(TestEnvironment::readFile(folder.filePath(copies[0])), broken);
    SettingsRecord record;
    ASSERT_TRUE(readSettings(record));
    // The lines that could be read are carried over: 5 comes from the broken file, where the
    // default would be 2.
    EXPECT_EQ(record.attempts, 5);
    EXPECT_EQ(storedValues().size(), DefaultValues.size());
}

TEST_F(Settings, ReadingTheSettingsReadsTheFileOnce)
{
    validateSettings();
    // Differs from the default 2, so the read below must have taken it from the file.
    ASSERT_TRUE(storeSetting(Preference::Attempts, 4));
    struct Case {
        const char *what;
        std::function<bool()> read;
    };
    const Case cases[] = {
        {"ReadSettings",
            [] {
                SettingsRecord record;
                return readSettings(record) && record.attempts == 4 && record.processesUpdate == 30;
            }},
        {"ValidateSettings", [] { return !validateSettings(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The kernel reports every opening of the file, whoever opens it. Alike events in a row
        // are merged into one, so the closings are watched as well to keep the openings apart.
        const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        ASSERT_GE(inotify_add_watch(watcher, QFile::encodeName(TestEnvironment::instance().userHive()).constData(),
                      IN_OPEN | IN_CLOSE),
            0);
        EXPECT_TRUE(c.read());
        int openings = 0;
        alignas(inotify_event) char events[4096];
        // The descriptor does not block, so read returns -1 once the queue is empty and the loop
        // ends.
        for (ssize_t size; (size = ::read(watcher, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                openings += (event->mask & IN_OPEN) ? 1 : 0;
                // Events vary in length: a name of len bytes may follow the fixed part, so both
                // are skipped to reach the next one.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watcher);
        EXPECT_EQ(openings, 1);
    }
}

TEST_F(Settings, StoringWhatTheFileHoldsLeavesTheFileAlone)
{
    validateSettings();
    // Joins the inode with the modification time in nanoseconds, so a rewrite in place is noticed
    // as well as a replacement. Two seconds and 5 ns become 2000000005.
    const auto fileIdentity = [] {
        struct stat status { };
        EXPECT_EQ(::stat(QFile::encodeName(TestEnvironment::instance().userHive()).constData(), &status), 0);
        return std::pair(status.st_ino, status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
    };
    struct Case {
        const char *what;
        std::function<bool()> store;
        bool rewrites;
    };
    // The cases build on each other and must run in this order: the second stores 33 again after
    // the first has written it, and the last changes the boolean that the one before left alone.
    const Case cases[] = {
        {"a new number", [] { return storeSetting(Preference::TargetRam, 33); }, true},
        {"the same number", [] { return storeSetting(Preference::TargetRam, 33); }, false},
        {"the default number", [] { return storeSetting(Preference::CpuThreshold, 75); }, false},
        {"the same boolean", [] { return storeSetting(Preference::Iec, true); }, false},
        {"another boolean", [] { return storeSetting(Preference::Iec, false); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = fileIdentity();
        const QByteArray text = TestEnvironment::readFile(TestEnvironment::instance().userHive());
        // Storing reports success even when the value is already there and nothing is written.
        EXPECT_TRUE(c.store());
        // An atomic replace gives the file a new inode.
        EXPECT_EQ(fileIdentity() != before, c.rewrites);
        EXPECT_EQ(TestEnvironment::readFile(TestEnvironment::instance().userHive()) != text, c.rewrites);
    }
}
