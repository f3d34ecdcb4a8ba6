#pragma once

#include "platform/Object.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDBConnection;
class TLogonRules;
class TDBLogonOption;
class TSSHConnection;

// Opens the tunnel to the connection's port at the SSH server and points the connection at the
// tunnel's local end (127.0.0.1 and the tunnel's local port).
void OpenSSHTunnel(TDBConnection& connection, TSSHConnection& ssh);

// Shows a failure to the user (a message box in the window); nothing is shown without one.
using TLogonMessageHandler = std::function<void(const QString& message)>;

// The logon of one side: its connection, SSH tunnel, logon option and (in the window) its logon
// form. Logs on from a session-file section, from the command line or through the form.
//
// The form is made on first use: a run from the command line has no display and never asks for
// it, so a logon can exist without any window.
class TDBLogon : public TObject {
public:
    // Creates the provider instance, the connection, the tunnel and the logon option of the kind.
    explicit TDBLogon(const QString& dbType);
    ~TDBLogon() override;
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    const QString& DBType() const { return FDBType; }
    TDBConnection* Connection() const { return FConnection.get(); }
    TSSHConnection* SSHConnection() const { return FSSHConnection.get(); }

    // The kind's form, wired to the tunnel and the option, with its connection set (which runs
    // its set-up).
    TLogonRules* GetLogonForm();
    TDBLogonOption* GetLogonOption() const { return FLogonOption.get(); }

    // Logs on from a section ("SourceDB", "TargetDB") of a session file, through the SSH tunnel
    // when the section says so. Raises "Cannot log on to the database ..." (or "Cannot open the
    // SSH tunnel ...") naming the section and file when it cannot.
    bool LogonByIni(const QString& fileName, const QString& section);
    // Logs on from the command line's "name=value" arguments, through a tunnel when they name an
    // SSH host. Raises the same way, naming the command line.
    bool LogonByCmd(const QStringList& params);
    // The section's logon with each value the arguments give put in its place.
    bool LogonByIniAndCmd(const QString& fileName, const QString& section, const QStringList& params);
    // Probes the connection and reopens it when it is gone, through a new SSH tunnel when it ran
    // through one; a failure is shown and logged.
    bool EnsureConnected();
    // The connection first, then the tunnel.
    void Disconnect();
    bool IsConnected() const;
    QString GetDisplayName() const;

    static void SetMessageHandler(TLogonMessageHandler handler);

private:
    // Hands the option to the connection and the tunnel and connects; logonSource names where the
    // values came from in the failure's message.
    bool ConnectWithOption(const QString& logonSource);
    QString ConnectionDatabase() const;
    // Runs the kind's probe statement; without one, the connection's own state answers.
    bool ConnectionAlive() const;
    // Whether the connection is reached through the SSH tunnel.
    bool UsesTunnel() const;

    QString FDBType;
    std::unique_ptr<TObject> FProvider;
    std::unique_ptr<TDBConnection> FConnection;
    std::unique_ptr<TSSHConnection> FSSHConnection;
    std::unique_ptr<TLogonRules> FLogonForm;
    std::unique_ptr<TDBLogonOption> FLogonOption;
};
