/*
 * Answers the matcher's questions from the given table structure; without one there is no parser
 * and no field counts as a date.
 */
#include "tables/TableDateFormatMatcher.h"

#include "core/TableStruct.h"

TTableDateFormatMatcher::TTableDateFormatMatcher(TTableStruct* tableStruct)
    : FTableStruct(tableStruct)
{
}

TDateFormatParser* TTableDateFormatMatcher::GetParser() const
{
    return FTableStruct ? FTableStruct->DateFormatParser() : nullptr;
}

bool TTableDateFormatMatcher::IsDateField(const QString& fieldName) const
{
    return FTableStruct && FTableStruct->IsDateTimeField(fieldName);
}
