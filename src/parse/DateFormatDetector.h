#pragma once

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <vector>

// What a capture group of a vocabulary pattern holds, found from the group's text.
enum class TDateComponent : std::uint8_t {
    None,
    Year4,
    Year2,
    Month,
    Month2,
    MonthWord,
    Day,
    Day2,
    Hour,
    Minute,
    Second,
    Fraction1, // "(\d)": read as tenths, though it carries no component name
    Fraction3,
    Fraction6,
    Fraction7,
    Fraction9
};

// One format of the vocabulary: its token text, its regular expression and what each capture
// group of the expression holds.
struct TDateFormatEntry {
    QString Format;
    QString Pattern;
    QRegularExpression Regex;
    // The expression for reading the parts: where the seconds run straight into a zone, the seconds
    // take both digits and the zone may be missing, so "10:20:35" never reads as 3 seconds and zone 5.
    QRegularExpression ReadRegex;
    std::vector<TDateComponent> Groups; // group 1 first
    // What the first character of a matching text must be, so most expressions are skipped
    // without running them.
    enum class TLead : std::uint8_t { Any, Digit, NonDigit } Lead = TLead::Any;
};

// The fixed vocabulary of date formats, tried in order; the first pattern that matches a value
// names its format. Expressions are compiled once per process.
class TDateFormatDetector {
public:
    static const QString& CannotDetect(); // "Cannot Detect"

    static const std::vector<TDateFormatEntry>& Vocabulary();
    // Group text = component name ("(\d{4})" = "YEAR_4_REG", ...), the fourteen named components.
    static const QList<QPair<QString, QString>>& Components();
    // The entry of a vocabulary format; an exact spelling wins over one that differs in case.
    static const TDateFormatEntry* FindFormat(const QString& format);
    static bool IsExcelFormat(const QString& format);

    // The format name of a value, or "Cannot Detect".
    QString Detect(const QString& value) const;
    // The entry whose pattern a value matches first; null when none.
    const TDateFormatEntry* DetectEntry(const QString& value) const;
};
