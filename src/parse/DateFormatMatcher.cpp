/*
 * The base matcher proposes nothing: it is disabled and treats no field as a date, so MatchFormat
 * returns empty unless a subclass overrides those. The file matcher accepts every field and asks
 * the options for the current parser on each call, turning the detected vocabulary format into the
 * parser's output form.
 */
#include "parse/DateFormatMatcher.h"

QString TDateFormatMatcher::DetectColumn(int column, const TSampleRows& rows)
{
    TDateFormatParser* parser = GetParser();
    return parser ? parser->DetectColumnFormat(rows, column) : QString();
}

bool TDateFormatMatcher::IsDateField(const QString& fieldName) const
{
    Q_UNUSED(fieldName);
    return false;
}

QString TDateFormatMatcher::MatchFormat(const QString& fieldName, int column, const TSampleRows& rows)
{
    if (!IsEnabled() || !IsDateField(fieldName) || !GetParser())
        return QString();
    return DetectColumn(column, rows);
}

QStringList TDateFormatMatcher::GetFormatChoices() const
{
    const TDateFormatParser* parser = GetParser();
    return parser ? parser->FormatChoices() : QStringList();
}

TFileDateFormatMatcher::TFileDateFormatMatcher(std::function<TDateFormatParser*()> parserOfOptions)
    : FParserOfOptions(std::move(parserOfOptions))
{
}

TDateFormatParser* TFileDateFormatMatcher::GetParser() const
{
    return FParserOfOptions ? FParserOfOptions() : nullptr;
}

QString TFileDateFormatMatcher::DetectColumn(int column, const TSampleRows& rows)
{
    TDateFormatParser* parser = GetParser();
    if (!parser)
        return QString();
    const QString format = parser->DetectColumnRawFormat(rows, column);
    // Checked on the raw vocabulary name, which arrives as "Cannot Detect" from Detect or "CANNOT
    // DETECT" when no sample is found, hence the case-insensitive compare.
    if (format.compare(QStringLiteral("CANNOT DETECT"), Qt::CaseInsensitive) == 0
        || TDateFormatDetector::IsExcelFormat(format) || format == u"yyyymm")
        return QString();
    return parser->GetOutputFormat(format);
}

bool TFileDateFormatMatcher::IsDateField(const QString& fieldName) const
{
    Q_UNUSED(fieldName);
    return true;
}
