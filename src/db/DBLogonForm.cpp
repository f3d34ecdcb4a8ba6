/*
 * A logon form's state and actions, with no widgets of its own: the connection, SSH tunnel and
 * logon option are handed in by the owner, and the form moves values between them and its fields
 * through OptionToForm and FormToOption. SetConnection runs InitForm, which needs the option to be
 * set first because Option raises without it. ConnectClick validates, writes the fields into the
 * option, resets and reconfigures the connection and tunnel, connects through DoConnect and on
 * success records the entry as the last one used by this side. The form-use mode chooses captions,
 * button text and status wording, and every status change reaches the view through StatusChanged.
 */
#include "db/DBLogonForm.h"

#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "log/Log.h"
#include "platform/Exception.h"

TDBLogonForm::TDBLogonForm() = default;
TDBLogonForm::~TDBLogonForm() = default;

void TDBLogonForm::SetFormUseMode(TFormUseMode mode)
{
    FFormUseMode = mode;
    // Caption, button text and status text all depend on the mode, so the view is told to refresh.
    StatusChanged();
}

void TDBLogonForm::SetConnection(TDBConnection* connection)
{
    FConnection = connection;
    // Runs the form's set-up against the new connection, so the logon option must already be set.
    InitForm();
}

TDBLogonOption& TDBLogonForm::Option() const
{
    if (!FDBLogonOption)
        throw TException(QStringLiteral("The logon form has no logon option"));
    return *FDBLogonOption;
}

TDBConnection& TDBLogonForm::RequireConnection() const
{
    if (!FConnection)
        throw TException(QStringLiteral("The logon form has no connection"));
    return *FConnection;
}

