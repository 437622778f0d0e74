/*
 * Exercises a text-based registry at two levels. The RegistryHive tests work in memory: they parse
 * a text, look up keys and values, and compare the clean flag and the serialized bytes. The
 * Registry tests go through RegistryKey, which works on hive files at the paths TestEnvironment
 * gives, and they often check the raw file text after a write. Many expectations are exact, so a
 * change in key order, blank lines or letter case of the output breaks them. Several tests change
 * the file or use a second key object between two calls on one RegistryKey, and expect the later
 * call to see the new state.
 */
#include "storage/ProgramFiles.h"
#include "storage/Registry.h"
#include "storage/RegistryHive.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <thread>

using namespace quellix;

namespace {

// This text is already in the form serialize writes, so parsing and serializing must return it
// unchanged: one blank line after each key block, numbers as eight lower-case hex digits,
// continuation lines indented by two spaces. "Odd" has two digits instead of eight and must
// survive as plain text.
const QByteArray CanonicalHive = R"reg(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\software]

[HKEY_CURRENT_USER\software\Corvalen]

[HKEY_CURRENT_USER\software\Corvalen\Quellix Pro]
"CPU Threshold"=dword:0000004b
"Global Font"=dword:00ffffff
"Path"="C:\\Program Files\\\"Q\" ümlaut"
@="default"
"Blob"=hex:01,02,ff
"Multi"=hex(7):41,00,00,00,\
  42,00,00,00
"Odd"=dword:12

)reg";

// The root is left out because RegistryKey takes it as a separate RootKey argument. Lookups in a
// RegistryHive need it in front, as "HKEY_CURRENT_USER\" plus this path.
const QString KeyPath = QStringLiteral("software\\Corvalen\\Quellix Pro");

// The result refers into the hive, so the hive must outlive it; do not pass a temporary and keep
// the reference. A missing key or value throws, which fails the test at once instead of
// dereferencing a null pointer.
const RegistryHive::Value &valueOf(const RegistryHive &hive, const QString &key, const QString &name)
{
    const RegistryHive::Key *found = hive.findKey(key);
    if (!found || !found->findValue(name))
        throw std::runtime_error("no value " + name.toStdString());
    return *found->findValue(name);
}

// The last argument asks for the key to be created, so on a hive without the key this call already
// writes the file. Tests that compare the file before and after an action must call it before they
// take the first text.
RegistryKey openUserKey(const QString &path = KeyPath)
{
    return RegistryKey::open(RootKey::CurrentUser, path, true).value();
}

// As a standard string, so that a failed comparison prints readable text.
std::string userHiveText()
{
    return TestEnvironment::readFile(TestEnvironment::instance().userHive()).toStdString();
}

// The copies are looked for in the hive's own folder, by file name. The list is empty when none
// was made.
QStringList unreadableCopies()
{
    return QDir(QFileInfo(TestEnvironment::instance().userHive()).absolutePath())
        .entryList({QStringLiteral("user.reg.unreadable-*")}, QDir::Files);
}

} // namespace

TEST(RegistryHive, CanonicalTextRoundTripsByteForByte)
{
    const RegistryHive hive = RegistryHive::parse(CanonicalHive);
    EXPECT_TRUE(hive.isClean());
    EXPECT_EQ(hive.serialize(), CanonicalHive);
    EXPECT_EQ(hive.keys().size(), 3);

    // Every part of this path is spelled in another case than in the text, so each lookup below
    // also checks that keys are matched without regard to case. "cpu threshold" does the same for
    // value names.
    const QString key = QStringLiteral("hkey_current_user\\SOFTWARE\\corvalen\\quellix PRO");
    EXPECT_EQ(valueOf(hive, key, "cpu threshold").type, RegistryHive::ValueType::Dword);
    // 0000004b is hexadecimal: 4 * 16 + 11 = 75.
    EXPECT_EQ(valueOf(hive, key, "cpu threshold").dword, 75u);
    EXPECT_EQ(valueOf(hive, key, "Global Font").dword, 0xffffffu);
    // Parsing undoes the escapes: each doubled backslash becomes one and each backslash before a
    // quote disappears, so Files\\\"Q\" in the hive is read as Files\"Q".
    EXPECT_EQ(valueOf(hive, key, "Path").text, QStringLiteral("C:\\Program Files\\\"Q\" ümlaut"));
    // The line that starts with @ holds the key's default value, which is found under the empty
    // name.
    EXPECT_EQ(valueOf(hive, key, "").text, QStringLiteral("default"));
    EXPECT_EQ(valueOf(hive, key, "Blob").type, RegistryHive::ValueType::Other);
    EXPECT_EQ(valueOf(hive, key, "Blob").text, QStringLiteral("hex:01,02,ff"));
    // A value of another type keeps everything after the equals sign, including the type prefix,
    // the backslash and the line break. That is what lets it be written back without being
    // understood.
    EXPECT_EQ(valueOf(hive, key, "Multi").text, QStringLiteral("hex(7):41,00,00,00,\\\n  42,00,00,00"));
    // A malformed number is kept as written rather than guessed at.
    EXPECT_EQ(valueOf(hive, key, "Odd").type, RegistryHive::ValueType::Other);
    EXPECT_EQ(valueOf(hive, key, "Odd").text, QStringLiteral("dword:12"));
}

