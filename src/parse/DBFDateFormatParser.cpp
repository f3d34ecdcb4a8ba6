/*
 * Parses dates for the DBF kind from a fixed table of special format strings. Each format has a
 * rule that rewrites a raw value toward year-month-day order. FillSpecialFormats registers every
 * format with the base parser. ConvertSpecial looks up the current format case-insensitively and
 * applies its rule to the working value. PostProcess then runs a fixed sequence of base cleanups,
 * and GetOutputFormat rewrites format tokens for output. The rule table and its lookup hash are
 * each built once, on first use, and the hash points into the table.
 */
#include "parse/DBFDateFormatParser.h"

#include "parse/ParseText.h"

#include <QHash>

#include <functional>

namespace {

using T = TParseText;
using TRule = std::function<QString(const QString&)>;

// The text is taken by value, so the replacement changes only the copy and never the caller's
// string.
QString Replaced(QString text, QChar what, QChar with)
{
    return text.replace(what, with);
}

// "31.12.2019." -> "2019-12-31".
QString DayMonthYearWithDot(const QString& v)
{
    const QString afterDay = T::After(v, QStringLiteral("."));
    return T::Before(T::After(afterDay, QStringLiteral(".")), QStringLiteral(".")) + u'-'
        + T::Before(afterDay, QStringLiteral(".")) + u'-' + T::Before(v, QStringLiteral("."));
}

// "31/12/19" (any separator) -> "19-12-31"; other lengths are left as they are.
QString ShortDayMonthYear(const QString& v)
{
    return v.size() == 8 ? T::Slice(v, 7, 8) + u'-' + T::Slice(v, 4, 5) + u'-' + T::Slice(v, 1, 2) : v;
}

QString ReplaceNext(const QString& text, QChar what, const QString& with)
{
    return T::ReplaceFirst(text, QString(what), with);
}

// Pairs a format literal with the function that rewrites a value given in that format.
struct TSpecialRule {
    const char16_t* Format;
    TRule Rule;
};

// The formats the DBF kind rewrites, in order; a value that does not meet a rule's length
// condition is left as it is.
const std::vector<TSpecialRule>& Rules()
{
    // Static, so every rule shares one blank separator instead of building it on each call.
    static const QString sp = QStringLiteral(" ");
    static const std::vector<TSpecialRule> rules = {
        {u"yyyy.mm.dd", [](const QString& v) { return Replaced(v, u'.', u'-'); }},
        {u"dd.mm.yyyy", [](const QString& v) { return Replaced(v, u'.', u'-'); }},
        {u"yyyymmdd",
            [](const QString& v) {
                // Slice bounds are one-based and inclusive: "20191231" becomes "2019-12-31". Any
                // other length is returned unchanged.
                return v.size() == 8 ? T::Slice(v, 1, 4) + u'-' + T::Slice(v, 5, 6) + u'-' + T::Slice(v, 7, 8) : v;
            }},
        {u"yyyymm",
            [](const QString& v) { return T::Slice(v, 1, 4) + u'-' + T::Slice(v, 5, 6) + QStringLiteral("-01"); }},
        {u"yymmdd",
            [](const QString& v) {
                // "191231" becomes "19-12-31". Values that are not six characters long pass
                // through.
                return v.size() == 6 ? T::Slice(v, 1, 2) + u'-' + T::Slice(v, 3, 4) + u'-' + T::Slice(v, 5, 6) : v;
            }},
        {u"dd/mm/yy", ShortDayMonthYear},
        {u"dd.mm.yy", ShortDayMonthYear},
        {u"dd-mm-yy", ShortDayMonthYear},
        {u"yy.mm.dd", [](const QString& v) { return v.size() == 8 ? Replaced(v, u'.', u'-') : v; }},
        {u"yy/mm/dd", [](const QString& v) { return v.size() == 8 ? Replaced(v, u'/', u'-') : v; }},
        {u"dd mon yy",
            [](const QString& v) {
                if (v.size() < 9)
                    return v;
                // "05 Mar 19" becomes "19 Mar 05": the last two characters, then the word between
                // the first two blanks, then the first word. Values shorter than nine characters
                // are left alone.
                return T::Right(v, 2) + sp + T::Between(v, sp, sp).trimmed() + sp + T::Before(v, sp).trimmed();
            }},
        {u"mon dd, yy",
            [](const QString& v) {
                if (v.size() < 9)
                    return v;
                // "Mar 05, 19" becomes "19 Mar 05": the text after the comma, then the first word,
                // then the text between the first blank and the comma.
                return T::After(v, QStringLiteral(",")).trimmed() + sp + T::Before(v, sp).trimmed() + sp
                    + T::Between(v, sp, QStringLiteral(",")).trimmed();
            }},
        {u"yyyy-mm-ddThh24:mi:ss.fff", [](const QString& v) { return Replaced(v, u'T', u' '); }},
        {u"mm.dd.yyyy hh24.mi.ss",
            [](const QString& v) {
                // "12.31.2019 10.20.30" becomes "12/31/2019 10:20:30". The date keeps its
                // month-first order and only the separators change.
                return Replaced(T::Before(v, sp), u'.', u'/') + sp + Replaced(T::After(v, sp), u'.', u':');
            }},
        {u"dd.mm.yyyy hh24:mi:ss",
            [](const QString& v) {
                const QString d = T::Before(v, sp);
                const QString afterDay = T::After(d, QStringLiteral("."));
                // "31.12.2019 10:20:30" becomes "2019-12-31 10:20:30". The time after the first
                // blank is kept as it is.
                return T::After(afterDay, QStringLiteral(".")) + u'-' + T::Before(afterDay, QStringLiteral(".")) + u'-'
                    + T::Before(d, QStringLiteral(".")) + sp + T::After(v, sp);
            }},
        {u"yyyymmdd hh24:mi:ss",
            [](const QString& v) {
                const QString d = T::Before(v, sp);
                return T::Slice(d, 1, 4) + u'-' + T::Slice(d, 5, 6) + u'-' + T::Slice(d, 7, 8) + sp + T::After(v, sp);
            }},
        {u"yyyy_mm_dd_hh24:mi:ss",
            [](const QString& v) {
                // The first two underscores become dashes and the third becomes a blank:
                // "2019_12_31_10:20:30" becomes "2019-12-31 10:20:30".
                return ReplaceNext(
                    ReplaceNext(ReplaceNext(v, u'_', QStringLiteral("-")), u'_', QStringLiteral("-")), u'_', sp);
            }},
        {u"yyyy-mm-dd-hh24.mi.ss.ffffff",
            [](const QString& v) { return v.size() >= 19 ? T::Slice(v, 1, 10) + sp + T::Slice(v, 12, v.size()) : v; }},
        {u"yyyy-mm-dd hh24.mi.ss.ff", [](const QString& v) { return v.size() >= 22 ? T::Slice(v, 1, 19) : v; }},
        {u"yyyy.mm.dd hh24:mi:ss.fff",
            [](const QString& v) { return v.size() >= 22 ? Replaced(T::Slice(v, 1, 19), u'.', u'-') : v; }},
        {u"yyyymmddhh24miss",
            [](const QString& v) {
                // This rule has no length check. "20191231102030" becomes "2019-12-31 10:20:30".
                return T::Slice(v, 1, 4) + u'-' + T::Slice(v, 5, 6) + u'-' + T::Slice(v, 7, 8) + sp + T::Slice(v, 9, 10)
                    + u':' + T::Slice(v, 11, 12) + u':' + T::Slice(v, 13, 14);
            }},
        {u"dd.mm.yyyy.", [](const QString& v) { return DayMonthYearWithDot(v); }},
        {u"dd.mm.yyyy. hh24:mi:ss",
            [](const QString& v) { return DayMonthYearWithDot(T::Before(v, sp)) + sp + T::After(v, sp); }},
        {u"yyyy:mm:dd", [](const QString& v) { return Replaced(v, u':', u'-'); }},
        {u"yyyy:mm:dd hh24:mi:ss",
            [](const QString& v) { return Replaced(T::Before(v, sp), u':', u'-') + sp + T::After(v, sp); }},
        {u"yyyy:mm:dd hh24:mi:ssTZR",
            [](const QString& v) { return Replaced(T::Before(v, sp), u':', u'-') + sp + T::After(v, sp); }},
        {u"dy mon dd hh24:mi:ss TZR yyyy",
            [](const QString& v) {
                // "Tue Mar 05 10:20:30 +0800 2019" -> "Tue Mar 05  2019 10:20:30": the year moves before
                // the time and the zone (the last word before the year, of any length) goes.
                const QString year = T::Right(v, 4);
                QString rest = T::DropRight(v, 5).trimmed();
                const qsizetype lastBlank = rest.lastIndexOf(u' ');
                // When no blank is left after the year is dropped, rest becomes empty, so time is
                // empty too and the result is just the blank, the year and a blank.
                rest = lastBlank < 0 ? QString() : rest.left(lastBlank).trimmed();
                const QString time = T::Right(rest, 8);
                return T::ReplaceFirst(rest, time, sp) + year + sp + time;
            }},
    };
    return rules;
}

const QHash<QString, const TRule*>& RulesByFormat()
{
    static const QHash<QString, const TRule*> byFormat = [] {
        QHash<QString, const TRule*> result;
        for (const TSpecialRule& rule : Rules())
            result.insert(QString::fromUtf16(rule.Format).toLower(), &rule.Rule);
        return result;
    }();
    return byFormat;
}

} // namespace

