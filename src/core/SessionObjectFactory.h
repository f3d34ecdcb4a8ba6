#pragma once

#include <QString>

#include <memory>

class TConvertSession;
class TConvertTypeOptions;
class TDestSetOptions;
class TItemMapOptions;
class TLogConvertOutputer;
class TSessionExecutor;
class TSourceSetOptions;
struct TSessionFileSetting;

// What the conversion framework asks of the product's session object factory: sessions by file or
// by kind, the option models of a kind, the executor and the outputer. An interface only, so the
// engine can reach the factory that start-up publishes without depending on the application.
class TSessionObjectFactory {
public:
    virtual ~TSessionObjectFactory() = default;

    virtual bool IsSessionFile(const QString& path) const = 0;
    virtual std::unique_ptr<TConvertSession> LoadSession(const QString& path) = 0;
    virtual std::unique_ptr<TSessionExecutor> CreateExecutor(const QString& path) = 0;
    virtual std::unique_ptr<TLogConvertOutputer> CreateOutputer(const QString& path, const QString& logFile) = 0;

    virtual std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options) = 0;
    virtual std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options) = 0;
    virtual std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options) = 0;
    virtual std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options) = 0;
    // The conversion type registered for an extension ("uld" or ".uld"); empty when none is.
    virtual QString ConvertTypeOfExtension(const QString& extension) const = 0;
    // The settings key of the kind's recent session files; raises for a kind without one.
    virtual QString RecentSessionsKey(const QString& convertType) const = 0;
};