TEST(RegistryHive, WritesEscapedTextAndKeepsSpellings)
{
    RegistryHive hive = RegistryHive::parse("Windows Registry Editor Version 5.00\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\corvalen\\Other]\n"
                                            "\"CPU threshold\"=\"75\"\n\n");
    // The text names only the deepest key, yet its parents count as existing. Names are compared
    // by whole path parts, so "Soft" does not match "Software".
    EXPECT_TRUE(hive.keyExists(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE")));
    EXPECT_FALSE(hive.keyExists(QStringLiteral("HKEY_CURRENT_USER\\Soft")));

    // Missing parents are added too, each before its child and all after the keys already there.
    // Parts that exist in some path keep that spelling: the request says software\Corvalen, the
    // output says Software\corvalen. Only the new last part takes the caller's spelling.
    hive.ensureKey(QStringLiteral("HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro"))
        .setValue({QStringLiteral("Text"), RegistryHive::ValueType::String, 0, QStringLiteral("a\\b\"c")});
    // This finds the existing key and value despite the different case. The type changes from
    // string to number, but the stored name stays "CPU threshold" and no second entry appears.
    hive.ensureKey(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\CORVALEN\\OTHER"))
        .setValue({QStringLiteral("cpu THRESHOLD"), RegistryHive::ValueType::Dword, 0xabcdef01u, {}});

    const QByteArray expected = "Windows Registry Editor Version 5.00\n\n"
                                "[HKEY_CURRENT_USER\\Software\\corvalen\\Other]\n"
                                "\"CPU threshold\"=dword:abcdef01\n\n"
                                "[HKEY_CURRENT_USER\\Software]\n\n"
                                "[HKEY_CURRENT_USER\\Software\\corvalen]\n\n"
                                "[HKEY_CURRENT_USER\\Software\\corvalen\\Quellix Pro]\n"
                                "\"Text\"=\"a\\\\b\\\"c\"\n\n";
    EXPECT_EQ(hive.serialize(), expected);
    const RegistryHive again = RegistryHive::parse(expected);
    EXPECT_TRUE(again.isClean());
    EXPECT_EQ(
        valueOf(again, "HKEY_CURRENT_USER\\software\\corvalen\\quellix pro", "text").text, QStringLiteral("a\\b\"c"));
}

TEST(RegistryHive, ToleratesHarmlessVariations)
{
    // Empty file, Windows line ends, a byte order mark, a key given twice.
    EXPECT_TRUE(RegistryHive::parse({}).isClean());
    // An empty text is a clean hive without keys, although it lacks the first line. A text that
    // has content but no first line is not clean, as a later test checks.
    EXPECT_TRUE(RegistryHive::parse({}).keys().isEmpty());
    // The keys "a" and "A" are one key. The second block's values are added to the first, which
    // keeps its spelling and place, and the repetition does not make the hive unclean. A repeated
    // value does.
    const RegistryHive hive
        = RegistryHive::parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\a]\r\n"
                              "\"x\"=dword:00000001\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"y\"=\"two\"\r\n\r\n");
    EXPECT_TRUE(hive.isClean());
    EXPECT_EQ(hive.serialize(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\a]\n"
        "\"x\"=dword:00000001\n\"y\"=\"two\"\n\n");
}

TEST(RegistryHive, ReadsValueLinesWithBlanksAroundThem)
{
    using Type = RegistryHive::ValueType;
    // The last three fields are the expected result. A number leaves the text empty, and the other
    // types leave the number at 0.
    struct Case {
        const char *what;
        QByteArray line;
        QString name;
        Type type;
        quint32 dword;
        QString text;
    };
    // Blanks outside the quotes are dropped and those inside are kept, so "a b " still ends in a
    // space. In the last case the blanks after each backslash go as well; were they to count, the
    // value would end at its first line.
    const Case cases[] = {
        {"leading spaces", "   \"x\"=dword:00000007\n", "x", Type::Dword, 7, {}},
        {"leading tab", "\t\"x\"=dword:00000007\n", "x", Type::Dword, 7, {}},
        {"trailing spaces", "\"x\"=\"a b \"   \n", "x", Type::String, 0, "a b "},
        {"trailing tab", "\"x\"=dword:00000007\t\n", "x", Type::Dword, 7, {}},
        {"CR LF", "\"x\"=dword:00000007\r\n", "x", Type::Dword, 7, {}},
        {"blanks on both sides and CR LF", " \t@=\"d\" \t\r\n", "", Type::String, 0, "d"},
        {"other type", "  \"b\"=hex:01,02 \n", "b", Type::Other, 0, "hex:01,02"},
        {"binary over lines with blanks after each backslash", "\t\"b\"=hex:01,\\ \r\n  02,\\\t\n  03  \n", "b",
            Type::Other, 0, "hex:01,\\\n  02,\\\n  03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The "after" line shows that parsing resumes at the right place. A value that ran on too
        // far would swallow it, and one that ended too early would leave a stray line and an
        // unclean hive.
        const RegistryHive hive = RegistryHive::parse("Windows Registry Editor Version 5.00\n\n"
                                                      "[HKEY_CURRENT_USER\\a]\n"
            + c.line + "\"after\"=dword:00000001\n\n");
        EXPECT_TRUE(hive.isClean());
        const RegistryHive::Key *key = hive.findKey(QStringLiteral("HKEY_CURRENT_USER\\a"));
        // An assertion that ends the test is needed here, since the pointer is dereferenced below.
        ASSERT_NE(key, nullptr);
        const RegistryHive::Value *value = key->findValue(c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, c.type);
        EXPECT_EQ(value->dword, c.dword);
        EXPECT_EQ(value->text, c.text);
        ASSERT_NE(key->findValue(QStringLiteral("after")), nullptr);
        EXPECT_EQ(key->findValue(QStringLiteral("after"))->dword, 1u);
    }
}

// The format allows comment lines (";" first, blanks before it allowed): they are read as part
// of a clean hive and written back where they stood, indentation and blank lines aside.
TEST(RegistryHive, CommentLinesAreReadAndKept)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\n\n";
    const QByteArray key = "[HKEY_CURRENT_USER\\a]\n";
    // "written" is the expected output. It differs from the input where a comment follows a blank
    // line: the comment joins the block above it, and the blank line moves behind it. So "; next:
    // b" ends up directly below the default value of key a, not above the line of key b.
    struct Case {
        const char *what;
        QByteArray text;
        QByteArray written;
    } const cases[] = {
        {"before the first key", header + "; by hand\n;\n" + key + "\"x\"=dword:00000001\n",
            header + "; by hand\n;\n\n" + key + "\"x\"=dword:00000001\n\n"},
        {"among the values", header + key + "; the number\n\"x\"=dword:00000001\n  ;; indented, after it\n",
            header + key + "; the number\n\"x\"=dword:00000001\n;; indented, after it\n\n"},
        {"after a key's blank line, before the next key",
            header + key + "@=\"d\"\n\n; next: b\n[HKEY_CURRENT_USER\\b]\n",
            header + key + "@=\"d\"\n; next: b\n\n[HKEY_CURRENT_USER\\b]\n\n"},
        {"a comment that looks like a value", header + key + ";\"x\"=dword:00000002\n",
            header + key + ";\"x\"=dword:00000002\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RegistryHive hive = RegistryHive::parse(c.text);
        EXPECT_TRUE(hive.isClean());
        EXPECT_EQ(hive.serialize(), c.written);
        // The written form must be stable. Otherwise each store into a commented hive would shift
        // its lines a little further.
        EXPECT_EQ(RegistryHive::parse(c.written).serialize(), c.written);
        // No name finds a comment, not even the default value's empty one.
        const RegistryHive::Key *a = hive.findKey(QStringLiteral("HKEY_CURRENT_USER\\a"));
        ASSERT_NE(a, nullptr);
        const RegistryHive::Value *unnamed = a->findValue(QString());
        EXPECT_TRUE(!unnamed || unnamed->type == RegistryHive::ValueType::String);
        // Two of the cases have no such value, hence the condition. In the last one the line is
        // commented out and holds 2, so reading it as a value would fail here.
        if (const RegistryHive::Value *x = a->findValue(QStringLiteral("x"))) {
            EXPECT_EQ(x->dword, 1u);
        }
    }
}

TEST(RegistryHive, ReadsWhatItCanOfABrokenText)
{
    const QByteArray header = "Windows Registry Editor Version 5.00\n\n";
    const QByteArray keyX = "[HKEY_CURRENT_USER\\a]\n\"x\"=dword:00000001\n";
    struct Case {
        const char *what;
        QByteArray text;
        // Tells whether key a and its x = 1 must survive the damage.
        bool keepsX;
    };
    // For the repeated value the later line wins: "X" is 9, then "x" is 1, and 1 is expected.
    const Case cases[] = {
        {"wrong first line", "REGEDIT4\n\n" + keyX, true},
        {"no first line", keyX, true},
        {"garbage line in a key", header + "[HKEY_CURRENT_USER\\a]\nnot a value\n\"x\"=dword:00000001\n", true},
        {"value outside any key", header + "\"lost\"=dword:00000002\n" + keyX, true},
        {"name without its end quote", header + keyX + "\"broken=dword:00000002\n", true},
        {"value repeated", header + "[HKEY_CURRENT_USER\\a]\n\"X\"=dword:00000009\n\"x\"=dword:00000001\n", true},
        {"not UTF-8", header + keyX + "\"t\"=\"\xff\xfe\"\n", true},
        // Values after a broken key line belong to no key, not to the key before it.
        {"broken key line", header + "[HKEY_CURRENT_USER\\b]\n[HKEY_CURRENT_USER\\a\n\"x\"=dword:00000001\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RegistryHive hive = RegistryHive::parse(c.text);
        // Not clean does not mean empty. The flag reports that some of the text could not be taken
        // as it stood, while the readable rest is still there.
        EXPECT_FALSE(hive.isClean());
        const RegistryHive::Key *key = hive.findKey(QStringLiteral("HKEY_CURRENT_USER\\a"));
        if (c.keepsX) {
            ASSERT_NE(key, nullptr);
            ASSERT_NE(key->findValue(QStringLiteral("x")), nullptr);
            EXPECT_EQ(key->findValue(QStringLiteral("x"))->dword, 1u);
        } else {
            EXPECT_EQ(key, nullptr);
            // Key b precedes the broken line. Had the parser stayed in it, x would have landed
            // here.
            EXPECT_EQ(hive.findKey(QStringLiteral("HKEY_CURRENT_USER\\b"))->values.size(), 0);
        }
        // What was read is written back as a clean text.
        EXPECT_TRUE(RegistryHive::parse(hive.serialize()).isClean());
    }
}

// The RegistryHive tests need no fixture because they touch no files. The tests below count on
// starting without keys left by an earlier test.
class Registry : public QuellixTest { };

TEST_F(Registry, HivePathsFollowTheEnvironment)
{
    const TestEnvironment &env = TestEnvironment::instance();
    EXPECT_EQ(hivePath(RootKey::CurrentUser), env.userHive());
    EXPECT_EQ(hivePath(RootKey::LocalMachine), env.machineHive());

    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QByteArray machine = qgetenv("QUELLIX_MACHINE_HIVE");
    // Runs on every way out of the test, including an exception. Without it, later tests in this
    // process would work on the hives in the real default places.
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", config);
        qputenv("QUELLIX_MACHINE_HIVE", machine);
    });
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("QUELLIX_MACHINE_HIVE");
    EXPECT_EQ(hivePath(RootKey::CurrentUser), QDir::homePath() + "/.config/quellix-pro/user.reg");
    // This test program is no installation: its machine hive stays out of /etc.
    EXPECT_EQ(
        hivePath(RootKey::LocalMachine), machineHivePath(programFolderOf(QCoreApplication::applicationFilePath())));
    EXPECT_FALSE(hivePath(RootKey::LocalMachine).startsWith("/etc/"));
    // A relative path in this variable is ignored, so the result is the same as with the variable
    // unset.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(hivePath(RootKey::CurrentUser), QDir::homePath() + "/.config/quellix-pro/user.reg");
}

TEST_F(Registry, CreatesKeysWithParentsAndWritesTheExactText)
{
    // Without permission to create, a missing key gives an empty result, not an exception.
    EXPECT_FALSE(RegistryKey::open(RootKey::CurrentUser, KeyPath, false));
    EXPECT_FALSE(RegistryKey::exists(RootKey::CurrentUser, KeyPath));
    RegistryKey key = openUserKey();
    EXPECT_TRUE(RegistryKey::exists(RootKey::CurrentUser, "SOFTWARE\\corvalen"));
    key.writeDword("CPU Threshold", 75);
    // These are the bits of -5 as a 32-bit number. They are stored unsigned and unchanged.
    key.writeDword("Negative", 0xfffffffbu);
    key.writeString("Path", "C:\\dir \"x\" ü");
    EXPECT_EQ(userHiveText(),
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\software]\n\n"
        "[HKEY_CURRENT_USER\\software\\Corvalen]\n\n"
        "[HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro]\n"
        "\"CPU Threshold\"=dword:0000004b\n"
        "\"Negative\"=dword:fffffffb\n"
        "\"Path\"=\"C:\\\\dir \\\"x\\\" \xc3\xbc\"\n\n");
    EXPECT_EQ(key.readString("path"), QStringLiteral("C:\\dir \"x\" ü"));
    // The replace leaves nothing but the hive behind: no temporary file, no lock file.
    EXPECT_EQ(
        QDir(QFileInfo(TestEnvironment::instance().userHive()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList({"user.reg"}));
}

TEST_F(Registry, LeadingBackslashAndCaseDoNotMatter)
{
    RegistryKey explorer
        = RegistryKey::open(RootKey::LocalMachine, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", true)
              .value();
    explorer.writeDword("AlwaysUnloadDLL", 1);
    RegistryKey same
        = RegistryKey::open(RootKey::LocalMachine, "software\\microsoft\\windows\\currentversion\\explorer", false)
              .value();
    EXPECT_EQ(same.readDword("alwaysunloaddll"), 1u);
    same.writeDword("ALWAYSUNLOADDLL", 0);
    // Only the end is compared, because the parent keys come first. The second write replaced the
    // number, yet the name keeps the spelling of the first write.
    EXPECT_TRUE(TestEnvironment::readFile(TestEnvironment::instance().machineHive())
                    .endsWith("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer]\n"
                              "\"AlwaysUnloadDLL\"=dword:00000000\n\n"));
    // The two roots live in separate files, so nothing written to one may show up in the other.
    EXPECT_FALSE(RegistryKey::exists(RootKey::CurrentUser, "SOFTWARE\\Microsoft"));
}

TEST_F(Registry, ReadingAMissingValueOrAnotherTypeIsAnError)
{
    RegistryKey key = openUserKey();
    key.writeDword("Number", 7);
    key.writeString("Text", "7");
    // Types are not converted: the string "7" is no number, even though it looks like one.
    EXPECT_THROW(key.readDword("Text"), RegistryError);
    EXPECT_THROW(key.readString("Number"), RegistryError);
    EXPECT_THROW(key.readDword("Missing"), RegistryError);
    EXPECT_FALSE(key.valueExists("Missing"));

    key.writeString("Number", "now text"); // a write replaces a value of another type
    EXPECT_EQ(key.readString("NUMBER"), QStringLiteral("now text"));
    key.deleteValue("number");
    EXPECT_FALSE(key.valueExists("Number"));
    // Deleting a value that is already gone is no error, unlike reading it.
    EXPECT_NO_THROW(key.deleteValue("Number"));
    EXPECT_TRUE(key.valueExists("Text"));
}

TEST_F(Registry, LineBreaksAreRefusedWithoutTouchingTheHive)
{
    RegistryKey key = openUserKey();
    key.writeString("Path", "/opt/q/");
    const std::string before = userHiveText();
    // The format is read line by line. Written as it is, this text would be split, and its second
    // line would be read as a value of its own. Value names and key paths are refused for the same
    // reason.
    EXPECT_THROW(key.writeString("Path", "/opt/q\n\"Evil\"=dword:00000001/"), RegistryError);
    EXPECT_THROW(key.writeDword("Two\nLines", 1), RegistryError);
    EXPECT_THROW(RegistryKey::open(RootKey::CurrentUser, "software\\a\nb", true), RegistryError);
    EXPECT_EQ(userHiveText(), before);
}

TEST_F(Registry, ValuesOfOtherTypesAreKeptByteForByte)
{
    const QByteArray foreign = "[HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro]\n"
                               "\"Theme\"=hex(2):25,00,41,00,00,00\n"
                               "\"Multi\"=hex(7):41,00,00,00,\\\n  42,00,00,00,00,00\n"
                               "\"Raw\"=hex:de,ad\n";
    TestEnvironment::writeFile(
        TestEnvironment::instance().userHive(), "Windows Registry Editor Version 5.00\n\n" + foreign + "\n");
    RegistryKey key = RegistryKey::open(RootKey::CurrentUser, KeyPath, false).value();
    EXPECT_TRUE(key.valueExists("theme"));
    EXPECT_THROW(key.readDword("Raw"), RegistryError);
    EXPECT_THROW(key.readString("Theme"), RegistryError);
    // A write stores the whole hive again. The foreign values must keep their text and order, the
    // new value goes to the end of its key, and no lines are added for the parent keys.
    key.writeDword("Attempts", 2);
    EXPECT_EQ(userHiveText(),
        ("Windows Registry Editor Version 5.00\n\n" + foreign + "\"Attempts\"=dword:00000002\n\n").toStdString());
    EXPECT_TRUE(unreadableCopies().isEmpty());
}

TEST_F(Registry, ABrokenHiveIsKeptAsideBeforeItIsWrittenOver)
{
    const QByteArray broken = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro]\n"
                              "\"Attempts\"=dword:00000004\n"
                              "%% half-written garbage %%\n\n";
    const QString path = TestEnvironment::instance().userHive();
    TestEnvironment::writeFile(path, broken);
    // A damaged hive can still be opened and read. Reading makes no copy; the first real write
    // does.
    RegistryKey key = RegistryKey::open(RootKey::CurrentUser, KeyPath, false).value();
    EXPECT_EQ(key.readDword("Attempts"), 4u);
    openUserKey(); // an existing key: nothing to write
    EXPECT_TRUE(unreadableCopies().isEmpty());

    key.writeDword("Target RAM", 30);
    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression("^user\\.reg\\.unreadable-\\d{8}-\\d{6}$").match(copies[0]).hasMatch());
    // The copy must be the file as it was before the write, including the garbage line that the
    // new hive no longer has.
    EXPECT_EQ(TestEnvironment::readFile(QFileInfo(path).absolutePath() + "/" + copies[0]), broken);
    EXPECT_TRUE(RegistryHive::parse(QByteArray::fromStdString(userHiveText())).isClean());
    EXPECT_EQ(key.readDword("Attempts"), 4u);
    EXPECT_EQ(key.readDword("Target RAM"), 30u);

    key.writeDword("Target RAM", 31); // the hive is clean again: no second copy
    EXPECT_EQ(unreadableCopies().size(), 1);
}

TEST_F(Registry, StoringIntoACommentedHiveKeepsItsComments)
{
    const QByteArray commented = "Windows Registry Editor Version 5.00\n\n"
                                 "; kept by hand\n\n"
                                 "[HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro]\n"
                                 "; two passes are enough\n"
                                 "\"Attempts\"=dword:00000002\n\n";
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(), commented);
    RegistryKey key = RegistryKey::open(RootKey::CurrentUser, KeyPath, false).value();
    key.writeDword("Attempts", 3);
    // Only the number may differ, so both comments must also stay in their places.
    QByteArray expected = commented;
    expected.replace("dword:00000002", "dword:00000003");
    EXPECT_EQ(userHiveText(), expected.toStdString());
    EXPECT_TRUE(unreadableCopies().isEmpty()) << "a commented hive is no broken one";
}

