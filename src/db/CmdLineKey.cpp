#include "db/CmdLineKey.h"

QString TCmdLineKey::HelpLine() const
{
    return ShortForm.isEmpty() ? Help : Help + QStringLiteral(" (short form: %1)").arg(ShortForm);
}
