/*
 * Builds, once per process, the ordered table of date formats that the detector tries. Each
 * vocabulary pattern is written with placeholder keys and expanded into a regular expression. It
 * is compiled twice, once for matching and once for reading parts, and each of its capture groups
 * is labeled with the component it holds by comparing the group's text with the expanded component
 * keys. DetectEntry normalizes a value, walks the table in order, skips entries whose lead
 * character cannot fit, and returns the first match; Detect turns that into a format name.
 * FindFormat maps a format name back to its entry through hash indexes built on first use.
 */
#include "parse/DateFormatDetector.h"

#include "parse/ParseText.h"

#include <QHash>

namespace {

// A placeholder key and the regular-expression text it stands for; each piece's text is one
// capture group except {TZ}, which puts an optional sign before its two groups.
struct TPiece {
    const char16_t* Key;
    const char16_t* Text;
};

// The building blocks of the vocabulary patterns.
const TPiece Pieces[] = {
    {u"{Y4}", uR"re((\d{4}))re"},
    {u"{Y2}", uR"re((\d{2}))re"},
    {u"{MW}", uR"re(([^\d\s\-\\]*))re"},
    {u"{MI}", uR"re(([0-5]?[0-9]))re"},
    {u"{M2}", uR"re((1[0-2]|0[0-9]))re"},
    {u"{M}", uR"re((1[0-2]|0?[0-9]))re"},
    {u"{D2}", uR"re(([1|2][0-9]|3[0-1]|0[0-9]))re"},
    {u"{D}", uR"re(([1|2][0-9]|3[0-1]|0?[0-9]))re"},
    {u"{H}", uR"re((2[0-4]|1[0-9]|0?[0-9]))re"},
    {u"{S}", uR"re((0?[0-9]|[1-5][0-9]))re"},
    {u"{F1}", uR"re((\d))re"},
    {u"{F3}", uR"re((\d{3}))re"},
    {u"{F6}", uR"re((\d{6}))re"},
    {u"{F7}", uR"re((\d{7}))re"},
    {u"{F9}", uR"re((\d{9}))re"},
    {u"{AP}", uR"re(([^\d\s]*))re"},
    {u"{N}", uR"re((\d*))re"},
    {u"{TZ}", uR"re([+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?)re"},
};

struct TVocabularyItem {
    const char16_t* Format;
    const char16_t* Pattern;
};

// Order decides ambiguous values, since detection stops at the first match: "05/06/2020" fits
// "mm/dd/yyyy", listed before "dd/mm/yyyy", while "25/06/2020" fails {M} and falls through to
// "dd/mm/yyyy". Values are upper-cased before matching, so literal letters such as T, Z, UTC and
// GMT are written in upper case here.
const TVocabularyItem VocabularyItems[] = {
    {u"dd/mon/yyyy:hh24:mi:ss TZR", uR"re(^{D}/{MW}/{Y4}:{H}:{MI}:{S}\s+{TZ}$)re"},
    {u"mon dd yyyy hh:miAM", uR"re(^{MW}\s+{D}\s+{Y4}\s+{H}:{MI}{AP}$)re"},
    {u"mm/dd/yyyy", uR"re(^{M}/{D}/{Y4}$)re"},
    {u"yyyy.mm.dd", uR"re(^{Y4}\.{M}\.{D}$)re"},
    {u"dd/mm/yyyy", uR"re(^{D}/{M}/{Y4}$)re"},
    {u"dd.mm.yyyy", uR"re(^{D}\.{M}\.{Y4}$)re"},
    {u"dd-mm-yyyy", uR"re(^{D}-{M}-{Y4}$)re"},
    {u"dd mon yyyy", uR"re(^{D}\s+{MW}\s+{Y4}$)re"},
    {u"mon dd, yyyy", uR"re(^{MW}\s+{D},\s+{Y4}$)re"},
    {u"hh24:mi:ss", uR"re(^{H}:{MI}:{S}$)re"},
    {u"mon dd yyyy hh:mi:ss:fffAM", uR"re(^{MW}\s+{D}\s+{Y4}\s+{H}:{MI}:{S}:{F3}{AP}$)re"},
    {u"mm-dd-yyyy", uR"re(^{M}-{D}-{Y4}$)re"},
    {u"yyyy/mm/dd", uR"re(^{Y4}/{M}/{D}$)re"},
    {u"yyyymmdd", uR"re(^{Y4}{M2}{D2}$)re"},
    {u"yyyymmddhh24miss", uR"re(^{Y4}{M2}{D2}{H}{MI}{S}$)re"},
    {u"dd mon yyyy hh24:mi:ss:fff", uR"re(^{D}\s+{MW}\s+{Y4}\s+{H}:{MI}:{S}:{F3}$)re"},
    {u"hh24:mi:ss:fff", uR"re(^{H}:{MI}:{S}:{F3}$)re"},
    {u"hh24:mi:ss AM", uR"re(^{H}:{MI}:{S}\s+{AP}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy-mm-dd hh24:mi", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}$)re"},
    {u"yyyymmdd hh24:mi:ss", uR"re(^{Y4}{M2}{D2}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.f", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F1}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.ff", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{Y2}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fff", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F3}$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.fff", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}$)re"},
    {u"yyyy.mm.dd hh24:mi:ss.fff", uR"re(^{Y4}.{M}.{D}\s+{H}:{MI}:{S}\.{F3}$)re"},
    {u"yyyy mm dd hh24:mi:ss", uR"re(^{Y4}\s+{M}\s+{D}\s+{H}:{MI}:{S}$)re"},
    {u"mm/dd/yy", uR"re(^{M}/{D}/{Y2}$)re"},
    {u"yy.mm.dd", uR"re(^{Y2}\.{M}\.{D}$)re"},
    {u"dd/mm/yy", uR"re(^{D}/{M}/{Y2}$)re"},
    {u"dd.mm.yy", uR"re(^{D}\.{M}\.{Y2}$)re"},
    {u"dd-mm-yy", uR"re(^{D}-{M}-{Y2}$)re"},
    {u"dd mon yy", uR"re(^{D}\s+{MW}\s+{Y2}$)re"},
    {u"mon dd, yy", uR"re(^{MW}\s+{D},\s+{Y2}$)re"},
    {u"mm-dd-yy", uR"re(^{M}-{D}-{Y2}$)re"},
    {u"yy/mm/dd", uR"re(^{Y2}/{M}/{D}$)re"},
    {u"yymmdd", uR"re(^{Y2}{M2}{D2}$)re"},
    {u"yyyymm", uR"re(^{Y4}{M2}$)re"},
    {u"yyyy-mm", uR"re(^{Y4}-{M2}$)re"},
    {u"mm/dd/yy hh:mi:ss AM", uR"re(^{M}/{D}/{Y2}\s+{H}:{MI}:{S}\s+{AP}$)re"},
    {u"yyyy-mm-dd", uR"re(^{Y4}-{M}-{D}$)re"},
    {u"dd/mm/yyyy hh24:mi:ss", uR"re(^{D}/{M}/{Y4}\s+{H}:{MI}:{S}$)re"},
    {u"mm.dd.yyyy hh24.mi.ss", uR"re(^{M}\.{D}\.{Y4}\s+{H}\.{MI}\.{S}$)re"},
    {u"yyyy/mm/dd hh24:mi", uR"re(^{Y4}/{M}/{D}\s+{H}:{MI}$)re"},
    {u"dd/mm/yyyy hh24:mi", uR"re(^{D}/{M}/{Y4}\s+{H}:{MI}$)re"},
    {u"dd-mon-yy", uR"re(^{D}-{MW}-{Y2}$)re"},
    {u"yyyy/mm/dd AM hh:mi:ss", uR"re(^{Y4}/{M}/{D}\s+{AP}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy-mm-dd AM hh:mi:ss", uR"re(^{Y4}-{M}-{D}\s+{AP}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy-mm-dd-hh24.mi.ss.ffffff", uR"re(^{Y4}-{M}-{D}-{H}\.{MI}\.{S}\.{F6}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.ffffff", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F6}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffff", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F7}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffffff", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F9}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffff TZR", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F7}\s+{TZ}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss.ffffffTZR", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\.{F6}{TZ}$)re"},
    {u"dy, dd mon yyyy", uR"re(^\w{3},\s+{D}\s+{MW}\s+{Y4}$)re"},
    {u"dy, dd mon yyyy hh24:mi:ss TZR", uR"re(^\w{3},\s+{D}\s+{MW}\s+{Y4}\s+{H}:{MI}:{S}\s+{TZ}$)re"},
    {u"dy mon dd yyyy hh24:mi:ss GMTTZR", uR"re(^\w{3}\s+{MW}\s+{D}\s+{Y4}\s+{H}:{MI}:{S}\s+(GMT){TZ}$)re"},
    {u"dy mon dd hh24:mi:ss TZR yyyy", uR"re(^\w{3}\s+{MW}\s+{D}\s+{H}:{MI}:{S}\s+{TZ}\s+{Y4}$)re"},
    {u"ISODate", uR"re(^ISODATE)re"},
    {u"yyyy-mm-dd hh24:mi:ssTZR", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}{TZ}$)re"},
    {u"yyyy-mm-dd hh24:mi:ssZ", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ssZ", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.fffZ", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.ffffffZ", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F6}Z$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.ffffff", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F6}$)re"},
    {u"yyyy-mm-ddThh24:mi:ss", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}$)re"},
    {u"yyyy-mm-ddThh24:mi:ssTZR", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}{TZ}$)re"},
    {u"yyyy-mm-ddThh24:mi:ss.fffTZR", uR"re(^{Y4}-{M}-{D}T{H}:{MI}:{S}\.{F3}{TZ}$)re"},
    {u"dd.mm.yyyy.", uR"re(^{D}\.{M}\.{Y4}\.$)re"},
    {u"dd.mm.yyyy. hh24:mi:ss", uR"re(^{D}\.{M}\.{Y4}\.\s+{H}:{MI}:{S}$)re"},
    {u"dd.mm.yyyy hh24:mi:ss", uR"re(^{D}\.{M}\.{Y4}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy/mm/dd hh24:mi:ss", uR"re(^{Y4}/{M}/{D}\s+{H}:{MI}:{S}$)re"},
    {u"mm/dd/yy hh24:mi:ss", uR"re(^{M}/{D}/{Y2}\s+{H}:{MI}:{S}$)re"},
    {u"dd-mm-yy hh24:mi", uR"re(^{D}-{M}-{Y2}\s+{H}:{MI}$)re"},
    {u"mm/dd/yyyy hh:mi:ss AM", uR"re(^{M}/{D}/{Y4}\s+{H}:{MI}:{S}\s+{AP}$)re"},
    {u"dd/mm/yyyy hh:mi:ss AM", uR"re(^{D}/{M}/{Y4}\s+{H}:{MI}:{S}\s+{AP}$)re"},
    {u"mm/dd/yy hh:mi AM", uR"re(^{M}/{D}/{Y2}\s+{H}:{MI}\s+{AP}$)re"},
    {u"dd/mm/yyyy hh24.mi", uR"re(^{D}/{M}/{Y4}\s+{H}\.{MI}$)re"},
    {u"yyyy_mm_dd_hh24:mi:ss", uR"re(^{Y4}_{M}_{D}_{H}:{MI}:{S}$)re"},
    {u"yyyy_mm_dd hh24:mi:ss", uR"re(^{Y4}_{M}_{D}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy_mm_dd hh24_mi_ss", uR"re(^{Y4}_{M}_{D}\s+{H}_{MI}_{S}$)re"},
    {u"yyyy:mm:dd", uR"re(^{Y4}:{M}:{D}$)re"},
    {u"yyyy:mm:dd hh24:mi:ss", uR"re(^{Y4}:{M}:{D}\s+{H}:{MI}:{S}$)re"},
    {u"yyyy:mm:dd hh24:mi:ssTZR", uR"re(^{Y4}:{M}:{D}\s+{H}:{MI}:{S}{TZ}$)re"},
    {u"yyyy-mm-dd hh24:mi:ss UTC", uR"re(^{Y4}-{M}-{D}\s+{H}:{MI}:{S}\s+(UTC)$)re"},
    {u"Excel Time", uR"re(^0\.{N}$)re"},
    {u"Excel Date", uR"re(^(\d{1,5})$)re"},
    {u"Excel DateTime", uR"re(^(\d{1,5})\.{N}$)re"},
};

