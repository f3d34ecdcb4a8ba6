#include "app/ClassInit.h"

#include "core/RttiUtil.h"
#include "parse/MysqlDateFormatParser.h"

void MysqlConvertClassInit()
{
    TRttiUtil::RegisterClass<TMysqlDateFormatParser>(QStringLiteral("UMysqlDateFormatParser.TMysqlDateFormatParser"));
}
