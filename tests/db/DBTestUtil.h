#pragma once

#include "app/ClassInit.h"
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

inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TException& error) {
        return error.Message();
    }
    return QStringLiteral("<no error>");
}
