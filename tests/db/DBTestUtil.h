#pragma once

#include "app/ClassInit.h"
#include "common/ErrorOf.h"
#include "common/TestEnv.h"
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

// The classes of both database kinds, as start-up registers them.
inline void RegisterDBKindClasses()
{
    MysqlDBClassInit();
    MysqlConvertClassInit();
    DBFDBClassInit();
    DBFConvertClassInit();
}