// Replaces every placeholder key by its group text, piece by piece in table order; text holding no
// keys comes back unchanged. Keys are matched literally with their braces, so "{M}" does not touch
// "{M2}" or "{MW}".
QString ExpandPattern(const char16_t* pattern)
{
    QString text = QString::fromUtf16(pattern);
    for (const TPiece& piece : Pieces)
        text.replace(QString::fromUtf16(piece.Key), QString::fromUtf16(piece.Text));
    return text;
}

// Same groups in the same order as the pattern, so the components of the pattern apply.
QString ReadPattern(const QString& pattern)
{
    // The expanded seconds-then-zone text exactly as it appears in a pattern, and the zone alone,
    // built once; a pattern without that exact sequence is returned as it is.
    static const QString secondsAndZone = ExpandPattern(u"{S}{TZ}");
    static const QString zone = ExpandPattern(u"{TZ}");
    QString text = pattern;
    // The seconds alternatives are reordered so two digits are tried before one, and the zone's
    // two groups sit inside a non-capturing optional group.
    return text.replace(secondsAndZone, QStringLiteral("([1-5][0-9]|0?[0-9])(?:") + zone + QStringLiteral(")?"));
}

// The pieces of a pattern from each "(" to the next ")", in order.
QStringList GroupTexts(const QString& pattern)
{
    // Each text runs from an opening parenthesis to the first closing one after it, so a group is
    // taken whole only when it holds no inner parentheses, as holds for every expanded piece; an
    // opening parenthesis with no closing one after it ends the scan.
    QStringList texts;
    qsizetype from = pattern.indexOf(u'(');
    while (from >= 0) {
        const qsizetype to = pattern.indexOf(u')', from);
        if (to < 0)
            break;
        // Literal groups such as "(GMT)" and "(UTC)" are listed too, so the numbering matches the
        // regular expression's own group numbers.
        texts << pattern.mid(from, to - from + 1);
        from = pattern.indexOf(u'(', from + 1);
    }
    return texts;
}

