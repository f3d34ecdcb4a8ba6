#pragma once

#include <QByteArray>

// Standard error as the system sees it: whether a terminal shows it, and writing to it at once.
bool StandardErrorIsTerminal();
// Writes bytes to standard error and flushes them, so a live line shows before the next step.
void WriteStandardError(const QByteArray& bytes);
