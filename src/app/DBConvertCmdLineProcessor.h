#pragma once

#include "app/CmdLineProcessor.h"

class TDBObjectFactory;

// The command-line run of a database conversion: logs on to both sides (from the logon keys or
// from the session file's "SourceDB"/"TargetDB" sections), then runs exactly one action, chosen
// in this order: a workspace of session files, one session file, an SQL script on the source, on
// the destination, or on whichever exists ("sql").
class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
    using TCmdLineProcessor::TCmdLineProcessor;

    void SetSourceDBFactory(TDBObjectFactory* factory) { SourceDBFactory = factory; }
    void SetDestDBFactory(TDBObjectFactory* factory) { DestDBFactory = factory; }

    bool Process() override;

    // True when the name of any argument contains "database" or "server".
    bool HasLogonParams() const;
    // Refuses (exit 2) the keys that fill a session file when a session or workspace runs.
    bool SessionKeysRefused();
    bool SessionHasSection(const QString& name) const;

private:
    bool LogonDatabases();
    // The seconds a silent server is waited for (mysql_timeout=, else the default) go to both
    // connections; false after a bad value.
    bool SetServerTimeout();
    static constexpr int kDefaultServerTimeout = 600;
    bool LogonSource(bool byParams);
    bool LogonDest(bool byParams);
    void RunAction();
    void RunWorkspace();
    // write_session=: the session file from the keys, no logon and no run.
    void WriteSession(const QString& target);
    void RunSession();
    void RunSqlFile();
    TDBObjectFactory* SqlFactory() const;
    // The command line of each process of a run split between processes.
    QStringList ShareArguments() const;
    // Why a side has no logon, and what to give.
    QString NoLogonMessage(const QString& side, const QString& section) const;
    // Logs the error and records BadInput.
    void BadInput(const QString& message);

    QString WorkspaceFile;
    QString SessionFile;
    QString SqlFile;
    QString SqlTarget;
    TDBObjectFactory* SourceDBFactory = nullptr; // not owned
    TDBObjectFactory* DestDBFactory = nullptr; // not owned
};
