#pragma once

#include "platform/Object.h"

#include <QString>

#include <memory>

class TDBConnection;
class TDBQuery;
class TDBScript;

// Runs statement texts.
class TSqlExecutor : public TObject {
public:
    // True when every statement ran; a failing statement raises its error.
    virtual bool Execute(const QString& sqlText) = 0;
};

// Runs a text of one or more statements on a connection, in order, stopping at the first that
// fails. The connection stays as it is: a DBF store registers the tables its own statements
// create or drop, so nothing needs the whole folder read again after a run.
class TConnSqlExecutor : public TSqlExecutor {
public:
    explicit TConnSqlExecutor(TDBConnection* connection = nullptr);
    ~TConnSqlExecutor() override;
    TConnSqlExecutor(const TConnSqlExecutor&) = delete;
    TConnSqlExecutor& operator=(const TConnSqlExecutor&) = delete;

    bool Execute(const QString& sqlText) override;

    void SetConnection(TDBConnection* connection) { FConnection = connection; }
    TDBConnection* GetConnection() const { return FConnection; }

private:
    TDBConnection* FConnection = nullptr;
    std::unique_ptr<TDBQuery> FQuery;
    std::unique_ptr<TDBScript> FScript;
    bool FSuccess = false;
};
