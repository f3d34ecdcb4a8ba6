#pragma once

#include "parse/DateFormatParser.h"

// Date values for MySQL: output forms are STR_TO_DATE specifiers ("%Y-%m-%d %H:%i:%s"), and the
// values are brought into a shape those specifiers read.
class TMysqlDateFormatParser : public TDateFormatParser {
public:
    explicit TMysqlDateFormatParser(const QLocale& locale = QLocale());

    void FillSpecialFormats() override;
    void ConvertSpecial() override;
    void PostProcess() override;
    QString GetOutputFormat(const QString& format) const override;
    QString GetFunctionFormat(const QString& format) const override;
};