// Maps a component name from Components to its enum value; an unknown name gives None.
TDateComponent ComponentOfName(const QString& name)
{
    static const QHash<QString, TDateComponent> byName {
        {QStringLiteral("YEAR_4_REG"), TDateComponent::Year4},
        {QStringLiteral("YEAR_2_REG"), TDateComponent::Year2},
        {QStringLiteral("MONTH_D_REG"), TDateComponent::Month},
        {QStringLiteral("MONTH_D_2_REG"), TDateComponent::Month2},
        {QStringLiteral("MONTH_W_REG"), TDateComponent::MonthWord},
        {QStringLiteral("DAY_REG"), TDateComponent::Day},
        {QStringLiteral("DAY_2_REG"), TDateComponent::Day2},
        {QStringLiteral("HOUR_REG"), TDateComponent::Hour},
        {QStringLiteral("MINUTE_REG"), TDateComponent::Minute},
        {QStringLiteral("SECOND_REG"), TDateComponent::Second},
        {QStringLiteral("F3_REG"), TDateComponent::Fraction3},
        {QStringLiteral("F6_REG"), TDateComponent::Fraction6},
        {QStringLiteral("F7_REG"), TDateComponent::Fraction7},
        {QStringLiteral("F9_REG"), TDateComponent::Fraction9},
    };
    return byName.value(name, TDateComponent::None);
}

