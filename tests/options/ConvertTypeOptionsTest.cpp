/*
 * Tests how conversion options derive their source and destination types from the conversion kind,
 * and how they survive a file. Each kind is created from its name, saved under a "Load" section
 * with CRLF lines after what the file already holds, and read back both into a fresh object and by
 * CreateFromFile. CreateFromFile finds the section in any letter case and prefers "Load" to
 * "Convert". Invalid kinds still give an object that reports itself invalid and explains why.
 * Clone fills the types an older file lacks, and IsSame compares all four keys with letter case.
 */
#include "SampleOptions.h"

#include "options/ConvertTypeOptions.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kLoad = QStringLiteral("Load");

// Replaces the file's content with the bytes; the ASSERT leaves only this helper, not the calling
// test.
void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ConvertTypeOptionsTest, TheFourKindsDeriveTheirSidesAndRoundTripThroughAFile)
{
    struct TCase {
        QString ConvertType;
        QString SourceType;
        QString DestType;
        bool Is1To1, IsNTo1, IsNToN;
    };
    // The Table and Query kinds are one-to-one, a set of tables into one table is N-to-1, and a
    // set into a set is N-to-N.
    const TCase cases[] = {
        {TConvertTypeOptions::TableToTable, "Table", "Table", true, false, false},
        {TConvertTypeOptions::QueryToTable, "Query", "Table", true, false, false},
        {TConvertTypeOptions::TableSetToTable, "TableSet", "Table", false, true, false},
        {TConvertTypeOptions::TableSetToTableSet, "TableSet", "TableSet", false, false, true},
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        const auto options = TConvertTypeOptions::CreateFromConvertType(c.ConvertType);
        EXPECT_EQ(options->SourceType, c.SourceType);
        EXPECT_EQ(options->DestType, c.DestType);
        // Creating from a kind never sets a store type, yet it is still written, empty.
        EXPECT_TRUE(options->SourceStoreType.isEmpty());
        EXPECT_EQ(options->Is1To1(), c.Is1To1) << c.ConvertType.toStdString();
        EXPECT_EQ(options->IsNTo1(), c.IsNTo1) << c.ConvertType.toStdString();
        EXPECT_EQ(options->IsNToN(), c.IsNToN) << c.ConvertType.toStdString();

        const QString fileName = dir.filePath(c.ConvertType + QStringLiteral(".ses"));
        // The file starts with a lone blank line, so the save must append its section after the
        // existing content instead of replacing the file.
        WriteBytes(fileName, "\r\n");
        options->SaveToFile(fileName, kLoad);
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Keys come in a fixed order with CRLF endings, and the empty SourceStoreType is written
        // as a key with no value.
        EXPECT_EQ(file.readAll(),
            QStringLiteral("\r\n[Load]\r\nConvertType=%1\r\nSourceType=%2\r\nDestType=%3\r\n"
                           "SourceStoreType=\r\n")
                .arg(c.ConvertType, c.SourceType, c.DestType)
                .toLatin1());
        TConvertTypeOptions loaded;
        loaded.LoadFromFile(fileName, kLoad);
        EXPECT_TRUE(options->IsSame(loaded));
        // Detecting the kind from the file alone must give the same options as loading into a
        // known object.
        const auto detected = TConvertTypeOptions::CreateFromFile(fileName);
        ASSERT_TRUE(detected);
        EXPECT_TRUE(options->IsSame(*detected));
    }
}

TEST(ConvertTypeOptionsTest, TypeTextRulesAndInvalidKinds)
{
    // TableSet is a set type whose items are Table and whose word is "tables"; Query is no set and
    // is its own item type; the word for FileSet is "files".
    EXPECT_TRUE(TConvertTypeOptions::IsSetType(QStringLiteral("TableSet")));
    EXPECT_FALSE(TConvertTypeOptions::IsSetType(QStringLiteral("Query")));
    EXPECT_EQ(TConvertTypeOptions::ItemTypeOf(QStringLiteral("TableSet")), QStringLiteral("Table"));
    EXPECT_EQ(TConvertTypeOptions::ItemTypeOf(QStringLiteral("Query")), QStringLiteral("Query"));
    EXPECT_EQ(TConvertTypeOptions::ItemKindWord(QStringLiteral("TableSet")), QStringLiteral("tables"));
    EXPECT_EQ(TConvertTypeOptions::ItemKindWord(QStringLiteral("FileSet")), QStringLiteral("files"));

    // A kind outside the four, an empty one and an unknown one all still give an object, which
    // reports itself invalid.
    for (const QString& convertType : {QStringLiteral("TableToTableSet"), QString(), QStringLiteral("Nothing")}) {
        const auto options = TConvertTypeOptions::CreateFromConvertType(convertType);
        EXPECT_FALSE(options->IsValidKind()) << convertType.toStdString();
    }
    const auto invalid = TConvertTypeOptions::CreateFromConvertType(QStringLiteral("TableToTableSet"));
    // Even for an unsupported kind the sides are derived from the name, and the message quotes
    // Describe's text before saying where to look.
    EXPECT_EQ(invalid->KindError().Message(),
        QStringLiteral("This kind of conversion is not supported (ConvertType: TableToTableSet, SourceType: Table, "
                       "DestType: TableSet, SourceStoreType: ); check ConvertType, SourceType and DestType in the "
                       "session file."));
}

