#pragma once

#include "parse/DateFormatDetector.h"
#include "parse/DateLocaleTranslator.h"
#include "platform/Object.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// Sample rows of a source: each row holds the column texts in source column order.
using TSampleRows = QList<QStringList>;

// Knows the date-format vocabulary; detects the format of a value, converts a value into the
// text a destination kind accepts, and reads a value into a date-time. The generic parser converts
// nothing itself; each destination kind's parser adds its own rules. One parser serves one thread.
class TDateFormatParser : public TObject {
public:
    explicit TDateFormatParser(const QLocale& locale = QLocale());
    ~TDateFormatParser() override;
    TDateFormatParser(const TDateFormatParser&) = delete;
    TDateFormatParser& operator=(const TDateFormatParser&) = delete;

    // The user's locale: month names and AM/PM words, number reading of spreadsheet serials.
    const QLocale& Locale() const { return FLocale; }
    void SetLocale(const QLocale& locale);

    virtual void FillSpecialFormats();
    virtual void ConvertSpecial();
    virtual void PostProcess();
    virtual QString GetOutputFormat(const QString& format) const;
    virtual QString DetectOutputFormat(const QString& value);
    virtual QString GetFunctionFormat(const QString& format) const;

    void ResetCaches();
    QString DefaultFormat() const;
    QString Detect(const QString& value);
    // The value rewritten for the destination; formatSetting is an output form, a vocabulary
    // format or "detect per record". Raises nothing of its own.
    QString ConvertValue(const QString& value, const QString& formatSetting);
    // A wall-clock date-time (kept in UTC so no daylight-saving gap moves it). A value that does
    // not match the format gives 1900-01-01 00:00:00; an impossible date or time raises TException.
    QDateTime ParseDateTime(const QString& value, const QString& format) const;
    QString FunctionFormat(const QString& format) const;
    // "Auto Detect", then the output forms of the vocabulary in order.
    const QStringList& FormatChoices() const { return FFormatChoices; }

    // Column-level detection over sample rows (column counts from 0).
    QString DetectColumnFormat(const TSampleRows& rows, int column);
    QString DetectColumnRawFormat(const TSampleRows& rows, int column);

    const TDateFormatDetector& Detector() const { return FDetector; }
    const TDateLocaleTranslator& LocaleTranslator() const { return *FLocaleTranslator; }
    const QList<QPair<QString, QString>>& Components() const { return TDateFormatDetector::Components(); }
    // The pattern of a vocabulary format; empty for a format outside the vocabulary.
    QString FormatPattern(const QString& format) const;
    // The vocabulary format an output form stands for; empty when it is none.
    QString OutputFormatSource(const QString& outputForm) const;
    const QStringList& OutputForms() const { return FOutputForms; }
    const QStringList& SpecialFormats() const { return FSpecialFormats; }
    bool IsSpecialFormat(const QString& format) const { return FSpecialKeys.contains(format.toLower()); }
    const QStringList& MonthNameFormats() const { return FMonthNameFormats; }
    const QStringList& AmPmFormats() const { return FAmPmFormats; }
    const QString& FormatSetting() const { return FFormatSetting; }
    const QString& Format() const { return FFormat; }
    const QString& WorkingValue() const { return FWorkingValue; }

protected:
    // Subclasses construct through this and call Initialize at the end of their own constructor,
    // so the overridden operations fill the output forms and special formats.
    struct TDeferInitialize { };
    TDateFormatParser(const QLocale& locale, TDeferInitialize);
    void Initialize();

    void AddSpecialFormat(const QString& format);
    void SetWorkingValue(const QString& value) { FWorkingValue = value; }

    // The post-processing steps, for the kinds to combine.
    void ReplaceMonthNames();
    void ReplaceAmPmWords();
    void ExtractIsoDate();
    void RemoveTimeZone();
    void RemoveFinalZ();
    void RemoveFraction();
    void ReplaceIsoSeparator();
    void RemoveDayName();
    // The text inside ISODate("..."); empty when the value has no such wrapper.
    static QString IsoDateInner(const QString& value);
    // Removes a signed zone offset at the end of the value, then a final "GMT" or "UTC".
    static QString WithoutTimeZone(const QString& value);

private:
    QString ConvertExcel(const QString& value) const;
    double ReadExcelSerial(const QString& value) const;
    const TDateFormatEntry* ResolveFormat(const QString& format, const QString& value) const;

    QLocale FLocale;
    TDateFormatDetector FDetector;
    std::unique_ptr<TDateLocaleTranslator> FLocaleTranslator;
    QStringList FOutputForms; // in vocabulary order
    QHash<QString, int> FOutputExact;
    QHash<QString, int> FOutputFolded;
    QStringList FSpecialFormats;
    QSet<QString> FSpecialKeys;
    QStringList FMonthNameFormats;
    QStringList FAmPmFormats;
    QString FFormatSetting;
    QString FFormat;
    QString FWorkingValue;
    QStringList FFormatChoices;
};