// Construction is deferred in the base and Initialize is called from this body, so any virtual
// call Initialize makes reaches this class's overrides.
TDBFDateFormatParser::TDBFDateFormatParser(const QLocale& locale)
    : TDateFormatParser(locale, TDeferInitialize {})
{
    Initialize();
}

void TDBFDateFormatParser::FillSpecialFormats()
{
    for (const TSpecialRule& rule : Rules())
        AddSpecialFormat(QString::fromUtf16(rule.Format));
}

void TDBFDateFormatParser::ConvertSpecial()
{
    // A format without a rule yields nullptr from the lookup, and the working value is left
    // untouched.
    if (const TRule* rule = RulesByFormat().value(Format().toLower(), nullptr))
        SetWorkingValue((*rule)(WorkingValue()));
}

void TDBFDateFormatParser::PostProcess()
{
    ReplaceMonthNames();
    ReplaceAmPmWords();
    ExtractIsoDate();
    RemoveTimeZone();
    RemoveFinalZ();
    RemoveFraction();
    ReplaceIsoSeparator();
    RemoveDayName();
}

QString TDBFDateFormatParser::GetOutputFormat(const QString& format) const
{
    QString output = format;
    // "hh24" is shortened first, then every "f" becomes "n": "yyyy-mm-ddThh24:mi:ss.fff" turns
    // into "yyyy-mm-ddThh:mi:ss.nnn".
    output.replace(QStringLiteral("hh24"), QStringLiteral("hh"));
    output.replace(u'f', u'n');
    return output;
}
