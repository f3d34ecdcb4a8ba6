#pragma once

#include "app/ConvertApp.h"
#include "app/Direction.h"
#include "db/DBObjectFactory.h"

// A conversion between two database kinds: their factories and the command-line run.
class TDBConvertApp : public TConvertApp {
public:
    using TConvertApp::TConvertApp;
    ~TDBConvertApp() override;

    // The singleton as a database conversion application; raises when none exists.
    static TDBConvertApp& DBConvertInstance();

    bool RunCommandLine() override;
    void GetSystemInfo(QString& text) const override;
    void CreateObjects() override;
    void DestroyObjects() override;
    TLogonOption* SourceLogonOption() const override;
    TLogonOption* DestLogonOption() const override;
    virtual void InitSourceDBType();
    virtual void InitDestDBType();
    virtual bool IsSameDB() const { return false; }

    // "DB Type: " + type + CR LF + "Version: " + server version when connected; empty otherwise.
    void SourceDBInfo(QString& text) const;
    void DestDBInfo(QString& text) const;

    QString SourceDBType;
    QString DestDBType;
    TDBObjectFactory* SourceDBFactory() const { return FSourceDBFactory.get(); }
    TDBObjectFactory* DestDBFactory() const { return FDestDBFactory; }

    // The window's direction: the two factories change roles (their connections stay up), so the
    // wizards and the trees read from and write to the other side.
    TDirection Direction() const { return FDirection; }
    void UseDirection(TDirection direction);

private:
    void MarkFolderSource();
    static void DBInfo(const TDBObjectFactory* factory, QString& text);
    static bool Connected(const TDBObjectFactory* factory);

    std::unique_ptr<TDBObjectFactory> FSourceDBFactory;
    std::unique_ptr<TDBObjectFactory> FOwnDestDBFactory; // empty when both sides share one
    TDBObjectFactory* FDestDBFactory = nullptr;
    TDirection FDirection = TDirection::MysqlToDbf;
};
