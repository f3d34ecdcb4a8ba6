#pragma once

#include "parse/DateFormatMatcher.h"

class TTableStruct;

// Proposes date formats for the fields of a destination table: only for fields the table
// types as date or time, with the table structure's parser.
class TTableDateFormatMatcher : public TDateFormatMatcher {
public:
    // Not owned; lives as long as the destination options that hold both.
    explicit TTableDateFormatMatcher(TTableStruct* tableStruct);

    TDateFormatParser* GetParser() const override;
    bool IsEnabled() const override { return true; }
    bool IsDateField(const QString& fieldName) const override;

private:
    TTableStruct* FTableStruct;
};