TEST_F(Registry, AKeyDeletedMeanwhileIsNotBroughtBack)
{
    RegistryKey key = openUserKey();
    key.writeDword("Attempts", 2);
    const std::string withoutKey = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\software]\n\n";
    // The file is replaced behind the back of the open key object, as another program might do.
    TestEnvironment::writeFile(TestEnvironment::instance().userHive(), QByteArray::fromStdString(withoutKey));

    EXPECT_FALSE(key.valueExists("Attempts"));
    EXPECT_THROW(key.readDword("Attempts"), RegistryError);
    // Only open with permission to create may make a key. A write through an old object must fail
    // instead, or it would undo the deletion.
    EXPECT_THROW(key.writeDword("Attempts", 3), RegistryError);
    EXPECT_THROW(key.writeString("Text", "x"), RegistryError);
    // Here the key itself is gone, so this is an error, whereas a missing value in an existing key
    // is not.
    EXPECT_THROW(key.deleteValue("Attempts"), RegistryError);
    EXPECT_EQ(userHiveText(), withoutKey);
}

TEST_F(Registry, AnUnwritableHiveMakesWritesFail)
{
    // Root writes through any mode bits, so the folder is made impossible instead.
    const TestEnvironment &env = TestEnvironment::instance();
    // With a plain file where the hive's folder should be, no user can create the hive. Looking
    // for a key then just finds nothing, and only the attempt to create one throws.
    TestEnvironment::writeFile(env.configHome() + "/quellix-pro", "a file, not a folder");
    EXPECT_FALSE(RegistryKey::exists(RootKey::CurrentUser, KeyPath));
    EXPECT_FALSE(RegistryKey::open(RootKey::CurrentUser, KeyPath, false));
    EXPECT_THROW(RegistryKey::open(RootKey::CurrentUser, KeyPath, true), RegistryError);

    // An existing hive whose lock cannot be taken stays readable and unchanged.
    RegistryKey machine = RegistryKey::open(RootKey::LocalMachine, KeyPath, true).value();
    machine.writeString("Current Version", "2.2.0.1");
    // A folder at the lock file's path keeps the lock from being taken. The suffix must match the
    // one RegistryKey uses, or the writes below would succeed. Reading needs no lock.
    ASSERT_TRUE(QDir().mkpath(env.machineHive() + ".lock"));
    EXPECT_THROW(machine.writeString("Current Version", "9"), RegistryError);
    EXPECT_THROW(machine.deleteValue("Current Version"), RegistryError);
    EXPECT_EQ(machine.readString("Current Version"), QStringLiteral("2.2.0.1"));
}

