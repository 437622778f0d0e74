// Awkward texts through the hive's parser and writer: whatever the writer writes reads back
// clean and the same.
#include "storage/RegistryHive.h"

#include "support/LogFixtures.h"

#include <gtest/gtest.h>

using namespace quellix;

namespace {

const QString KeyPath = QStringLiteral("HKEY_CURRENT_USER\\software\\Corvalen\\Quellix Pro");

// The type is set explicitly because the text alone does not settle it: "dword:00000001" has to
// come back as a string too.
RegistryHive::Value stringValue(const QString &name, const QString &text)
{
    RegistryHive::Value value;
    value.name = name;
    value.type = RegistryHive::ValueType::String;
    value.text = text;
    return value;
}

} // namespace

TEST(HiveText, StringsWithEveryEscapeAndAwkwardCharacterReadBackTheSame)
{
    // Backslash and quote appear in both orders, since each needs its own escape. Two texts look
    // like values of other types, and one of those also ends in the backslash that continues a hex
    // line. The UTF-8 text holds a real U+FFFD, which must not make the file count as unclean.
    const QString texts[] = {
        QStringLiteral("C:\\Program Files\\Quellix\\"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("\\\""),
        QStringLiteral("\"\\"),
        QStringLiteral("\\\\server\\share"),
        QStringLiteral("ends in a backslash\\"),
        QStringLiteral("a,b;c=d@e[f]g"),
        QStringLiteral("tab\there"),
        QStringLiteral("carriage\rreturn"),
        QStringLiteral("trailing carriage return\r"),
        QStringLiteral("  blanks around  "),
        QStringLiteral("dword:00000001"),
        QStringLiteral("hex:de,ad\\"),
        QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xef\xbf\xbd \xf0\x9f\x98\x80"),
        QString(),
    };
    RegistryHive hive;
    // The values set through this reference are what the hive writes, and the comparison below
    // reads them again; no other key is added in between.
    RegistryHive::Key &key = hive.ensureKey(KeyPath);
    int n = 0;
    for (const QString &text : texts) {
        key.setValue(stringValue(QStringLiteral("value %1").arg(n), text));
        // The same text as a value name.
        key.setValue(stringValue(text.isEmpty() ? QStringLiteral("@") : text + QString::number(n), text));
        ++n;
    }
    const QByteArray written = hive.serialize();
    const RegistryHive back = RegistryHive::parse(written);
    EXPECT_TRUE(back.isClean()) << written.toStdString();
    const RegistryHive::Key *readKey = back.findKey(KeyPath);
    ASSERT_NE(readKey, nullptr);
    // The loop uses one index for both lists, so the sizes must agree first; it also checks that
    // the order of the values is kept.
    ASSERT_EQ(readKey->values.size(), key.values.size());
    for (qsizetype i = 0; i < key.values.size(); ++i) {
        SCOPED_TRACE(key.values[i].name.toStdString());
        EXPECT_EQ(readKey->values[i].name, key.values[i].name);
        EXPECT_EQ(readKey->values[i].type, RegistryHive::ValueType::String);
        EXPECT_EQ(readKey->values[i].text, key.values[i].text);
    }
    EXPECT_EQ(back.serialize(), written);
}

TEST(HiveText, BinaryValueEndingInABackslashAtTheEndOfTheFileReadsBackTheSame)
{
    // The fuzzer's find: a continued value on the last line, without a line end, took the
    // writer's blank line after the key into its text when read back; the same with a value
    // written after it.
    const QByteArray ends[] = {"\\", "\\\r\n", "\\\n\n\"Next\"=dword:00000001\n", "\\\n\"Next\"=dword:00000001\n"};
    // After "hex:de,ad," the file either stops at the backslash or a line end, or goes on with
    // "Next", once behind a blank line and once directly.
    for (const QByteArray &end : ends) {
        SCOPED_TRACE(end.toStdString());
        const RegistryHive hive = RegistryHive::parse("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\a]\n"
                                                      "\"Raw\"=hex:de,ad,"
            + end);
        const RegistryHive::Key *key = hive.findKey(u"HKEY_CURRENT_USER\\a");
        ASSERT_NE(key, nullptr);
        ASSERT_NE(key->findValue(u"Raw"), nullptr);
        // Nothing usable continues the value, so the backslash stays as part of its text, and
        // "Next" is not drawn into it.
        EXPECT_EQ(key->findValue(u"Raw")->text, QStringLiteral("hex:de,ad,\\"));
        const RegistryHive back = RegistryHive::parse(hive.serialize());
        // Only the rewritten file has to be clean; the input, with its dangling continuation, is
        // not asked to be.
        EXPECT_TRUE(back.isClean());
        EXPECT_EQ(back.serialize(), hive.serialize());
        EXPECT_EQ(back.findKey(u"HKEY_CURRENT_USER\\a")->findValue(u"Raw")->text, QStringLiteral("hex:de,ad,\\"));
        // "Next" must be a value of its own: two values for the last two ends, one for the first
        // two.
        EXPECT_EQ(key->values.size(), end.contains("Next") ? 2 : 1);
    }
}

TEST(HiveText, LinesEndingInSeveralCarriageReturnsReadBackTheSame)
{
    // The fuzzer's find: of "-\r\r" one CR was kept, and dropped again when read back.
    const RegistryHive hive
        = RegistryHive::parse("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\a]\r\n"
                              "\"x\"=-\r\r\n\"s\"=\"text\"\r\r\r\n");
    const RegistryHive::Key *key = hive.findKey(u"HKEY_CURRENT_USER\\a");
    ASSERT_NE(key, nullptr);
    // Both values are reached by index below, so a wrong count has to end the test here.
    ASSERT_EQ(key->values.size(), 2);
    // Both CRs before the LF are dropped, not just one, and the bare "-" is kept as the value's
    // text.
    EXPECT_EQ(key->values[0].text, QStringLiteral("-"));
    // Three CRs after the closing quote must not keep the line from being recognised as a quoted
    // string.
    EXPECT_EQ(key->values[1].type, RegistryHive::ValueType::String);
    EXPECT_EQ(key->values[1].text, QStringLiteral("text"));
    EXPECT_EQ(RegistryHive::parse(hive.serialize()).serialize(), hive.serialize());
}
