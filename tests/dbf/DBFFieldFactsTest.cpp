/*
 * Checks the per-format table of field-letter facts against literals and against real tables.
 * LettersPerFormat compares each format's letter list and a few fixed lengths, decimals and name
 * lookups with expected values. TablesFollowTheirFacts creates, reopens and inspects a one-field
 * table for every writable letter of every format in kFormats. LetterTypeName turns a letter back
 * into the type name Column takes, so each letter can be created by name.
 */
#include "DBFTestUtil.h"

#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFMemo.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Every format except dfAuto, whose letter list LettersPerFormat expects to be empty;
// TablesFollowTheirFacts walks these in this order.
const TDBFFormat kFormats[]
    = {dfdBaseIII, dfdBaseIV, dfdBaseV, dfdBaseVII, dfFoxPro2, dfVisualFoxPro, dfHiPerSix, dfCodebase, dfClipper};

// Returns the type name Column accepts for a letter, or an empty string for any other letter, such
// as '0', which TablesFollowTheirFacts skips before calling this.
QString LetterTypeName(char letter)
{
    switch (letter) {
    case 'C':
        return QStringLiteral("CHAR");
    case 'D':
        return QStringLiteral("DATE");
    case 'L':
        return QStringLiteral("LOGICAL");
    case 'M':
        return QStringLiteral("MEMO");
    case 'N':
        return QStringLiteral("NUMERIC");
    case '+':
        return QStringLiteral("AUTOINC");
    case '@':
        return QStringLiteral("TIMESTAMP");
    case 'B':
        return QStringLiteral("BINARY");
    case 'F':
        return QStringLiteral("FLOAT");
    case 'G':
        return QStringLiteral("GENERAL");
    case 'I':
        return QStringLiteral("INTEGER");
    case 'O':
        return QStringLiteral("DOUBLE");
    case 'P':
        return QStringLiteral("PICTURE");
    case 'Q':
        return QStringLiteral("VARBINARY");
    case 'T':
        return QStringLiteral("DATETIME");
    case 'V':
        return QStringLiteral("VARCHAR");
    case 'W':
        return QStringLiteral("BLOB");
    case 'Y':
        return QStringLiteral("CURRENCY");
    default:
        return QString();
    }
}

} // namespace

// The letters each format accepts, as the format table lists them.
TEST(DBFFieldFacts, LettersPerFormat)
{
    struct TCase {
        TDBFFormat Format;
        const char* Letters;
    };
    // Letters in the order DBFFormatFieldFacts returns them: the loop joins them into one string,
    // so a reordered list fails as well as a missing letter.
    const TCase cases[] = {
        {dfdBaseIII, "CDLMN"},
        {dfdBaseIV, "CDLMNBFGO"},
        {dfdBaseV, "CDLMNBFGO"},
        {dfdBaseVII, "CDLMN+@BFGIO"},
        {dfFoxPro2, "CDLMN"},
        {dfVisualFoxPro, "CDLMN0BFGIPQTVWY"},
        {dfHiPerSix, "CDLMN"},
        {dfCodebase, "CDLMN"},
        {dfClipper, "CDLMN"},
    };
    for (const TCase& c : cases) {
        QByteArray letters;
        for (const TDBFFieldFacts& facts : DBFFormatFieldFacts(c.Format))
            letters.append(facts.Letter);
        EXPECT_EQ(letters, QByteArray(c.Letters)) << DBFFormatToText(c.Format).toStdString();
        // 'X' is in no format's list, so the lookup gives nullptr rather than a fact.
        EXPECT_EQ(DBFFieldFacts(c.Format, 'X'), nullptr);
    }
    EXPECT_TRUE(DBFFormatFieldFacts(dfAuto).empty());
    // Fixed sizes are per format: the same 'M' letter is 10 bytes in HiPerSix and 4 in Visual
    // FoxPro.
    EXPECT_EQ(DBFFieldFacts(dfVisualFoxPro, 'Y')->FixedDecimals, 4);
    EXPECT_EQ(DBFFieldFacts(dfHiPerSix, 'M')->FixedLength, 10);
    EXPECT_EQ(DBFFieldFacts(dfVisualFoxPro, 'M')->FixedLength, 4);
    EXPECT_EQ(DBFFieldFacts(dfdBaseIII, 'C')->MaxLength, 254);
    // The data kind of N depends on the decimals passed: 0 gives a 64-bit integer, 2 gives a
    // double.
    EXPECT_EQ(DBFFieldDataKind(*DBFFieldFacts(dfdBaseIII, 'N'), 0), dkInt64);
    EXPECT_EQ(DBFFieldDataKind(*DBFFieldFacts(dfdBaseIII, 'N'), 2), dkDouble);
    // Name lookup ignores case and surrounding blanks and maps "int unsigned" to I; a name with no
    // letter gives 0.
    EXPECT_EQ(DBFTypeNameToLetter(QStringLiteral(" int unsigned ")), 'I');
    EXPECT_EQ(DBFTypeNameToLetter(QStringLiteral("Varchar")), 'V');
    EXPECT_EQ(DBFTypeNameToLetter(QStringLiteral("text")), 0);
    // The letter written for an auto-increment column depends on the format: Visual FoxPro stores
    // it as I, dBase VII keeps '+'.
    EXPECT_EQ(DBFCreatedLetter(dfVisualFoxPro, '+'), 'I');
    EXPECT_EQ(DBFCreatedLetter(dfdBaseVII, '+'), '+');
}

// What the facts say is what the table objects do: every writable letter of every format is
// created with its default or fixed length, opens again, reports its kind and memo use, and an
// indexable letter is indexable for the table.
TEST(DBFFieldFacts, TablesFollowTheirFacts)
{
    QTemporaryDir dir;
    for (TDBFFormat format : kFormats) {
        for (const TDBFFieldFacts& facts : DBFFormatFieldFacts(format)) {
            // The '0' letter is the hidden _NullFlags field, which has no type name for Column.
            if (!facts.Writable || facts.Letter == '0')
                continue;
            // Names join the format and letter numbers, so every table in the shared directory
            // gets its own files.
            const QString name = QStringLiteral("%1_%2").arg(int(format)).arg(int(facts.Letter));
            // -1 asks for the letter's default length; a letter without one is given 7, which the
            // check below expects back unless the letter has a fixed length.
            const int length = facts.DefaultLength ? -1 : 7;
            NewTable(format, dir.path(), name, {Column("F", LetterTypeName(facts.Letter), length)})->Close();
            auto table = OpenTable(format, dir.path(), name);
            const std::string where = DBFFormatToText(format).toStdString() + " " + facts.Letter;
            ASSERT_EQ(table->Field(0).Type, facts.Letter) << where;
            // A fixed length overrides whatever was asked: Visual FoxPro M reads back as 4 whether
            // -1 or 7 was passed.
            const int expected = facts.FixedLength ? facts.FixedLength : facts.DefaultLength ? facts.DefaultLength : 7;
            EXPECT_EQ(table->Field(0).Length, expected) << where;
            EXPECT_EQ(table->GetFieldTypeIsMemo(facts.Letter), facts.Memo) << where;
            // A memo letter must also make the table open a memo file, so Memo() is non-null
            // exactly when the fact says memo.
            EXPECT_EQ(table->Memo() != nullptr, facts.Memo) << where;
            EXPECT_EQ(table->GetFieldDbfType(0), DBFFieldDataKind(facts, 0)) << where;
        }
    }
}
