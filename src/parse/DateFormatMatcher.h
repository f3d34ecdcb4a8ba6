#pragma once

#include "parse/DateFormatParser.h"

#include <QString>
#include <QStringList>

#include <functional>

// Proposes a date format for a field from sample values of its source column.
class TDateFormatMatcher {
public:
    TDateFormatMatcher() = default;
    virtual ~TDateFormatMatcher() = default;
    TDateFormatMatcher(const TDateFormatMatcher&) = delete;
    TDateFormatMatcher& operator=(const TDateFormatMatcher&) = delete;

    virtual TDateFormatParser* GetParser() const { return nullptr; }
    virtual QString DetectColumn(int column, const TSampleRows& rows);
    virtual bool IsEnabled() const { return false; }
    virtual bool IsDateField(const QString& fieldName) const;

    // Empty when the matcher proposes nothing for the field.
    QString MatchFormat(const QString& fieldName, int column, const TSampleRows& rows);
    // "Auto Detect" and the output forms of the parser; empty without a parser.
    QStringList GetFormatChoices() const;
};

// For file destinations: every field may hold dates; spreadsheet serials and "yyyymm" are
// never proposed, since plain numbers look like them.
class TFileDateFormatMatcher : public TDateFormatMatcher {
public:
    // The parser belongs to the destination options and may be replaced there, so it is asked
    // for each time; not owned.
    explicit TFileDateFormatMatcher(std::function<TDateFormatParser*()> parserOfOptions);

    TDateFormatParser* GetParser() const override;
    QString DetectColumn(int column, const TSampleRows& rows) override;
    bool IsEnabled() const override { return true; }
    bool IsDateField(const QString& fieldName) const override;

private:
    std::function<TDateFormatParser*()> FParserOfOptions;
};
