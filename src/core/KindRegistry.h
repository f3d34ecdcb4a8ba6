#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDataWriter;
class TDateFormatParser;
class TDBDictionary;
class TDBHelper;
class TDBLogonOption;
class TLogonRules;
class TObject;
class TTableCreator;

// What one database kind ("Mysql", "DBF") makes of its own: a creator for every role that generic
// code picks by kind. The folders that know a role's base class call its creator; only the
// start-up registration (and the windows, for their logon forms) names the kind's classes.
struct TKindFactories {
    QString Kind;
    // Keeps the kind's provider of the database-access layer registered while a logon lives.
    std::function<std::unique_ptr<TObject>()> Provider;
    // The rules of the kind's logon; a window class may stand in for them once windows are up.
    std::function<std::unique_ptr<TLogonRules>()> LogonForm;
    std::function<std::unique_ptr<TDBLogonOption>()> LogonOption;
    std::function<std::unique_ptr<TDBHelper>()> Helper;
    std::function<std::unique_ptr<TDBDictionary>()> Dictionary;
    std::function<std::unique_ptr<TTableCreator>()> TableCreator;
    std::function<std::unique_ptr<TDataWriter>()> Writer;
    std::function<std::unique_ptr<TDateFormatParser>()> DateFormatParser;
    // The settings of a conversion (by their session keys) that only some kinds take as a target
    // and this kind does; a setting every target takes is not listed.
    QStringList TargetSettings;
};

// The kinds this program knows, filled once at start-up (and by tests), looked up by kind.
class TKindRegistry {
public:
    // Enters the kind's creators, in place of any the kind had.
    static void Register(TKindFactories factories);
    // Changes creators of a known kind in place (a window standing in for the logon rules).
    static void Change(const QString& kindOrType, const std::function<void(TKindFactories&)>& change);
    // The creators of the kind a database type, provider or kind name stands for (KindOf);
    // raises (and logs) "No database kind ... is known to this program" for any other.
    static const TKindFactories& Of(const QString& kindOrType);
    static bool IsKnown(const QString& kindOrType);

    // The kind a database type text or provider name stands for ("MySQL" -> "Mysql",
    // "DBF" -> "DBF"); any other text unchanged.
    static QString KindOf(const QString& text);
};
