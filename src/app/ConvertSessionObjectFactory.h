#pragma once

#include "core/SessionObjectFactory.h"
#include "options/ConvertTypeOptions.h"

#include <QMap>
#include <QString>

#include <memory>

// The generic session object factory: registries of extensions, session-file settings and
// kind-specific class names, filled by a product's factory (Init), and the creators that choose
// the classes of a session by its conversion kind.
class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
    using TClassNames = QMap<QString, QMap<QString, QString>>; // role -> type -> short class name

    TConvertSessionObjectFactory();
    ~TConvertSessionObjectFactory() override;

    // Fills the registries through the Fill operations; run once right after construction.
    void Init();

    QMap<QString, QString> Extensions; // ".uld" -> "TableToTable"
    QMap<QString, TSessionFileSetting> SessionFileSettings;
    QMap<QString, QString> FormClasses; // empty in this product
    TClassNames SourceClasses;
    TClassNames DestClasses;

    bool IsSessionFile(const QString& path) const override;
    std::unique_ptr<TConvertSession> LoadSession(const QString& path) override;
    // Its runs ask the application whether windows are shown.
    std::unique_ptr<TSessionExecutor> CreateExecutor(const QString& path) override;
    std::unique_ptr<TLogConvertOutputer> CreateOutputer(const QString& path, const QString& logFile) override;

    std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options) override;
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions& options) override;
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions& options) override;
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions& options) override;
    QString ConvertTypeOfExtension(const QString& extension) const override;

    // Raises for a conversion type no setting is registered for.
    TSessionFileSetting GetSessionFileSetting(const QString& convertType) const;
    QString RecentSessionsKey(const QString& convertType) const override;
    // "tables" for "TableSet", "collections" for "MongoCollectionSet", "files" otherwise.
    static QString ItemKindWord(const QString& type);
    // The short class name registered for role and type ("Csv" and "Tsv" as "Txt").
    QString GetSourceTypeClass(const QString& type, const QString& role) const;
    QString GetDestTypeClass(const QString& type, const QString& role) const;

    // The class the wizard creates for a kind-chosen part of a session ("NewExecuteUIPackage",
    // "NewExcuteController", "NewItemMapUIPackage", "NewItemMapController", "NewConvertUIPackage"),
    // by the session's conversion kind; raises for an invalid kind.
    static QString KindClassName(const QString& operation, const TConvertTypeOptions& options);
    // The class for a part chosen by the destination type ("NewPreviewUIPackage",
    // "NewPreviewController", "NewFieldMapUIPackage", "NewFieldMapController").
    static QString DestTypeClassName(const QString& operation, const TConvertTypeOptions& options);

protected:
    virtual void FillExtensions() { }
    virtual void FillSessionFileSettings() { }
    virtual void FillFormClasses() { }
    virtual void FillClassNames() { }

private:
    QString TypeClass(const TClassNames& classes, const QString& type, const QString& role, const QString& operation,
        const QString& typeWord) const;
};
