#pragma once

#include "app/ConvertSessionObjectFactory.h"

// The session object factory of this product: four conversion kinds between two databases,
// their session files, and the classes of table and query sources and table destinations.
class TDBToDBSessionObjectFactory : public TConvertSessionObjectFactory {
public:
    // Constructs and fills the registries.
    static std::unique_ptr<TDBToDBSessionObjectFactory> Create();

protected:
    void FillExtensions() override;
    void FillSessionFileSettings() override;
    void FillClassNames() override;
};