void TDBLogonForm::InitForm()
{
    TDBLogonOption& option = Option();
    // RecentIndex stays -1 while the list is empty, meaning no entry has been picked.
    RecentDatabases = option.GetRecentEntries();
    RecentIndex = -1;
    if (!RecentDatabases.isEmpty()) {
        // Picks the entry last used by this side (Source or Dest), or the first entry when there
        // is none. For example, with entries "a" and "b" and "b" last used by this side, index 1
        // is loaded.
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

void TDBLogonForm::ShowConnectedValues()
{
    // Does nothing unless a live connection and a tunnel object are both present, so a form that
    // is not connected keeps the values typed into it.
    if (!FConnection || !FConnection->IsConnected() || !FSSHConnection)
        return;
    TDBLogonOption& option = Option();
    option.ReadFromConnections(*FConnection, *FSSHConnection);
    OptionToForm(option);
    FieldsChanged();
}

void TDBLogonForm::SelectRecentDatabase(int index)
{
    // An index outside the list is ignored, and RecentIndex keeps its old value.
    if (index < 0 || index >= RecentDatabases.size())
        return;
    RecentIndex = index;
    TDBLogonOption& option = Option();
    option.LoadFromRegistry(RecentDatabases[index]);
    OptionToForm(option);
    FieldsChanged();
}

void TDBLogonForm::DoConnect()
{
    // Needs WriteToConnections to have run first; when UseSSH is set, the tunnel rewrites the
    // connection's server and port to its local end before Connect.
    TDBConnection& connection = RequireConnection();
    if (Option().UseSSH) {
        if (!FSSHConnection)
            throw TException(QStringLiteral("The logon form has no SSH connection"));
        OpenSSHTunnel(connection, *FSSHConnection);
    }
    connection.Connect();
}

// A hook for kinds that prepare fields before connecting; it does nothing here.
void TDBLogonForm::BeforeConnect() { }

QString TDBLogonForm::GetErrorHint() const
{
    return QString();
}

bool TDBLogonForm::ConnectClick()
{
    // Validators report through InputError and return false, so a failed check stops the connect
    // before the status changes.
    if (!ValidateInput())
        return false;
    SetStatus(TLogonStatus::Connecting);
    BeforeConnect();
    TDBLogonOption& option = Option();
    TDBConnection& connection = RequireConnection();
    try {
        FormToOption(option);
        if (!FSSHConnection)
            throw TException(QStringLiteral("The logon form has no SSH connection"));
        // The settings may have changed since an earlier connect: start afresh.
        connection.Disconnect();
        FSSHConnection->Disconnect();
        option.WriteToConnections(connection, *FSSHConnection);
        DoConnect();
        if (connection.IsConnected()) {
            const QString name = option.GetDisplayName(connection);
            // The entry is saved under the connection's display name, and that same name becomes
            // this side's last entry, which InitForm looks up next time.
            option.SaveToRegistry(name);
            option.WriteLastEntry(name, LogonRole());
            TLog::GlobalLogger().Debug(option.GetDescription());
        }
    } catch (const std::exception& error) {
        SetStatus(TLogonStatus::Failed);
        // The kind's hint is appended to the raised message; it is empty here.
        throw TException(QString::fromUtf8(error.what()) + GetErrorHint());
    }
    const bool connected = connection.IsConnected();
    SetStatus(connected ? TLogonStatus::Connected : TLogonStatus::Failed);
    return connected;
}

QString TDBLogonForm::Caption() const
{
    return FFormUseMode == TFormUseMode::fumSingleLogon ? QStringLiteral("Logon - Ferroquill") : QString();
}

QString TDBLogonForm::ConnectButtonText() const
{
    return FFormUseMode == TFormUseMode::fumConfig ? QStringLiteral("Test Connection") : QStringLiteral("Connect");
}

int TDBLogonForm::ConnectButtonExtraWidth() const
{
    // In config mode the button is widened by 16 to fit its longer text.
    return FFormUseMode == TFormUseMode::fumConfig ? 16 : 0;
}

bool TDBLogonForm::HasConnectControls() const
{
    return FFormUseMode != TFormUseMode::fumSwitchLogon;
}

bool TDBLogonForm::ClosesAfterConnect() const
{
    return FFormUseMode == TFormUseMode::fumSingleLogon;
}

QString TDBLogonForm::StatusText() const
{
    const bool config = FFormUseMode == TFormUseMode::fumConfig;
    switch (FStatus) {
    case TLogonStatus::Idle:
        // In config mode an idle form shows no status; a successful test reads "Successful!"
        // rather than "Connected.".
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

void TDBLogonForm::ShowConnectionState()
{
    SetStatus(FConnection && FConnection->IsConnected() ? TLogonStatus::Connected : TLogonStatus::Idle);
}

QString TDBLogonForm::LogonRole() const
{
    const TDBObjectFactory* source = TDBGlobalStore::SourceDBFactory;
    const TDBObjectFactory* dest = TDBGlobalStore::DestDBFactory;
    // Returns an empty role when either side's factory is missing or both sides share one factory,
    // so the last entry is then stored and read under the empty role.
    if (!FConnection || !source || !dest || source == dest)
        return QString();
    if (source->GetConnection() == FConnection)
        return QStringLiteral("Source");
    if (dest->GetConnection() == FConnection)
        return QStringLiteral("Dest");
    return QString();
}

bool TDBLogonForm::IsTargetSide() const
{
    const TDBObjectFactory* dest = TDBGlobalStore::DestDBFactory;
    // Unlike LogonRole, this does not require two distinct factories.
    return FConnection && dest && dest->GetConnection() == FConnection;
}

void TDBLogonForm::ReportInputError(const TLogonInputError& error)
{
    // A hook for the view to show the error; it does nothing here.
    Q_UNUSED(error);
}

void TDBLogonForm::ReportError(const QString& message)
{
    Q_UNUSED(message);
}

bool TDBLogonForm::InputError(const QString& message, const QString& control, const QString& tab)
{
    // Always returns false, so a validator can return InputError(...) directly.
    FLastInputError = {message, control, tab};
    ReportInputError(FLastInputError);
    return false;
}

void TDBLogonForm::Error(const QString& message)
{
    FLastError = message;
    ReportError(message);
}

void TDBLogonForm::SetStatus(TLogonStatus status)
{
    FStatus = status;
    StatusChanged();
}

QString DBToDBTabCaption(const TDBConnection& connection, bool source)
{
    // For example, provider "MySQL" with source false gives "MySQL (Target)".
    return connection.ProviderName() + (source ? QStringLiteral(" (Source)") : QStringLiteral(" (Target)"));
}

TDBToDBLogonCheck CheckDBToDBLogon(const TDBConnection& source, const TDBConnection& target)
{
    // The number picks the side to attend to: 0 for the source, 1 for the target. When both are
    // connected, a default-constructed result is returned.
    if (!source.IsConnected())
        return {0, QStringLiteral("Please log on to source ") + source.ProviderName()};
    if (!target.IsConnected())
        return {1, QStringLiteral("Please log on to target ") + target.ProviderName()};
    return {};
}
