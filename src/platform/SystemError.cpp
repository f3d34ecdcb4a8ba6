/*
 * Turns an errno value into strerror's message, decoded from the local 8-bit encoding.
 */
#include "platform/SystemError.h"

#include <cstring>

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
