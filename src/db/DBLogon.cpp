#include "db/DBLogon.h"

#include "core/KindRegistry.h"
#include "db/DBHelper.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/LogonRules.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"

namespace {
TLogonMessageHandler& MessageHandler()
{
    static TLogonMessageHandler handler;
    return handler;
}

QString ErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}
} // namespace

TDBLogon::TDBLogon(const QString& dbType)
    : FDBType(dbType)
{
    FProvider = TKindRegistry::Of(dbType).Provider();
    FConnection = TDBObjectFactory::CreateConnection(dbType);
    FSSHConnection = std::make_unique<TSSHConnection>();
    FLogonOption = TDBObjectFactory::CreateLogonOption(dbType);
    FLogonOption->PrepareConnection(*FConnection);
}

TDBLogon::~TDBLogon()
{
    FLogonForm.reset();
    FLogonOption.reset();
    // The connection goes down while the tunnel it runs through is still there to carry its goodbye.
    FConnection->Disconnect();
    FSSHConnection->Disconnect();
    FSSHConnection.reset();
    FProvider.reset();
    FConnection.reset();
}

TLogonRules* TDBLogon::GetLogonForm()
{
    if (!FLogonForm) {
        FLogonForm = TDBObjectFactory::CreateLogonForm(FDBType);
        FLogonForm->SetSSHConnection(FSSHConnection.get());
        FLogonForm->SetDBLogonOption(FLogonOption.get());
    }
    FLogonForm->SetConnection(FConnection.get());
    return FLogonForm.get();
}

QString TDBLogon::ConnectionDatabase() const
{
    return FConnection->Database();
}

namespace {
// Connects the tunnel to its destination port and points the connection at its local end.
void ConnectTunnel(TDBConnection& connection, TSSHConnection& ssh)
{
    ssh.Connect();
    connection.SetServer(QStringLiteral("127.0.0.1"));
    connection.SetPort(ssh.LocalPort());
}
} // namespace

void OpenSSHTunnel(TDBConnection& connection, TSSHConnection& ssh)
{
    ssh.SetDestPort(connection.Port());
    ConnectTunnel(connection, ssh);
}

bool TDBLogon::UsesTunnel() const
{
    return FLogonOption->UseSSH && FSSHConnection->DestPort() > 0;
}

bool TDBLogon::LogonByIni(const QString& fileName, const QString& section)
{
    FLogonOption->LoadFromIni(fileName, section);
    return ConnectWithOption(QStringLiteral("the logon in section [%1] of %2").arg(section, fileName));
}

bool TDBLogon::LogonByCmd(const QStringList& params)
{
    FLogonOption->LoadFromCmdParams(params);
    // Without the tunnel keys there is no tunnel, now or when the connection is reopened.
    FLogonOption->UseSSH = false;
    FLogonOption->OverrideFromCmdParams(params);
    return ConnectWithOption(QStringLiteral("the command-line logon"));
}

bool TDBLogon::LogonByIniAndCmd(const QString& fileName, const QString& section, const QStringList& params)
{
    FLogonOption->LoadFromIni(fileName, section);
    FLogonOption->OverrideFromCmdParams(params);
    return ConnectWithOption(QStringLiteral("the logon in section [%1] of %2 and the command-line keys").arg(section, fileName));
}

bool TDBLogon::ConnectWithOption(const QString& logonSource)
{
    // A session still open would keep its old settings: a logon starts afresh.
    Disconnect();
    // Raises naming the logon and the unattended ways when the keyring does not answer.
    FLogonOption->FetchKeyringPassword(logonSource);
    FLogonOption->WriteToConnections(*FConnection, *FSSHConnection);
    const QString database = ConnectionDatabase();
    if (FLogonOption->UseSSH) {
        try {
            OpenSSHTunnel(*FConnection, *FSSHConnection);
        } catch (const std::exception& error) {
            throw TException(QStringLiteral("Cannot open the SSH tunnel to %1 for the database \"%2\" (%3): %4")
                                 .arg(FSSHConnection->Host(), database, logonSource, ErrorText(error)));
        }
    }
    try {
        FConnection->Connect();
    } catch (const std::exception& error) {
        // A tunnel without its database connection serves nobody.
        FSSHConnection->Disconnect();
        throw TException(
            QStringLiteral("Cannot log on to the database \"%1\" with %2: %3").arg(database, logonSource, ErrorText(error)));
    }
    const bool connected = FConnection->IsConnected();
    FLogonOption->AfterConnect(*FConnection);
    return connected;
}

bool TDBLogon::ConnectionAlive() const
{
    if (!FConnection->IsConnected())
        return false;
    const QString probe = TDBObjectFactory::CreateDBHelper(FConnection->ProviderName())->GetTestSql();
    if (probe.isEmpty())
        return true;
    try {
        TDBQuery query(FConnection.get());
        query.SetSQL(probe);
        query.Open();
        query.Close();
        return true;
    } catch (const std::exception& error) {
        TLog::GlobalLogger().Debug(QStringLiteral("Connection probe failed: ") + ErrorText(error));
        return false;
    }
}

bool TDBLogon::EnsureConnected()
{
    if (ConnectionAlive())
        return true;
    try {
        // A session found dead is replaced.
        if (FConnection->IsConnected())
            FConnection->Disconnect();
        // A dead connection through a tunnel usually means a dropped tunnel: the database port is
        // reached through a new one (the old one, dead or not, is taken down first).
        if (UsesTunnel())
            ConnectTunnel(*FConnection, *FSSHConnection);
        FConnection->Connect();
    } catch (const std::exception& error) {
        const QString message = ErrorText(error);
        TLog::GlobalLogger().Error(message);
        if (MessageHandler())
            MessageHandler()(message);
    }
    return FConnection->IsConnected();
}

void TDBLogon::Disconnect()
{
    FConnection->Disconnect();
    FSSHConnection->Disconnect();
}

bool TDBLogon::IsConnected() const
{
    return FConnection->IsConnected();
}

QString TDBLogon::GetDisplayName() const
{
    return FLogonOption->GetDisplayName(*FConnection);
}

void TDBLogon::SetMessageHandler(TLogonMessageHandler handler)
{
    MessageHandler() = std::move(handler);
}
