/*
 * Registers the MySQL kind first, then the DBF kind.
 */
#include "app/KindRegistration.h"

void RegisterKinds()
{
    RegisterMysqlKind();
    RegisterDBFKind();
}
