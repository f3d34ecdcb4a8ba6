#pragma once

#include "platform/Object.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TDBConnection;
class TDBLogonOption;
class TSSHConnection;

// How a logon form is used.
enum class TFormUseMode {
    fumConfig, // a "Test Connection" button
    fumSingleLogon, // a dialog of its own that closes once connected
    fumMultiLogon, // a page of the two-sided logon dialog
    fumSwitchLogon, // fields only: no connect button, help button or status
};

enum class TLogonStatus { Idle, Connecting, Connected, Failed };

// A check of the form's input that failed: the message for the box, the control that gets the
// focus afterwards and the tab that holds it (empty when the form has one page).
struct TLogonInputError {
    QString Message;
    QString Control;
    QString Tab;
};

// What every kind's logon form does, without any widget: its set-up from the recent databases,
// the checks of its input, the moves between its fields and the logon option, the interactive
// logon and the texts of its modes. A window class derives from QDialog and a kind's rules class,
// copies its controls into the rules' fields before calling an operation and shows them again in
// the hooks (FieldsChanged, StatusChanged, ReportInputError, ReportError).
class TLogonRules : public TObject {
public:
    TLogonRules();
    ~TLogonRules() override;
    TLogonRules(const TLogonRules&) = delete;
    TLogonRules& operator=(const TLogonRules&) = delete;

    TFormUseMode FormUseMode() const { return FFormUseMode; }
    void SetFormUseMode(TFormUseMode mode);
    TDBConnection* Connection() const { return FConnection; }
    // Runs InitForm.
    void SetConnection(TDBConnection* connection);
    TSSHConnection* SSHConnection() const { return FSSHConnection; }
    void SetSSHConnection(TSSHConnection* ssh) { FSSHConnection = ssh; }
    TDBLogonOption* DBLogonOption() const { return FDBLogonOption; }
    void SetDBLogonOption(TDBLogonOption* option) { FDBLogonOption = option; }

    // Fills the recent databases and shows the last one used (or the kind's defaults).
    virtual void InitForm();
    // Opens the tunnel when the option says so, then the connection.
    virtual void DoConnect();
    // False after reporting the first input error.
    virtual bool ValidateInput() = 0;
    virtual void BeforeConnect();
    // Appended to the message of a failed connect.
    virtual QString GetErrorHint() const;
    virtual void OptionToForm(TDBLogonOption& option) = 0;
    virtual void FormToOption(TDBLogonOption& option) = 0;

    // The "Recent Databases" box: decoded entry names and the selected one (-1: none).
    QStringList RecentDatabases;
    int RecentIndex = -1;
    // Loads the entry from the registry and shows it.
    void SelectRecentDatabase(int index);
    // Shows what the open connection (and its tunnel) uses; nothing when it is not connected.
    void ShowConnectedValues();

    // The connect button. Returns whether the connection is up; a failure sets the status to
    // "Cannot Connect." and raises its message followed by GetErrorHint. A successful connect is
    // remembered in the recent databases.
    bool ConnectClick();

    QString Caption() const; // "Logon - Ferroquill" as a dialog of its own, else empty
    QString ConnectButtonText() const;
    int ConnectButtonExtraWidth() const; // the wider "Test Connection" button
    bool HasConnectControls() const; // connect button, help button and status label
    bool ClosesAfterConnect() const;
    TLogonStatus Status() const { return FStatus; }
    QString StatusText() const;
    // The status of an idle form follows its connection's state.
    void ShowConnectionState();

    // "Source" or "Dest" when the two sides have their own factories, else empty: the role part
    // of the registry value that remembers the last logon.
    QString LogonRole() const;
    // True when this form's connection is the destination side's.
    bool IsTargetSide() const;

    // The last reports, for forms without a window.
    const TLogonInputError& LastInputError() const { return FLastInputError; }
    const QString& LastError() const { return FLastError; }

protected:
    // Hooks the window overrides to show a message box (and move the focus).
    virtual void ReportInputError(const TLogonInputError& error);
    virtual void ReportError(const QString& message);
    virtual void FieldsChanged() { }
    virtual void StatusChanged() { }

    // Reports the input error and returns false.
    bool InputError(const QString& message, const QString& control, const QString& tab = QString());
    // Remembers and reports an error shown in an error box.
    void Error(const QString& message);
    void SetStatus(TLogonStatus status);
    TDBLogonOption& Option() const;
    TDBConnection& RequireConnection() const;

private:
    TFormUseMode FFormUseMode = TFormUseMode::fumSingleLogon;
    TDBConnection* FConnection = nullptr;
    TSSHConnection* FSSHConnection = nullptr;
    TDBLogonOption* FDBLogonOption = nullptr;
    TLogonStatus FStatus = TLogonStatus::Idle;
    TLogonInputError FLastInputError;
    QString FLastError;
};

// A kind's logon rules as a component without a window, for the kind registry until (and
// wherever) no window class stands in its place.
template <class TRules> class TNonVisualLogonForm : public QObject, public TRules {
public:
    explicit TNonVisualLogonForm(QObject* owner = nullptr)
        : QObject(owner)
    {
    }
};

// The two-sided logon dialog: tab captions, and the check of its "Ok" button.
QString DBToDBTabCaption(const TDBConnection& connection, bool source);
struct TDBToDBLogonCheck {
    int TabIndex = -1; // the tab to show (0 source, 1 target); -1 when both sides are connected
    QString Message;
    bool BothConnected() const { return TabIndex < 0; }
};
TDBToDBLogonCheck CheckDBToDBLogon(const TDBConnection& source, const TDBConnection& target);
