#pragma once

#include <QString>

#include <functional>

class TSessionObjectFactory;
class TConvertTypeOptions;

// Values of the conversion framework that start-up and the running session publish.
struct TConvertGlobalStore {
    static TSessionObjectFactory* SessionObjectFactory; // not owned
    // Date and time column values are read as ISO-style text.
    static bool DateTimeAsIsoText;
    // The conversion-type options of the session being run; not owned.
    static TConvertTypeOptions* ConvertTypeOptions;
    // The application's maker of a batch file for a saved session file; empty when there is none.
    static std::function<void(const QString& sessionFile)> MakeBatchFile;
};
