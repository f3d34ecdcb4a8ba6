#pragma once

#include <QString>

#include <typeinfo>

// The names of this program's classes, for the debug traces that report a wrong model or page type.
class TRttiUtil {
public:
    // "TConvertTypeOptions" for typeid of a TConvertTypeOptions, without compiler decoration.
    static QString ClassNameOf(const std::type_info& type);
};
