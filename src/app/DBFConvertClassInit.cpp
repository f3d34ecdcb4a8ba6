/*
 * Registers the DBF writer and the DBF date-format parser with the runtime class registry, each
 * under its dotted name.
 */
#include "app/ClassInit.h"

#include "convert/DBFWriter.h"
#include "core/RttiUtil.h"
#include "parse/DBFDateFormatParser.h"

void DBFConvertClassInit()
{
    TRttiUtil::RegisterClass<TDBFWriter>(QStringLiteral("UDBFWriter.TDBFWriter"));
    TRttiUtil::RegisterClass<TDBFDateFormatParser>(QStringLiteral("UDBFDateFormatParser.TDBFDateFormatParser"));
}
