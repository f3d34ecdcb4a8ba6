#pragma once

// The values a script defines for itself: lines "DEFINE name=value ..." give names, and
// "&&name" elsewhere in the script is replaced by the value. The DEFINE lines are taken out of
// the text, since no server understands them.

#include "core/NameValueList.h"

#include <QString>

class TDefinedValuesParser {
public:
    // Reads the definitions of text and answers the text to run: DEFINE lines removed, every
    // "&&name" whose whole name is defined replaced by its value, the others left as written.
    QString Apply(const QString& text);

    const TNameValueList& Values() const { return FValues; }

private:
    void ReadDefinition(QString line);

    TNameValueList FValues;
};
