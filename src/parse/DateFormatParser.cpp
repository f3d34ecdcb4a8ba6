/*
 * Converts and reads date values by vocabulary format. Initialize maps each vocabulary format to
 * the parser's output form and back through the virtual GetOutputFormat, then collects special
 * formats from FillSpecialFormats. ConvertValue resolves a format setting to a vocabulary format,
 * either detected per value or looked up from an output form. It then sends the working value
 * through ConvertSpecial or the spreadsheet-serial conversion, and then through PostProcess. The
 * helper steps edit FWorkingValue in place according to FFormat. ParseDateTime reads a value into
 * a UTC QDateTime through the entry's reading expression and group labels; the month-name and
 * AM/PM caches are cleared by Detect and SetLocale.
 */
#include "parse/DateFormatParser.h"

#include "parse/ParseText.h"
#include "platform/Exception.h"

#include <QRegularExpression>

#include <cmath>

namespace {

const QString& AutoDetectChoice()
{
    static const QString text = QStringLiteral("Auto Detect");
    return text;
}

bool IsOneOf(const QString& text, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* word : words) {
        if (text.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Exact names in any letter case; unlike IsExcelFormat, a name that merely contains "Excel" does
// not count.
bool IsExcelName(const QString& format)
{
    return IsOneOf(format, {u"Excel DateTime", u"Excel Date", u"Excel Time"});
}

// Empty cells and "N/A" in any case are passed over when a column's format is detected.
bool IsSkippedSample(const QString& value)
{
    return value.isEmpty() || value.compare(QStringLiteral("N/A"), Qt::CaseInsensitive) == 0;
}

QString CellOf(const QStringList& row, int column)
{
    // Rows may be shorter than the first row, and a missing cell reads as empty; negative columns
    // are rejected by the callers.
    return column < row.size() ? row[column] : QString();
}

// "3" -> 3, "3ch" (from "March") -> 3; text without leading digits reads as fallback.
int LeadingNumber(const QString& text, int fallback)
{
    qsizetype digits = 0;
    while (digits < text.size() && digits < 4 && text[digits].isDigit())
        ++digits;
    return digits == 0 ? fallback : text.left(digits).toInt();
}

// A fraction of any length as milliseconds: "1" -> 100, "12" -> 120, "1234567" -> 123.
int FractionMilliseconds(const QString& digits)
{
    return digits.left(3).leftJustified(3, u'0').toInt();
}

QDateTime NoDate()
{
    // Returned by ParseDateTime when no format or no match is found, instead of throwing.
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
}

// Days since 1899-12-30 with the time of day as fraction.
bool SerialToDateTime(double serial, QDate& date, QTime& time)
{
    // The bound keeps day counts within about 8,200 years of the epoch; NaN, infinities and larger
    // magnitudes fail.
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
        return false;
    double whole = std::trunc(serial);
    // The time comes from the magnitude of the fraction, so -1.25 gives 1899-12-29 06:00. Rounding
    // can reach a full day, for example 0.9999999999 rounds to 86400000 ms, which becomes 00:00 of
    // the next day.
    qint64 msecs = std::llround(std::fabs(serial - whole) * 86400000.0);
    if (msecs >= 86400000) {
        msecs -= 86400000;
        whole += serial < 0 ? -1 : 1;
    }
    // Example: 45000.5 is 2023-03-15 12:00:00.
    date = QDate(1899, 12, 30).addDays(qint64(whole));
    time = QTime::fromMSecsSinceStartOfDay(int(msecs));
    return date.isValid() && time.isValid();
}

} // namespace

TDateFormatParser::TDateFormatParser(const QLocale& locale)
    : TDateFormatParser(locale, TDeferInitialize {})
{
    // Virtual calls made while the base is being constructed reach the base versions, so a
    // subclass whose output forms or special formats differ has to use the deferring constructor
    // and call Initialize itself once it is built.
    Initialize();
}

TDateFormatParser::TDateFormatParser(const QLocale& locale, TDeferInitialize)
    : FLocale(locale)
    , FLocaleTranslator(std::make_unique<TDateLocaleTranslator>(locale))
{
}

TDateFormatParser::~TDateFormatParser() = default;

void TDateFormatParser::Initialize()
{
    const auto& vocabulary = TDateFormatDetector::Vocabulary();
    FOutputForms.clear();
    FOutputExact.clear();
    FOutputFolded.clear();
    for (int i = 0; i < int(vocabulary.size()); ++i) {
        // Several vocabulary formats can share one output form; the indexes keep the first, so
        // OutputFormatSource maps a shared form to the earliest format.
        const QString output = GetOutputFormat(vocabulary[i].Format);
        FOutputForms << output;
        if (!FOutputExact.contains(output))
            FOutputExact.insert(output, i);
        const QString folded = output.toLower();
        if (!FOutputFolded.contains(folded))
            FOutputFolded.insert(folded, i);
    }
    FSpecialFormats.clear();
    FSpecialKeys.clear();
    FillSpecialFormats();
    // "Auto Detect" always comes first, followed by one output form per vocabulary entry, repeats
    // included.
    FFormatChoices = QStringList {AutoDetectChoice()} + FOutputForms;
}

void TDateFormatParser::SetLocale(const QLocale& locale)
{
    FLocale = locale;
    FLocaleTranslator = std::make_unique<TDateLocaleTranslator>(locale);
    // The caches name formats whose values held words of the old locale, so they are cleared.
    ResetCaches();
}

void TDateFormatParser::AddSpecialFormat(const QString& format)
{
    FSpecialFormats << format;
    FSpecialKeys.insert(format.toLower());
}

void TDateFormatParser::FillSpecialFormats() { }

void TDateFormatParser::ConvertSpecial() { }

void TDateFormatParser::PostProcess() { }

QString TDateFormatParser::GetOutputFormat(const QString& format) const
{
    return format;
}

QString TDateFormatParser::DetectOutputFormat(const QString& value)
{
    // "Cannot Detect" also passes through GetOutputFormat, so it is compared ignoring case and
    // then replaced by the default output form.
    const QString output = GetOutputFormat(Detect(value));
    if (output.compare(TDateFormatDetector::CannotDetect(), Qt::CaseInsensitive) == 0)
        return DefaultFormat();
    return output;
}

QString TDateFormatParser::GetFunctionFormat(const QString& format) const
{
    return format;
}

void TDateFormatParser::ResetCaches()
{
    FMonthNameFormats.clear();
    FAmPmFormats.clear();
}

QString TDateFormatParser::DefaultFormat() const
{
    return GetOutputFormat(QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
}

QString TDateFormatParser::Detect(const QString& value)
{
    // Every detection here clears the month-name and AM/PM caches; ConvertValue's per-record
    // detection calls the detector directly and so keeps them.
    ResetCaches();
    return FDetector.Detect(value);
}

QString TDateFormatParser::FormatPattern(const QString& format) const
{
    const TDateFormatEntry* entry = TDateFormatDetector::FindFormat(format);
    return entry ? entry->Pattern : QString();
}

QString TDateFormatParser::OutputFormatSource(const QString& outputForm) const
{
    // Maps an output form back to its vocabulary format, trying the exact spelling first and then
    // ignoring case; an unknown form gives an empty string.
    int at = FOutputExact.value(outputForm, -1);
    if (at < 0)
        at = FOutputFolded.value(outputForm.toLower(), -1);
    return at < 0 ? QString() : TDateFormatDetector::Vocabulary()[at].Format;
}

QString TDateFormatParser::ConvertValue(const QString& value, const QString& formatSetting)
{
    FWorkingValue = value;
    // An empty value returns before the format fields are set, so they keep the values from the
    // previous call.
    if (value.isEmpty())
        return value;
    FFormatSetting = formatSetting;
    // "detect per record" in any case detects each value. Any other setting is taken as an output
    // form and mapped to its vocabulary format, or used unchanged when it is not one, as with a
    // vocabulary name given directly.
    if (formatSetting.compare(QStringLiteral("detect per record"), Qt::CaseInsensitive) == 0) {
        FFormat = FDetector.Detect(value);
    } else {
        const QString source = OutputFormatSource(formatSetting);
        FFormat = source.isEmpty() ? formatSetting : source;
    }
    // Special formats and spreadsheet serials are exclusive branches; PostProcess runs for every
    // non-empty value.
    if (IsSpecialFormat(FFormat))
        ConvertSpecial();
    else if (IsExcelName(FFormat))
        FWorkingValue = ConvertExcel(FWorkingValue);
    PostProcess();
    return FWorkingValue;
}

double TDateFormatParser::ReadExcelSerial(const QString& value) const
{
    // Serials are written with "." whatever the locale; other texts are read the user's way.
    const QString text = value.trimmed();
    bool ok = false;
    double serial = 0;
    // Example: "45000.5" is read through the C locale. "45000,5" has no '.' and is read by the
    // user's locale, giving 45000.5 under a comma-decimal locale. Text that neither can read, or a
    // non-finite result, becomes 0.
    if (text.contains(u'.'))
        serial = QLocale::c().toDouble(text, &ok);
    if (!ok)
        serial = FLocale.toDouble(text, &ok);
    return ok && std::isfinite(serial) ? serial : 0;
}

QString TDateFormatParser::ConvertExcel(const QString& value) const
{
    const double serial = ReadExcelSerial(value);
    QDate date;
    QTime time;
    if (!SerialToDateTime(serial, date, time))
        return value;
    // A fixed ":" so the destination can read the time whatever the user's locale.
    if (serial < 1)
        return time.toString(QStringLiteral("HH:mm:ss"));
    // A decimal mark in the text keeps the time even at midnight: "45000.0" gives "2023-03-15
    // 00:00:00", while "45000" gives "2023-03-15".
    if (value.contains(u'.') || value.contains(FLocale.decimalPoint()))
        return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

void TDateFormatParser::ReplaceMonthNames()
{
    // A format already seen with local month names is translated without checking again. Otherwise
    // only formats holding "MON" in any case, whose value contains a local month name, are
    // translated and remembered.
    if (FMonthNameFormats.contains(FFormat, Qt::CaseInsensitive)) {
        FWorkingValue = FLocaleTranslator->ReplaceLocalMonths(FWorkingValue);
    } else if (FFormat.contains(QStringLiteral("MON"), Qt::CaseInsensitive)
        && FLocaleTranslator->ContainsLocalMonth(FWorkingValue)) {
        FMonthNameFormats << FFormat;
        FWorkingValue = FLocaleTranslator->ReplaceLocalMonths(FWorkingValue);
    }
}

void TDateFormatParser::ReplaceAmPmWords()
{
    if (FAmPmFormats.contains(FFormat, Qt::CaseInsensitive)) {
        FWorkingValue = FLocaleTranslator->ReplaceLocalAmPm(FWorkingValue);
    } else if (FFormat.contains(QStringLiteral("AM")) && FLocaleTranslator->ContainsLocalAmPm(FWorkingValue)) {
        FAmPmFormats << FFormat;
        FWorkingValue = FLocaleTranslator->ReplaceLocalAmPm(FWorkingValue);
    }
}

QString TDateFormatParser::IsoDateInner(const QString& value)
{
    // ISODate("...") in any letter case.
    static const QRegularExpression wrapper(
        QStringLiteral(R"re(ISODate\(\s*(["']?)(.*?)\1\s*\))re"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = wrapper.match(value);
    return match.hasMatch() ? match.captured(2) : QString();
}

void TDateFormatParser::ExtractIsoDate()
{
    // Runs only when the format name holds "ISODate" spelled with this letter case.
    if (!FFormat.contains(QStringLiteral("ISODate")))
        return;
    // A value without the wrapper is left whole rather than emptied.
    const QString inner = IsoDateInner(FWorkingValue);
    if (!inner.isEmpty())
        FWorkingValue = inner;
}

QString TDateFormatParser::WithoutTimeZone(const QString& value)
{
    // Only a signed offset after a time is a zone, so a date's day or a time's seconds stay.
    static const QRegularExpression zone(QStringLiteral(R"re([+\-](2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)re"));
    QString result = value;
    const QRegularExpressionMatch match = zone.match(result);
    // Example: "2020-01-02 10:20:30+05:30" loses "+05:30". In "2020-01-02" the "-02" also fits the
    // zone pattern, but nothing before it holds a ':', so it stays.
    if (match.hasMatch() && result.left(match.capturedStart(0)).contains(u':'))
        result.truncate(match.capturedStart(0));
    // Only one named zone is removed, and only when it ends the text.
    if (result.endsWith(QStringLiteral("GMT")))
        result = TParseText::Before(result, QStringLiteral("GMT"));
    else if (result.endsWith(QStringLiteral("UTC")))
        result = TParseText::Before(result, QStringLiteral("UTC"));
    // The blank that set the zone apart goes with it.
    while (result.endsWith(u' ') || result.endsWith(u'\t'))
        result.chop(1);
    return result;
}

void TDateFormatParser::RemoveTimeZone()
{
    if (FFormat.contains(QStringLiteral("TZR")) || FFormat.contains(QStringLiteral("ISODate")))
        FWorkingValue = WithoutTimeZone(FWorkingValue);
}

void TDateFormatParser::RemoveFinalZ()
{
    // Drops one trailing upper-case 'Z' whatever FFormat is.
    if (FWorkingValue.endsWith(u'Z'))
        FWorkingValue.chop(1);
}

void TDateFormatParser::RemoveFraction()
{
    // Any lower-case 'f' in the format name counts as a fraction token.
    if (!FFormat.contains(u'f') && !FFormat.contains(QStringLiteral("ISODate")))
        return;
    // A fraction is a fourth number after hours, minutes and seconds; a value without one
    // keeps its seconds.
    static const QRegularExpression fraction(
        QStringLiteral(R"re(\d{1,2}[:.]\d{1,2}[:.]\d{1,2}([:.]\d{1,9})\s?[A|a|P|p]?[M|m]?$)re"));
    // Example: "10:20:30.123 PM" becomes "10:20:30 PM", while "10:20:30" has no fourth number and
    // is left alone.
    const QRegularExpressionMatch match = fraction.match(FWorkingValue);
    if (match.hasMatch())
        FWorkingValue.remove(match.capturedStart(1), match.capturedLength(1));
}

void TDateFormatParser::ReplaceIsoSeparator()
{
    // The "T" between date and time; a "T" inside a word (Tue, OCT) stays.
    for (qsizetype i = 1; i + 1 < FWorkingValue.size(); ++i) {
        // Only the first T with a digit on each side changes; a lower-case 't' is not taken as a
        // separator.
        if (FWorkingValue[i] == u'T' && FWorkingValue[i - 1].isDigit() && FWorkingValue[i + 1].isDigit()) {
            FWorkingValue[i] = u' ';
            return;
        }
    }
}

void TDateFormatParser::RemoveDayName()
{
    if (!FFormat.contains(QStringLiteral("dy")))
        return;
    // With "dy," the day name ends at the comma, otherwise at a blank; a value without the
    // separator is left as it is.
    const QString separator = FFormat.contains(QStringLiteral("dy,")) ? QStringLiteral(",") : QStringLiteral(" ");
    if (FWorkingValue.contains(separator))
        FWorkingValue = TParseText::After(FWorkingValue, separator).trimmed();
}

QString TDateFormatParser::FunctionFormat(const QString& format) const
{
    // A wrapped ISODate value is described by the output form of the full ISO layout with fraction
    // and zone.
    if (format.contains(QStringLiteral("ISODATE"), Qt::CaseInsensitive))
        return GetOutputFormat(QStringLiteral("yyyy-mm-ddThh24:mi:ss.fffTZR"));
    return GetOutputFormat(format);
}

QString TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, int column)
{
    QString result = DefaultFormat();
    // The column is checked against the first row only; later rows that are shorter give empty
    // cells through CellOf, which are skipped.
    if (rows.isEmpty() || column < 0 || column >= rows.front().size())
        return result;
    // The last value that counts decides, so look from the end.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        const QString value = CellOf(*row, column);
        if (!IsSkippedSample(value)) {
            result = Detect(value);
            break;
        }
    }
    if (result.compare(TDateFormatDetector::CannotDetect(), Qt::CaseInsensitive) == 0)
        result = DefaultFormat();
    // A detected vocabulary format becomes its output form here; the default is already an output
    // form and is not converted twice.
    if (result != DefaultFormat())
        result = GetOutputFormat(result);
    return result;
}

QString TDateFormatParser::DetectColumnRawFormat(const TSampleRows& rows, int column)
{
    // Unlike DetectColumnFormat, this skips only empty cells and not "N/A", and it returns the
    // vocabulary name rather than the output form; "CANNOT DETECT" means no sample was found.
    QString result = QStringLiteral("CANNOT DETECT");
    if (rows.isEmpty() || column < 0 || column >= rows.front().size())
        return result;
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        const QString value = CellOf(*row, column);
        if (!value.isEmpty())
            return Detect(value);
    }
    return result;
}

const TDateFormatEntry* TDateFormatParser::ResolveFormat(const QString& format, const QString& value) const
{
    // Tried in order: a vocabulary name, then an output form mapped back, then per-value
    // detection. Anything else gives null, and ParseDateTime then returns NoDate.
    if (const TDateFormatEntry* entry = TDateFormatDetector::FindFormat(format))
        return entry;
    const QString source = OutputFormatSource(format);
    if (!source.isEmpty())
        return TDateFormatDetector::FindFormat(source);
    if (format.compare(QStringLiteral("detect per record"), Qt::CaseInsensitive) == 0)
        return FDetector.DetectEntry(value);
    return nullptr;
}

QDateTime TDateFormatParser::ParseDateTime(const QString& value, const QString& format) const
{
    const TDateFormatEntry* entry = ResolveFormat(format, value);
    if (!entry)
        return NoDate();
    // The inner text is detected afresh; an inner value that is itself ISODate returns NoDate
    // rather than recursing again.
    if (entry->Format == u"ISODate") {
        // The date-time inside the wrapper, read in its own format.
        const QString inner = IsoDateInner(value);
        const TDateFormatEntry* innerEntry = inner.isEmpty() ? nullptr : FDetector.DetectEntry(inner);
        if (!innerEntry || innerEntry->Format == u"ISODate")
            return NoDate();
        return ParseDateTime(inner, innerEntry->Format);
    }
    // Detection looks past blanks, quotes and letter case, so reading does too.
    QRegularExpressionMatch match = entry->ReadRegex.match(value);
    if (!match.hasMatch()) {
        const QString cleaned = TParseText::Dequote(TParseText::Dequote(value.trimmed(), u'"'), u'\'');
        match = entry->ReadRegex.match(cleaned);
        if (!match.hasMatch())
            match = entry->ReadRegex.match(cleaned.toUpper());
    }
    if (!match.hasMatch())
        return NoDate();
    if (IsExcelName(entry->Format)) {
        QDate date;
        QTime time;
        // The whole match is the serial. A matching serial outside the range SerialToDateTime
        // accepts throws, while a value that does not match returned NoDate above.
        if (!SerialToDateTime(ReadExcelSerial(match.captured(0)), date, time))
            throw TException(QStringLiteral("'%1' is not a valid date and time").arg(value));
        return QDateTime(date, time, Qt::UTC);
    }

    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool yearTaken = false, hourTaken = false, minuteTaken = false;
    QString fraction;
    // lastCapturedIndex stops the loop at the last group that took part. Empty captures, such as
    // an absent zone or an empty month word, leave the defaults of 1900-01-01 00:00:00.
    const int groups = std::min<int>(int(entry->Groups.size()), match.lastCapturedIndex());
    for (int i = 1; i <= groups; ++i) {
        const QString r = match.captured(i).trimmed();
        if (r.isEmpty())
            continue;
        switch (entry->Groups[i - 1]) {
        case TDateComponent::Year4:
            year = r.toInt();
            yearTaken = true;
            break;
        case TDateComponent::Year2:
            // The two-digit group after a full year is the hundredths of "ss.ff".
            if (yearTaken) {
                // Example: in "yyyy-mm-dd hh24:mi:ss.ff", "2020-01-02 03:04:05.12" gives a
                // fraction of 120 ms.
                fraction = r;
            } else {
                // 00 to 69 are this century and 70 to 99 the last, as the destination database reads "%y".
                year = r.toInt() + (r.toInt() < 70 ? 2000 : 1900);
                yearTaken = true;
            }
            break;
        case TDateComponent::Month:
        case TDateComponent::Month2:
            month = r.toInt();
            break;
        case TDateComponent::MonthWord:
            // The translator's month number may carry trailing letters; text without leading
            // digits gives January.
            month = LeadingNumber(FLocaleTranslator->MonthNumber(r), 1);
            break;
        case TDateComponent::Day:
        case TDateComponent::Day2:
            day = r.toInt();
            break;
        case TDateComponent::Hour:
            // A zone's hour and minute come later and must not overwrite the time.
            if (!hourTaken)
                hour = r.toInt();
            // The zone's groups are labeled Hour and Minute too: in "10:20:30+05:30" the hour 10
            // and the minute 20 are kept, and 05 and 30 are ignored.
            hourTaken = true;
            break;
        case TDateComponent::Minute:
            if (!minuteTaken)
                minute = r.toInt();
            minuteTaken = true;
            break;
        case TDateComponent::Second:
            // No zone group is labeled Second, so seconds are taken directly.
            second = r.toInt();
            break;
        case TDateComponent::Fraction1:
        case TDateComponent::Fraction3:
        case TDateComponent::Fraction6:
        case TDateComponent::Fraction7:
        case TDateComponent::Fraction9:
            fraction = r;
            break;
        case TDateComponent::None:
            break;
        }
    }

    // A 12-hour clock: 12 AM is midnight, 12 PM noon.
    const bool hasAmPmToken = entry->Format.contains(QStringLiteral("AM"));
    QString marker = value;
    // Local AM/PM words are turned into AM and PM before the check, but only for formats with an
    // AM token.
    if (hasAmPmToken && FLocaleTranslator->ContainsLocalAmPm(value))
        marker = FLocaleTranslator->ReplaceLocalAmPm(value);
    marker = marker.toUpper();
    // Any "PM" in the upper-cased value moves hours below 12 into the afternoon, so 3 PM is 15; 12
    // AM becomes 0 only when the format has the AM token.
    if (marker.contains(QStringLiteral("PM"))) {
        if (hour < 12)
            hour += 12;
    } else if (hasAmPmToken && hour == 12 && marker.contains(QStringLiteral("AM"))) {
        hour = 0;
    }

    const QDate date(year, month, day);
    const QTime time(hour, minute, second, fraction.isEmpty() ? 0 : FractionMilliseconds(fraction));
    // A value the pattern admits but the calendar does not, such as 31/02/2020 or hour 24, throws
    // rather than returning NoDate.
    if (!date.isValid() || !time.isValid())
        throw TException(QStringLiteral("'%1' is not a valid date and time for the format '%2'").arg(value, format));
    return QDateTime(date, time, Qt::UTC);
}
