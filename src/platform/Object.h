#pragma once

// The common root of the classes that the class registry creates by name, so a typed creator
// can check what it got.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
};
