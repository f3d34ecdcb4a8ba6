/*
 * Tests the table-description helpers: name/value lists that match names regardless of case, the
 * lenient text form of flags, how TTableInfo and TFieldInfo read column facts out of those lists,
 * and how the default field type for imports is read from the config ini file. The last test
 * writes and deletes the real config file under the product folder. It relies on
 * TDBImportSettings::Load being called again before a changed file is seen.
 */
#include "core/TableInfo.h"
#include "tables/DBImportSettings.h"

#include "common/ErrorOf.h"
#include "common/UnreadableFile.h"
#include "platform/AppFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

TEST(TableInfoTest, NameValueListsLookNamesUpWithoutRegardToCase)
{
    // Add appends even when the name already matches an entry case-insensitively, so "PRICE"
    // becomes a second entry and Count is 3. SetValue with a new name such as "name" also appends.
    TNameValueList list;
    list.SetValue(QStringLiteral("Price"), QStringLiteral("decimal(10,2)"));
    list.Add(QStringLiteral("PRICE"), QStringLiteral("int"));
    list.SetValue(QStringLiteral("name"), QStringLiteral("varchar(255)"));
    EXPECT_EQ(list.Count(), 3);
    // Lookup returns the first matching entry, "Price", not the later "PRICE".
    EXPECT_EQ(list.Values(QStringLiteral("price")), QStringLiteral("decimal(10,2)"));
    // SetValue replaces the value of the first match but keeps that entry's stored spelling, as
    // the "Price=float" string shows.
    list.SetValue(QStringLiteral("pRiCe"), QStringLiteral("float"));
    EXPECT_EQ(list.ToStrings(),
        (QStringList {
            QStringLiteral("Price=float"), QStringLiteral("PRICE=int"), QStringLiteral("name=varchar(255)")}));
    // Remove takes out every case-insensitive match. Both price entries go, which is why "name"
    // ends up at index 0 and a second Remove returns false.
    EXPECT_TRUE(list.Remove(QStringLiteral("PRICE")));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("NAME")), 0);
    EXPECT_EQ(list.Values(QStringLiteral("price")), QString());
    EXPECT_FALSE(list.Remove(QStringLiteral("price")));
}

TEST(TableInfoTest, FlagsAreReadLeniently)
{
    // "-1", "1" and "true" in any casing read as set. "0", "false", the empty string and other
    // words such as "yes" read as clear. The written form is always "-1" or "0".
    const std::pair<const char16_t*, bool> cases[] = {{u"-1", true}, {u"1", true}, {u"true", true}, {u"TRUE", true},
        {u"0", false}, {u"false", false}, {u"", false}, {u"yes", false}};
    for (const auto& [text, flag] : cases)
        EXPECT_EQ(TextToFlag(QString::fromUtf16(text)), flag) << QString::fromUtf16(text).toStdString();
    EXPECT_EQ(FlagToText(true), QStringLiteral("-1"));
    EXPECT_EQ(FlagToText(false), QStringLiteral("0"));
}

TEST(TableInfoTest, FieldInfoAndUniqueKeysComeFromTheLists)
{
    TTableInfo info;
    info.FieldNames = {QStringLiteral("id"), QStringLiteral("code"), QStringLiteral("a"), QStringLiteral("b")};
    info.FieldTypes.SetValue(QStringLiteral("id"), QStringLiteral("int"));
    // The key "ID" still reaches field "id", because list lookups ignore case.
    info.NotNulls.SetValue(QStringLiteral("ID"), QStringLiteral("-1"));
    info.PrimaryKeys.SetValue(QStringLiteral("id"), QStringLiteral("true"));
    // "yes" is not a recognised flag, so AutoIncrement stays false below.
    info.AutoIncrements.SetValue(QStringLiteral("id"), QStringLiteral("yes"));
    // The default is expected back trimmed, as "7".
    info.Defaults.SetValue(QStringLiteral("id"), QStringLiteral("  7 "));
    // What a dictionary writes: "No" under every column, then the real indexes.
    for (const QString& field : info.FieldNames)
        info.IndexTypes.SetValue(field, QStringLiteral("No"));
    info.IndexColumns.SetValue(QStringLiteral("ux_code"), QStringLiteral("code"));
    info.IndexTypes.SetValue(QStringLiteral("ux_code"), QStringLiteral("UNIQUE"));
    info.IndexColumns.SetValue(QStringLiteral("ux_ab"), QStringLiteral("a,b"));
    info.IndexTypes.SetValue(QStringLiteral("ux_ab"), QStringLiteral("UNIQUE"));
    info.IndexColumns.SetValue(QStringLiteral("ix_b"), QStringLiteral("b"));
    info.IndexTypes.SetValue(QStringLiteral("ix_b"), QStringLiteral("NON_UNIQUE"));
    // Only "code" is expected. ux_ab spans two columns, ix_b is NON_UNIQUE, and the per-column
    // "No" entries are not unique indexes.
    EXPECT_EQ(info.UniqueKeyColumns(), QStringList {QStringLiteral("code")});
    EXPECT_FALSE(info.IsUniqueIndex(QStringLiteral("id")));

    TFieldInfo field;
    field.Fill(info, QStringLiteral("id"));
    EXPECT_EQ(field.Name, QStringLiteral("id"));
    EXPECT_EQ(field.DataType, QStringLiteral("int"));
    EXPECT_TRUE(field.NotNull);
    EXPECT_TRUE(field.PrimaryKey);
    EXPECT_FALSE(field.AutoIncrement);
    EXPECT_EQ(field.DefaultValue, QStringLiteral("7"));
    // Filling the same object for a field with no entries must reset every member, so nothing from
    // "id" carries over.
    field.Fill(info, QStringLiteral("code"));
    EXPECT_EQ(field.DataType, QString());
    EXPECT_FALSE(field.NotNull || field.PrimaryKey || field.AutoIncrement);
    EXPECT_EQ(field.DefaultValue, QString());
}

TEST(TableInfoTest, DefaultFieldTypeComesFromConfigIni)
{
    // Starting without a config file, Load leaves the setting empty.
    QFile::remove(TAppFolders::ConfigIniPath());
    TDBImportSettings::Load();
    EXPECT_EQ(TDBImportSettings::DefaultFieldType(), QString());

    ASSERT_TRUE(TAppFolders::Ensure(TAppFolders::ProductFolder()));
    QFile file(TAppFolders::ConfigIniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The key sits under a lower-case section, with spaces around "=" and CRLF line ends. Its
    // value keeps its own casing, "Varchar(100)".
    file.write("[DBRead]\r\nReadBuffer=100\r\n[dbimport]\r\ndefaultfieldtype = Varchar(100)\r\n");
    file.close();
    EXPECT_EQ(TDBImportSettings::DefaultFieldType(), QString()); // read once, kept for the run
    TDBImportSettings::Load();
    EXPECT_EQ(TDBImportSettings::DefaultFieldType(), QStringLiteral("Varchar(100)"));

    // A setting that cannot be read fails loudly instead of turning into the default.
    {
        // The file stays unreadable only for this scope. Effective confirms that the restriction
        // actually took hold before the error is checked.
        TUnreadableFile unreadable(TAppFolders::ConfigIniPath());
        ASSERT_TRUE(unreadable.Effective());
        const QString error = ErrorOf([] { TDBImportSettings::Load(); });
        EXPECT_TRUE(error.startsWith("Unable to read from " + TAppFolders::ConfigIniPath() + ": ")) << error.toStdString();
    }
    // Deletes the file so that later tests start without a config.
    QFile::remove(TAppFolders::ConfigIniPath());
}

} // namespace