TEST_F(Registry, TwoKeyObjectsDoNotLoseEachOthersValues)
{
    RegistryKey first = openUserKey();
    // Opened before any value exists. Each write has to start from the file's current content;
    // starting from what was read at opening would drop the other object's values. After the five
    // steps B, C and D remain.
    RegistryKey second = RegistryKey::open(RootKey::CurrentUser, "SOFTWARE\\CORVALEN\\QUELLIX PRO", false).value();
    first.writeDword("A", 1);
    second.writeDword("B", 2);
    first.writeString("C", "three");
    second.deleteValue("A");
    first.writeDword("D", 4);
    EXPECT_FALSE(second.valueExists("A"));
    EXPECT_EQ(second.readDword("B"), 2u);
    EXPECT_EQ(second.readString("C"), QStringLiteral("three"));
    EXPECT_EQ(second.readDword("D"), 4u);
}

TEST_F(Registry, ConcurrentWritersLoseNothing)
{
    // The key must exist before the threads start, because they open it without permission to
    // create and unwrap the result at once.
    openUserKey();
    constexpr int Writes = 20;
    // Each thread has its own key object, so they share only the file. The prefixes keep the names
    // apart. An exception that escaped from here would end the whole test program.
    const auto writer = [](const QString &prefix) {
        RegistryKey key = RegistryKey::open(RootKey::CurrentUser, KeyPath, false).value();
        for (int i = 0; i < Writes; ++i)
            key.writeDword(prefix + QString::number(i), quint32(i));
    };
    std::thread one(writer, QStringLiteral("one "));
    std::thread two(writer, QStringLiteral("two "));
    one.join();
    two.join();
    const RegistryHive hive = RegistryHive::parse(QByteArray::fromStdString(userHiveText()));
    ASSERT_TRUE(hive.isClean());
    const RegistryHive::Key *key = hive.findKey("HKEY_CURRENT_USER\\" + KeyPath);
    ASSERT_NE(key, nullptr);
    // Two threads with 20 names each make 40 values. A write based on an outdated reading of the
    // file would leave fewer.
    EXPECT_EQ(key->values.size(), 2 * Writes);
    for (int i = 0; i < Writes; ++i) {
        // The key's path includes the root name, which is why it can be passed straight to the
        // lookup.
        EXPECT_EQ(valueOf(hive, key->path, "one " + QString::number(i)).dword, quint32(i));
        EXPECT_EQ(valueOf(hive, key->path, "two " + QString::number(i)).dword, quint32(i));
    }
}
