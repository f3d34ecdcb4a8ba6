// Key and FOR expressions of other programs' index tags: the key bytes and widths Harbour and the
// FoxPro family give, and the expressions refused with a reason.
#include "dbf/DBFKeyExpression.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A record of NAME C(10), CODE C(6), BORN D, ID N(6,0), AMT N(8,2), OK L, N I (4 bytes).
class TRecord {
public:
    // Builds one record in the layout that Compile sees: each Add places its field after the
    // previous one, and the Set calls then write the values as text into a buffer of spaces.
    TRecord()
    {
        Add("NAME", 'C', 10, 0);
        Add("CODE", 'C', 6, 0);
        Add("BORN", 'D', 8, 0);
        Add("ID", 'N', 6, 0);
        Add("AMT", 'N', 8, 2);
        Add("OK", 'L', 1, 0);
        Add("N", 'I', 4, 0);
        // FBytes can only be sized here, once every Add has grown FLength: 1 + 10 + 6 + 8 + 6 + 8
        // + 1 + 4 = 44 bytes.
        FBytes = QByteArray(FLength, ' ');
        Set("NAME", "Smith");
        Set("CODE", "ab12");
        Set("BORN", "20200131");
        Set("ID", "    42");
        Set("AMT", "   -3.50");
        Set("OK", "T");
        const char n[4] = {char(0xFE), char(0xFF), char(0xFF), char(0xFF)}; // -2
        // The N field is the last one added, so FFields.back() is its descriptor; its four bytes
        // are binary, so they are copied as they are rather than padded like text.
        FBytes.replace(FFields.back().Offset, 4, QByteArray(n, 4));
    }

    // Cuts or pads the text to the field's length with spaces, so an empty text blanks the whole
    // field; the name must exist, since FieldNo's -1 would index outside FFields.
    void Set(const char* name, const QByteArray& text)
    {
        const TDBFFieldInfo& field = FFields[std::size_t(FieldNo(QString::fromLatin1(name)))];
        FBytes.replace(field.Offset, field.Length, text.leftJustified(field.Length, ' ', true));
    }

    // Compile resolves names through the first lambda and field layouts through the second; on a
    // refusal it returns null and leaves the cause in reason, which the tests below read.
    std::shared_ptr<const TDBFKeyExpression> Compile(const QByteArray& text, QString& reason) const
    {
        return TDBFKeyExpression::Compile(
            text, [this](const QString& name) { return FieldNo(name); },
            [this](int no) -> const TDBFFieldInfo& { return FFields[std::size_t(no)]; }, reason);
    }

    const char* Bytes() const { return FBytes.constData(); }
    // Left public so the FOR test can flip the deleted flag at byte 0 between evaluations.
    QByteArray FBytes;

private:
    // Case-insensitive, so "upper(name)" resolves NAME; -1 tells Compile the field does not exist
    // ("has no field NOSUCH").
    int FieldNo(const QString& name) const
    {
        for (std::size_t f = 0; f < FFields.size(); ++f) {
            if (FFields[f].Name.compare(name, Qt::CaseInsensitive) == 0)
                return int(f);
        }
        return -1;
    }

    // Offsets accumulate from FLength: NAME at 1, CODE at 11, BORN at 17, ID at 25, AMT at 31, OK
    // at 39 and N at 40.
    void Add(const char* name, char type, int length, int decimals)
    {
        TDBFFieldInfo field;
        field.Name = QString::fromLatin1(name);
        field.Type = type;
        field.Offset = FLength;
        field.Length = length;
        field.Decimals = decimals;
        FFields.push_back(field);
        FLength += length;
    }

    std::vector<TDBFFieldInfo> FFields;
    int FLength = 1; // the deleted flag first
};

struct TTextCase {
    const char* Expression;
    QByteArray Value;
    int Width; // -1: varies
};

} // namespace

TEST(DBFKeyExpression, CharacterKeysHaveTheBytesAndWidthsOfXBase)
{
    // Character fields keep their trailing blanks: NAME is "Smith     ", so RIGHT(NAME,4) is four
    // spaces and SUBSTR(NAME,7) takes positions 7 to 10, again four spaces. STR(ID,1) cannot fit
    // 42 into one byte and gives one asterisk.
    const TTextCase cases[] = {
        {"NAME", "Smith     ", 10},
        {"upper(name)", "SMITH     ", 10},
        {"UPPE(NAME)", "SMITH     ", 10}, // names cut to four letters
        {"LOWER(NAME)+CODE", "smith     ab12  ", 16},
        {"CODE+DTOS(BORN)", "ab12  20200131", 14},
        {"STR(ID,8)", "      42", 8},
        {"STR(ID)", "    42", 6}, // a field's own width
        {"STR(AMT,7,1)", "   -3.5", 7},
        {"STR(AMT,8,2)+NAME", "   -3.50Smith     ", 18},
        {"STR(ID,1)", "*", 1}, // too wide for its width
        {"STR(2.5,3)", "  3", 3}, // half away from zero
        {"STR(N,5)", "   -2", 5},
        {"LEFT(NAME,3)", "Smi", 3},
        {"RIGHT(NAME,4)", "    ", 4},
        {"RIGHT(CODE,4)", "12  ", 4},
        {"SUBSTR(CODE,2,2)", "b1", 2},
        {"SUBSTR(NAME,7)", "    ", 4},
        {"ALLTRIM(NAME)", "Smith", -1},
        {"TRIM(NAME)+CODE", "Smithab12  ", -1},
        {"LTRIM(STR(ID,6))", "42", -1},
        {"PADL(ALLTRIM(NAME),8)", "   Smith", 8},
        {"PADR(ALLTRIM(CODE),6,'*')", "ab12**", 6},
        {"PADR(NAME,3)", "Smi", 3},
        {"BINTOC(N)", QByteArray("\x7F\xFF\xFF\xFE", 4), 4},
        {"BINTOC(ID)", QByteArray("\x80\x00\x00\x2A", 4), 4},
        {"BINTOC(ID,2)", QByteArray("\x80\x2A", 2), 2},
        {"DTOS(BORN) + [x]", "20200131x", 9},
    };
    const TRecord record;
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Expression);
        QString reason;
        const auto expression = record.Compile(c.Expression, reason);
        ASSERT_TRUE(expression) << reason.toStdString();
        EXPECT_EQ(expression->Type(), 'C');
        EXPECT_EQ(expression->TextOf(record.Bytes()), c.Value);
        EXPECT_EQ(expression->Width(), c.Width);
        // For a trimmed key the width varies, so MaxWidth, the bound on any value, must be at
        // least this value's length: ALLTRIM(NAME) gives 5 bytes here.
        if (c.Width < 0) {
            EXPECT_GE(expression->MaxWidth(), int(c.Value.size()));
        }
    }
}

