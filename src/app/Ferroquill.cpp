// The product's application object.
#include "app/Ferroquill.h"

#include <memory>

namespace {
std::unique_ptr<TFerroquill>& Singleton()
{
    // A function-local static holds the one instance, which is empty until the first Instance
    // call.
    static std::unique_ptr<TFerroquill> app;
    return app;
}
} // namespace

TFerroquill& TFerroquill::Instance(const QString& program, const QStringList& arguments)
{
    if (!Singleton()) {
        std::unique_ptr<TFerroquill> app(new TFerroquill(program, arguments));
        app->Initialize();
        // The pointer is stored only after Initialize returns. A set-up that throws therefore
        // leaves no half-built singleton, and a later call constructs a new one.
        Singleton() = std::move(app);
    }
    return *Singleton();
}

void TFerroquill::Free()
{
    Singleton().reset();
}
