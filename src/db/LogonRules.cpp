/*
 * Holds the logon form's behaviour apart from its widgets: filling the form from recent databases,
 * connecting (through an SSH tunnel when the option asks), remembering the logon afterwards, and
 * the captions and status text that depend on the form's use mode. SetConnection runs InitForm,
 * which raises unless the logon option is already set. ConnectClick moves form values into the
 * option, writes them to freshly disconnected connections, connects, and on success saves the
 * entry and marks it last for the form's role. Errors are kept in FLastInputError and FLastError
 * and passed to ReportInputError and ReportError, which do nothing here.
 */
#include "db/LogonRules.h"

#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "log/Log.h"
#include "platform/Exception.h"

TLogonRules::TLogonRules() = default;
TLogonRules::~TLogonRules() = default;

void TLogonRules::SetFormUseMode(TFormUseMode mode)
{
    FFormUseMode = mode;
    StatusChanged();
}

void TLogonRules::SetConnection(TDBConnection* connection)
{
    FConnection = connection;
    InitForm();
}

TDBLogonOption& TLogonRules::Option() const
{
    if (!FDBLogonOption)
        throw TException(QStringLiteral("The logon form has no logon option"));
    return *FDBLogonOption;
}

TDBConnection& TLogonRules::RequireConnection() const
{
    if (!FConnection)
        throw TException(QStringLiteral("The logon form has no connection"));
    return *FConnection;
}

void TLogonRules::InitForm()
{
    TDBLogonOption& option = Option();
    RecentDatabases = option.GetRecentEntries();
    RecentIndex = -1;
    if (!RecentDatabases.isEmpty()) {
        // Preselects the database last used in this form's role. When that name is no longer
        // listed, indexOf gives -1 and the first entry is chosen.
        const int last = int(RecentDatabases.indexOf(option.ReadLastEntry(LogonRole())));
        try {
            SelectRecentDatabase(last >= 0 ? last : 0);
        } catch (const TException& error) {
            // A damaged entry must not keep the form from opening; the user picks another one.
            TLog::GlobalLogger().Error(error.Message());
        }
    }
    ShowConnectionState();
    FieldsChanged();
}

void TLogonRules::ShowConnectedValues()
{
    // Acts only on a live connection that has an SSH object. The option is refilled from what is
    // actually connected, and the form is overwritten with it.
    if (!FConnection || !FConnection->IsConnected() || !FSSHConnection)
        return;
    TDBLogonOption& option = Option();
    option.ReadFromConnections(*FConnection, *FSSHConnection);
    OptionToForm(option);
    FieldsChanged();
}

void TLogonRules::SelectRecentDatabase(int index)
{
    // Out-of-range indexes are ignored. RecentIndex is set before loading, so it points at the
    // chosen entry even if LoadFromRegistry raises.
    if (index < 0 || index >= RecentDatabases.size())
        return;
    RecentIndex = index;
    TDBLogonOption& option = Option();
    option.LoadFromRegistry(RecentDatabases[index]);
    OptionToForm(option);
    FieldsChanged();
}

void TLogonRules::DoConnect()
{
    TDBConnection& connection = RequireConnection();
    // The tunnel is opened before Connect, so it is up when the database connection starts.
    if (Option().UseSSH) {
        if (!FSSHConnection)
            throw TException(QStringLiteral("The logon form has no SSH connection"));
        OpenSSHTunnel(connection, *FSSHConnection);
    }
    connection.Connect();
}

void TLogonRules::BeforeConnect() { }

QString TLogonRules::GetErrorHint() const
{
    return QString();
}

bool TLogonRules::ConnectClick()
{
    if (!ValidateInput())
        return false;
    SetStatus(TLogonStatus::Connecting);
    BeforeConnect();
    TDBLogonOption& option = Option();
    TDBConnection& connection = RequireConnection();
    // Any std::exception from these steps sets Failed and is raised again as TException with the
    // kind's hint appended; the hint is empty in this class.
    try {
        FormToOption(option);
        if (!FSSHConnection)
            throw TException(QStringLiteral("The logon form has no SSH connection"));
        // The settings may have changed since an earlier connect: start afresh.
        connection.Disconnect();
        FSSHConnection->Disconnect();
        option.WriteToConnections(connection, *FSSHConnection);
        DoConnect();
    } catch (const std::exception& error) {
        SetStatus(TLogonStatus::Failed);
        throw TException(QString::fromUtf8(error.what()) + GetErrorHint());
    }
    // Saving happens only after a real connection, so a logon that fails is not added to the
    // recent list; the entry is named by the option's display name for the connection.
    if (connection.IsConnected()) {
        const QString name = option.GetDisplayName(connection);
        option.SaveToRegistry(name);
        if (!option.KeyringProblem.isEmpty()) {
            // The logon stands; only its password is not remembered.
            TLog::GlobalLogger().Error(option.KeyringProblem);
            Error(QStringLiteral("Connected, but the password could not be saved in the keyring: ") + option.KeyringProblem);
        }
        option.WriteLastEntry(name, LogonRole());
        TLog::GlobalLogger().Debug(option.GetDescription());
    }
    // A Connect that returns without raising but leaves the connection closed also ends in Failed
    // and returns false.
    const bool connected = connection.IsConnected();
    SetStatus(connected ? TLogonStatus::Connected : TLogonStatus::Failed);
    return connected;
}