TEST(DBFKeyExpression, BlankDatesNumbersAndVal)
{
    TRecord record;
    // Set pads the empty text, so BORN holds eight spaces and DTOS gives eight spaces, not a date.
    record.Set("BORN", "");
    // CODE becomes "7.25x " (six bytes); VAL reads the number at the start and stops at the x,
    // giving 7.25.
    record.Set("CODE", "7.25x");
    QString reason;
    const auto dtos = record.Compile("DTOS(BORN)+CODE", reason);
    ASSERT_TRUE(dtos);
    EXPECT_EQ(dtos->TextOf(record.Bytes()), QByteArray("        7.25x "));
    const auto val = record.Compile("VAL(CODE)", reason);
    ASSERT_TRUE(val);
    EXPECT_EQ(val->Type(), 'N');
    EXPECT_DOUBLE_EQ(val->NumberOf(record.Bytes()), 7.25);
    // -0.004 rounds to 0.00 and shows no minus sign; 1234.5 fills exactly six bytes; 12345.5 needs
    // seven, so all six bytes become asterisks.
    EXPECT_EQ(TDBFKeyExpression::Str(-0.004, 6, 2), QByteArray("  0.00"));
    EXPECT_EQ(TDBFKeyExpression::Str(1234.5, 6, 1), QByteArray("1234.5"));
    EXPECT_EQ(TDBFKeyExpression::Str(12345.5, 6, 1), QByteArray("******"));
}

TEST(DBFKeyExpression, ForConditionsDecideWhichRecordsHaveKeys)
{
    struct TCase {
        const char* Condition;
        bool Live; // the record as it stands
        bool Deleted; // the same record marked deleted
    };
    const TCase cases[] = {
        {"!DELETED()", true, false},
        {".NOT. DELETED()", true, false},
        {"DELETED()", false, true},
        {"ID > 40", true, true},
        {"ID >= 43", false, false},
        {"AMT < 0 .AND. OK", true, true},
        {"ID = 1 .OR. NAME = 'Smi'", true, true}, // "=" compares the beginning
        {"NAME == 'Smi'", false, false},
        {"NAME == 'Smith     '", true, true},
        {"NAME <> 'Jones'", true, true},
        {"DTOS(BORN) >= '2020' .AND. !DELETED()", true, false},
        {"(ID # 42 .OR. CODE = 'ab') .AND. .T.", true, true},
        {"UPPER(CODE) $ 'AB12'", false, false}, // refused below
    };
    TRecord record;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Condition);
        QString reason;
        const auto condition = record.Compile(c.Condition, reason);
        // The "$" case is expected to be refused, so it gets no evaluation.
        if (QByteArray(c.Condition).contains('$')) {
            EXPECT_FALSE(condition);
            continue;
        }
        ASSERT_TRUE(condition) << reason.toStdString();
        EXPECT_EQ(condition->Type(), 'L');
        // Byte 0 is the deleted flag: a space for a live record, an asterisk for a deleted one;
        // only DELETED() reads it.
        record.FBytes[0] = ' ';
        EXPECT_EQ(condition->TruthOf(record.Bytes()), c.Live);
        record.FBytes[0] = '*';
        EXPECT_EQ(condition->TruthOf(record.Bytes()), c.Deleted);
    }
}

TEST(DBFKeyExpression, WhatItCannotEvaluateIsRefusedWithTheReason)
{
    const struct {
        const char* Expression;
        const char* Reason;
    } cases[] = {
        {"SOUNDEX(NAME)", "does not evaluate the function SOUNDEX()"},
        {"NOSUCH", "has no field NOSUCH"},
        {"NAME+ID", "joins character values only"},
        {"LEFT(NAME,ID)", "argument 2 of LEFT() is not a constant number"},
        {"UPPER(ID)", "argument 1 of UPPER() is not a character value"},
        {"STR(ID,5,2,1)", "takes 1 to 3 arguments"},
        {"UPPER(NAME", "missing"},
        {"NAME = 1", "different types"},
        {"people->NAME", "has no field PEOPLE"},
        {"'abc", "not closed"},
        {"BINTOC(ID,3)", "1, 2 or 4 bytes"},
    };
    const TRecord record;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expression);
        QString reason;
        // Only a part of each reason is checked, so the wording around it may change.
        EXPECT_FALSE(record.Compile(c.Expression, reason));
        EXPECT_TRUE(reason.contains(QString::fromLatin1(c.Reason))) << reason.toStdString();
    }
}