TEST(ConvertTypeOptionsTest, CreateFromFileFindsTheSectionInAnyLetterCaseOrGivesNone)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("kind.ula"));
    // An upper-case section name and LF line endings are both read.
    WriteBytes(fileName, "[LOAD]\nConvertType=TableSetToTableSet\nSourceType=TableSet\nDestType=TableSet\n");
    auto detected = TConvertTypeOptions::CreateFromFile(fileName);
    ASSERT_TRUE(detected);
    EXPECT_TRUE(detected->IsNToN());

    // "Load" is looked for before "Convert", wherever it stands in the file.
    WriteBytes(fileName,
        "[Convert]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\n"
        "[load]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n");
    detected = TConvertTypeOptions::CreateFromFile(fileName);
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->ConvertType, QStringLiteral("TableToTable"));
    // With no "Load" section, the "Convert" one is used.
    WriteBytes(fileName, "[Convert]\nConvertType=QueryToTable\nSourceType=Query\nDestType=Table\n");
    ASSERT_TRUE(TConvertTypeOptions::CreateFromFile(fileName));
    EXPECT_EQ(TConvertTypeOptions::CreateFromFile(fileName)->SourceType, QStringLiteral("Query"));

    // A section without SourceType gives no options at all rather than half-filled ones.
    WriteBytes(fileName, "[load]\nConvertType=TableToTable\nDestType=Table\n");
    EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(fileName));
    // A section header that only appears inside a value is no section.
    WriteBytes(fileName, "[Other]\nSql=select '[load]'\n");
    EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(fileName));
    // A file that does not exist gives none as well, without throwing.
    EXPECT_FALSE(TConvertTypeOptions::CreateFromFile(dir.filePath(QStringLiteral("absent.ula"))));
}

TEST(ConvertTypeOptionsTest, CloneComparisonAndDescriptions)
{
    TConvertTypeOptions old;
    old.ConvertType = TConvertTypeOptions::TableSetToTable; // a file written before the type keys existed
    // Clone fills SourceType and DestType from the kind, so the clone differs from its source,
    // whose sides are still empty.
    const auto clone = old.Clone();
    EXPECT_EQ(clone->SourceType, QStringLiteral("TableSet"));
    EXPECT_EQ(clone->DestType, QStringLiteral("Table"));
    EXPECT_FALSE(old.IsSame(*clone));

    auto other = clone->Clone();
    EXPECT_TRUE(clone->IsSame(*other));
    // SourceStoreType takes part in the comparison.
    other->SourceStoreType = QStringLiteral("x");
    EXPECT_FALSE(clone->IsSame(*other));
    other = clone->Clone();
    // DestType is compared with letter case: "table" differs from "Table".
    other->DestType = QStringLiteral("table");
    EXPECT_FALSE(clone->IsSame(*other));

    EXPECT_EQ(clone->Describe(),
        QStringLiteral("ConvertType: TableSetToTable, SourceType: TableSet, DestType: Table, "
                       "SourceStoreType: "));
    const TSampleOptions sample;
    const TDataConvertModel& base = sample;
    // Called through the base class, Describe names only the model's class.
    EXPECT_EQ(base.Describe(), QStringLiteral("DataConvertModel class TSampleOptions"));
    // Comparing the sample with the model it holds as Inner throws instead of returning false.
    try {
        (void)sample.IsSame(*sample.Inner);
        ADD_FAILURE() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The session's settings do not fit its conversion kind."));
    }
}

} // namespace
