#include "app/ClassInit.h"

#include "app/RttiUtil.h"

void MysqlDBClassInit()
{
}
