#pragma once

// A common root with a virtual destructor, so an object held through it (a database kind's
// provider) is freed whole and can be asked what it is.
class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
};