// Labels a group by its exact text. The tenths group has no name in Components and is checked
// first; otherwise the first component whose expanded text equals the group wins. The zone's
// groups have the same text as {H} and {MI} and so label as Hour and Minute; groups of {AP}, {N},
// the spreadsheet patterns and the literal zone names give None.
TDateComponent ComponentOfGroup(const QString& groupText)
{
    static const QString tenths = QString::fromUtf16(uR"re((\d))re");
    if (groupText == tenths)
        return TDateComponent::Fraction1;
    for (const auto& [text, name] : TDateFormatDetector::Components()) {
        if (text == groupText)
            return ComponentOfName(name);
    }
    return TDateComponent::None;
}

// Patterns that open with a number group need a digit first (or the "|" that "[1|2]" also
// admits); a month word cannot be empty there, as a blank follows it, and holds no digit.
TDateFormatEntry::TLead LeadOf(const QString& rawPattern)
{
    // Only a key at the very start counts, and "^{M}" does not prefix "^{MW}" because its brace
    // must follow the M. Patterns opening with a three-letter day name ("\w{3}") fall through to
    // Any and are always tried.
    static const QStringList digitLeads {QStringLiteral("^{Y4}"), QStringLiteral("^{Y2}"), QStringLiteral("^{M}"),
        QStringLiteral("^{D}"), QStringLiteral("^{H}"), QStringLiteral("^0"), QStringLiteral("^(\\d")};
    for (const QString& lead : digitLeads) {
        if (rawPattern.startsWith(lead))
            return TDateFormatEntry::TLead::Digit;
    }
    if (rawPattern.startsWith(QStringLiteral("^{MW}\\s+")) || rawPattern.startsWith(QStringLiteral("^ISODATE")))
        return TDateFormatEntry::TLead::NonDigit;
    return TDateFormatEntry::TLead::Any;
}

