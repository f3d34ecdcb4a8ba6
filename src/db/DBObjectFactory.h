#pragma once

#include "platform/Object.h"

#include <QString>

#include <memory>

class TDBConnection;
class TDBDictionary;
class TDBHelper;
class TDBLogon;
class TLogonRules;
class TDBLogonOption;
class TSqlExecutor;

// Makes the objects of one database kind through the kind registry, so nothing above it names a
// kind. One factory exists per side; it owns the side's
// logon (with its connection), the dictionary on that connection and the SQL executor.
class TDBObjectFactory : public TObject {
public:
    // Creates the logon, the dictionary and the SQL executor, in that order.
    explicit TDBObjectFactory(const QString& dbType);
    ~TDBObjectFactory() override;
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual QString GetDBType() const;
    virtual TDBDictionary* GetDictionary() const;
    virtual TDBLogon* GetLogon() const;
    virtual TSqlExecutor* GetSqlExecutor() const;
    TDBConnection* GetConnection() const;
    // Whether the kind, as a target, takes a setting that only some kinds take (by its session
    // key, "DoubleField"): the wizard shows only the settings that apply.
    bool HasTargetSetting(const QString& key) const;

    // The dictionary of the connection's provider, bound to it.
    static std::unique_ptr<TDBDictionary> CreateDictionary(TDBConnection* connection);
    static std::unique_ptr<TDBHelper> CreateDBHelper(const QString& kindOrProvider);
    // The kind's logon form, without an owner: the caller frees it.
    static std::unique_ptr<TLogonRules> CreateLogonForm(const QString& kind);
    static std::unique_ptr<TDBLogonOption> CreateLogonOption(const QString& kind);
    // A connection of the kind's provider ("MySQL", "DBF").
    static std::unique_ptr<TDBConnection> CreateConnection(const QString& kind);
    static std::unique_ptr<TDBLogon> CreateLogon(const QString& kind);
    static std::unique_ptr<TSqlExecutor> CreateSqlExecutor(TDBConnection* connection);

private:
    QString FDBType;
    std::unique_ptr<TDBLogon> FLogon;
    std::unique_ptr<TDBDictionary> FDictionary;
    std::unique_ptr<TSqlExecutor> FSqlExecutor;
};
