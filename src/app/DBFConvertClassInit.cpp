#include "app/ClassInit.h"

#include "core/RttiUtil.h"
#include "parse/DBFDateFormatParser.h"

void DBFConvertClassInit()
{
    TRttiUtil::RegisterClass<TDBFDateFormatParser>(QStringLiteral("UDBFDateFormatParser.TDBFDateFormatParser"));
}