// Entries keep the vocabulary order, which DetectEntry relies on. Groups are read from the
// matching pattern; the reading pattern has the same numbered groups.
std::vector<TDateFormatEntry> BuildVocabulary()
{
    std::vector<TDateFormatEntry> entries;
    entries.reserve(std::size(VocabularyItems));
    for (const TVocabularyItem& item : VocabularyItems) {
        TDateFormatEntry entry;
        entry.Format = QString::fromUtf16(item.Format);
        entry.Pattern = ExpandPattern(item.Pattern);
        // Compiled on first use: most runs match a few formats, or none (ISO texts need no format).
        entry.Regex = QRegularExpression(entry.Pattern);
        entry.ReadRegex = QRegularExpression(ReadPattern(entry.Pattern));
        for (const QString& group : GroupTexts(entry.Pattern))
            entry.Groups.push_back(ComponentOfGroup(group));
        // The lead is judged on the raw pattern, where the keys are still recognizable.
        entry.Lead = LeadOf(QString::fromUtf16(item.Pattern));
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

const QString& TDateFormatDetector::CannotDetect()
{
    static const QString text = QStringLiteral("Cannot Detect");
    return text;
}

const std::vector<TDateFormatEntry>& TDateFormatDetector::Vocabulary()
{
    // Function-local static: it is built on the first call, only once even under concurrent first
    // calls, and kept for the process, so references and entry pointers handed out stay valid.
    static const std::vector<TDateFormatEntry> vocabulary = BuildVocabulary();
    return vocabulary;
}

const QList<QPair<QString, QString>>& TDateFormatDetector::Components()
{
    // Built from the same Pieces table as the patterns, so a changed piece text changes both a
    // pattern and the label of its group together.
    static const QList<QPair<QString, QString>> components = [] {
        const std::pair<const char16_t*, const char16_t*> named[] = {{u"{Y4}", u"YEAR_4_REG"}, {u"{Y2}", u"YEAR_2_REG"},
            {u"{M}", u"MONTH_D_REG"}, {u"{M2}", u"MONTH_D_2_REG"}, {u"{MW}", u"MONTH_W_REG"}, {u"{D}", u"DAY_REG"},
            {u"{D2}", u"DAY_2_REG"}, {u"{H}", u"HOUR_REG"}, {u"{MI}", u"MINUTE_REG"}, {u"{S}", u"SECOND_REG"},
            {u"{F3}", u"F3_REG"}, {u"{F6}", u"F6_REG"}, {u"{F7}", u"F7_REG"}, {u"{F9}", u"F9_REG"}};
        QList<QPair<QString, QString>> list;
        for (const auto& [key, name] : named)
            list.append({ExpandPattern(key), QString::fromUtf16(name)});
        return list;
    }();
    return components;
}

const TDateFormatEntry* TDateFormatDetector::FindFormat(const QString& format)
{
    struct TIndex {
        QHash<QString, int> Exact;
        QHash<QString, int> Folded;
    };
    // Exact keeps the last index of a repeated name and Folded keeps the first of names equal
    // apart from case; both are built once and index into the static vocabulary.
    static const TIndex index = [] {
        TIndex result;
        const auto& vocabulary = Vocabulary();
        for (int i = 0; i < int(vocabulary.size()); ++i) {
            result.Exact.insert(vocabulary[i].Format, i);
            const QString folded = vocabulary[i].Format.toLower();
            if (!result.Folded.contains(folded))
                result.Folded.insert(folded, i);
        }
        return result;
    }();
    // Example: "YYYY-MM-DD" misses Exact, folds to "yyyy-mm-dd" and finds that entry; an unknown
    // name returns null.
    int at = index.Exact.value(format, -1);
    if (at < 0)
        at = index.Folded.value(format.toLower(), -1);
    return at < 0 ? nullptr : &Vocabulary()[at];
}

// A substring test ignoring case, so "Excel Date", "Excel Time" and "Excel DateTime" all count, as
// does any name containing the word.
bool TDateFormatDetector::IsExcelFormat(const QString& format)
{
    return format.toUpper().contains(QStringLiteral("EXCEL"));
}

const TDateFormatEntry* TDateFormatDetector::DetectEntry(const QString& value) const
{
    // Upper-casing lets month words and the T and Z markers match in either case; double quotes
    // and then single quotes are stripped through TParseText::Dequote.
    QString text = value.trimmed().toUpper();
    text = TParseText::Dequote(text, u'"');
    text = TParseText::Dequote(text, u'\'');
    // Blank values detect nothing.
    if (text.isEmpty())
        return nullptr;
    // The lead test lets most entries be skipped without running their expressions. A value
    // starting with a digit or "|" may match Digit entries, a value not starting with an ASCII
    // digit may match NonDigit entries, and Any entries are always tried.
    const QChar first = text.front();
    const bool asciiDigit = first >= u'0' && first <= u'9';
    const bool digitLead = asciiDigit || first == u'|';
    for (const TDateFormatEntry& entry : Vocabulary()) {
        if ((entry.Lead == TDateFormatEntry::TLead::Digit && !digitLead)
            || (entry.Lead == TDateFormatEntry::TLead::NonDigit && asciiDigit))
            continue;
        // First match wins; the returned pointer refers into the static vocabulary.
        if (entry.Regex.match(text).hasMatch())
            return &entry;
    }
    return nullptr;
}

QString TDateFormatDetector::Detect(const QString& value) const
{
    const TDateFormatEntry* entry = DetectEntry(value);
    return entry ? entry->Format : CannotDetect();
}
