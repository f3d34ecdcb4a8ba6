/*
 * Registers the MySQL writer and the MySQL date-format parser with the runtime class registry,
 * each under its dotted name.
 */
#include "app/ClassInit.h"

#include "convert/MysqlWriter.h"
#include "core/RttiUtil.h"
#include "parse/MysqlDateFormatParser.h"

void MysqlConvertClassInit()
{
    TRttiUtil::RegisterClass<TMysqlWriter>(QStringLiteral("UMysqlWriter.TMysqlWriter"));
    TRttiUtil::RegisterClass<TMysqlDateFormatParser>(QStringLiteral("UMysqlDateFormatParser.TMysqlDateFormatParser"));
}
