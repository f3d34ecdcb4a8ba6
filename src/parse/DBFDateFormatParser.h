#pragma once

#include "parse/DateFormatParser.h"

// Date values for DBF tables: rewrites the formats the DBF store cannot read into
// "yyyy-mm-dd"-like text and strips zones, fractions and day names.
class TDBFDateFormatParser : public TDateFormatParser {
public:
    explicit TDBFDateFormatParser(const QLocale& locale = QLocale());

    void FillSpecialFormats() override;
    void ConvertSpecial() override;
    void PostProcess() override;
    // "hh24" becomes "hh" and every "f" becomes "n".
    QString GetOutputFormat(const QString& format) const override;
};
