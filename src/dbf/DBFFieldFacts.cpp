/*
 * Looks up the facts of one field letter in a format's field table, maps a type name to its
 * letter, checks a field's length, and picks the data kind reported for a field. These lookups
 * feed each other when a field is created: a type name gives a letter, DBFCreatedLetter may swap
 * it, and DBFFieldFacts then finds that letter's facts.
 */
#include "dbf/DBFFieldFacts.h"

#include "dbf/DBFFormatFacts.h"

#include <QStringList>

#include <utility>

std::span<const TDBFFieldFacts> DBFFormatFieldFacts(TDBFFormat format)
{
    return DBFFormatFacts(format).Fields;
}

const TDBFFieldFacts* DBFFieldFacts(TDBFFormat format, char letter)
{
    for (const TDBFFieldFacts& facts : DBFFormatFieldFacts(format)) {
        if (facts.Letter == letter)
            return &facts;
    }
    return nullptr;
}

TVirtualDataKind DBFFieldDataKind(const TDBFFieldFacts& facts, int decimals)
{
    // A number text without decimals holds whole numbers.
    if (facts.UserWidth && facts.DataKind == dkDouble && decimals <= 0)
        return dkInt64;
    return facts.DataKind;
}

bool DBFFieldLengthValid(const TDBFFieldFacts& facts, int length, bool opening)
{
    // A wide C field takes its decimals byte as the high byte of its length, so 255 + 255 * 256 =
    // 65535 is the most it can read.
    if (opening && facts.Letter == 'C')
        return length >= 1 && length <= 65535;
    return length >= facts.MinLength && length <= facts.MaxLength;
}

char DBFTypeNameToLetter(const QString& typeName)
{
    static constexpr std::pair<const char*, char> table[] = {
        {"CHAR", 'C'},
        {"CURRENCY", 'Y'},
        {"NUMBER", 'N'},
        {"NUMERIC", 'N'},
        {"FLOAT", 'F'},
        {"DATE", 'D'},
        {"TIME", 'T'},
        {"DATETIME", 'T'},
        {"TIMESTAMP", '@'},
        {"BINARY", 'B'},
        {"INT", 'I'},
        {"INTEGER", 'I'},
        {"LOGICAL", 'L'},
        {"MEMO", 'M'},
        {"GENERAL", 'G'},
        {"PICTURE", 'P'},
        {"AUTOINC", '+'},
        {"DOUBLE", 'O'},
        {"BLOB", 'W'},
        {"VARBINARY", 'Q'},
        {"VARCHAR", 'V'},
        {"NULLFLAGS", '0'},
    };
    auto lookup = [](QStringView word) -> char {
        for (const auto& [name, letter] : table) {
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return letter;
        }
        return 0;
    };
    const QString trimmed = typeName.trimmed();
    if (const char letter = lookup(trimmed))
        return letter;
    // A type name of several words ("INT UNSIGNED") is known by its first known word.
    for (const QString& word : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (const char letter = lookup(word))
            return letter;
    }
    return 0;
}

char DBFCreatedLetter(TDBFFormat format, char letter)
{
    for (const auto& [from, to] : DBFFormatFacts(format).CreatedLetters) {
        // Rows whose source letter is 0 are skipped. A letter with no row, such as 'C', comes back
        // unchanged.
        if (from != 0 && from == letter)
            return to;
    }
    return letter;
}
