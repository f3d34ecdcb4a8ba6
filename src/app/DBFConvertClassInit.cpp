#include "app/ClassInit.h"

#include "core/RttiUtil.h"
#include "convert/DBFWriter.h"
#include "parse/DBFDateFormatParser.h"

void DBFConvertClassInit()
{
    TRttiUtil::RegisterClass<TDBFWriter>(QStringLiteral("UDBFWriter.TDBFWriter"));
    TRttiUtil::RegisterClass<TDBFDateFormatParser>(QStringLiteral("UDBFDateFormatParser.TDBFDateFormatParser"));
}
