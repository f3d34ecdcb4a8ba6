#pragma once

#include <QString>

class TMemoryLogAppender;

// Owns the debug log: everything logged to "Global" at level debug and above, kept in memory
// (at most 524288 characters) for the log window and the error report.
class TDebugHelper {
public:
    static constexpr int MaxSize = 524288;
    static void Startup();
    static void Shutdown();
    static void GetLog(QString& text);
    static void Clear();
    static TMemoryLogAppender* Appender();
};
