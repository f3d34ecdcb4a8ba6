/*
 * Keeps one registered dialog factory in a function-local static; Create returns null until
 * SetCreator installs one.
 */
#include "tables/CreateTableDialogIntf.h"

namespace {
TCreateTableDialogIntf::TCreator& DialogCreator()
{
    static TCreateTableDialogIntf::TCreator creator;
    return creator;
}
} // namespace

void TCreateTableDialogIntf::SetCreator(TCreator creator)
{
    DialogCreator() = std::move(creator);
}

std::unique_ptr<TCreateTableDialogIntf> TCreateTableDialogIntf::Create()
{
    return DialogCreator() ? DialogCreator()() : nullptr;
}