QString TLogonRules::Caption() const
{
    return FFormUseMode == TFormUseMode::fumSingleLogon ? QStringLiteral("Logon - Ferroquill") : QString();
}

QString TLogonRules::ConnectButtonText() const
{
    return FFormUseMode == TFormUseMode::fumConfig ? QStringLiteral("Test Connection") : QStringLiteral("Connect");
}

int TLogonRules::ConnectButtonExtraWidth() const
{
    return FFormUseMode == TFormUseMode::fumConfig ? 16 : 0;
}

bool TLogonRules::HasConnectControls() const
{
    return FFormUseMode != TFormUseMode::fumSwitchLogon;
}

bool TLogonRules::ClosesAfterConnect() const
{
    return FFormUseMode == TFormUseMode::fumSingleLogon;
}

QString TLogonRules::StatusText() const
{
    // For example, in fumConfig Idle shows nothing and Connected shows "Successful!"; other modes
    // show "Not Connected." and "Connected.".
    const bool config = FFormUseMode == TFormUseMode::fumConfig;
    switch (FStatus) {
    case TLogonStatus::Idle:
        return config ? QString() : QStringLiteral("Not Connected.");
    case TLogonStatus::Connecting:
        return QStringLiteral("Connecting ...");
    case TLogonStatus::Connected:
        return config ? QStringLiteral("Successful!") : QStringLiteral("Connected.");
    case TLogonStatus::Failed:
        return QStringLiteral("Cannot Connect.");
    }
    return QString();
}

void TLogonRules::ShowConnectionState()
{
    SetStatus(FConnection && FConnection->IsConnected() ? TLogonStatus::Connected : TLogonStatus::Idle);
}

QString TLogonRules::LogonRole() const
{
    const TDBObjectFactory* source = TDBGlobalStore::SourceDBFactory;
    const TDBObjectFactory* dest = TDBGlobalStore::DestDBFactory;
    // The role is empty when either factory is missing or both are the same, so a single-database
    // session uses LastServer. Otherwise the connection is matched against each factory's
    // connection.
    if (!FConnection || !source || !dest || source == dest)
        return QString();
    if (source->GetConnection() == FConnection)
        return QStringLiteral("Source");
    if (dest->GetConnection() == FConnection)
        return QStringLiteral("Dest");
    return QString();
}

bool TLogonRules::IsTargetSide() const
{
    const TDBObjectFactory* dest = TDBGlobalStore::DestDBFactory;
    // Unlike LogonRole, this holds even when source and dest share one factory.
    return FConnection && dest && dest->GetConnection() == FConnection;
}

void TLogonRules::ReportInputError(const TLogonInputError& error)
{
    Q_UNUSED(error);
}

void TLogonRules::ReportError(const QString& message)
{
    Q_UNUSED(message);
}

bool TLogonRules::InputError(const QString& message, const QString& control, const QString& tab)
{
    FLastInputError = {message, control, tab};
    ReportInputError(FLastInputError);
    // Returns false so that a validation check can end with "return InputError(...)".
    return false;
}

void TLogonRules::Error(const QString& message)
{
    FLastError = message;
    ReportError(message);
}

void TLogonRules::SetStatus(TLogonStatus status)
{
    FStatus = status;
    StatusChanged();
}

QString DBToDBTabCaption(const TDBConnection& connection, bool source)
{
    return connection.ProviderName() + (source ? QStringLiteral(" (Source)") : QStringLiteral(" (Target)"));
}

TDBToDBLogonCheck CheckDBToDBLogon(const TDBConnection& source, const TDBConnection& target)
{
    // Returns 0 when the source is not connected and 1 when the target is not. The source is
    // checked first, so with both down only the source is named; with both connected, a
    // default-constructed result comes back.
    if (!source.IsConnected())
        return {0, QStringLiteral("Please log on to source ") + source.ProviderName()};
    if (!target.IsConnected())
        return {1, QStringLiteral("Please log on to target ") + target.ProviderName()};
    return {};
}
