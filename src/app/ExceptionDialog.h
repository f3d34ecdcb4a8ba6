#pragma once

#include <QString>

// The error report: the message with the system information, optionally the debug log, and
// Copy and Save buttons. Nothing is sent anywhere.
void ShowExceptionDialog(const QString& message);
