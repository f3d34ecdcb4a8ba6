#pragma once

// The message of the TException an action raises, or "<no error>" when it raises none.

#include "platform/Exception.h"

#include <QString>

#include <functional>

inline QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TException& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}
