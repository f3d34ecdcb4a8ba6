/*
 * Builds the MySQL logon window's three tabbed pages and moves values both ways between its
 * controls and the logon rules' fields it inherits. ControlsToRules copies every control into
 * those fields, and FieldsChanged copies the fields back into the controls, then re-enables the
 * SSH and TLS groups to match. The constructor builds all pages before it hands the tab widget to
 * FFrame and calls FieldsChanged, so the controls start out showing the rules' current values. The
 * database drop-down reads the controls into the rules before it asks DatabaseDropDown for its
 * list. Register puts this window in the kind registry as the "Mysql" kind's logon form.
 */
#include "mainwindow/MysqlLogonForm.h"

#include "core/KindRegistry.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

TMysqlLogonForm::TMysqlLogonForm(QObject* owner)
    : TLogonWindow(owner)
{
    setObjectName(QStringLiteral("MysqlLogonForm"));
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("pcLogon"));
    tabs->addTab(BuildMysqlPage(), QStringLiteral("MySQL"));
    tabs->addTab(BuildSSHPage(), QStringLiteral("SSH"));
    tabs->addTab(BuildTLSPage(), QStringLiteral("TLS"));
    FFrame.Build(tabs, tabs);
    // This runs only once every page exists, so the early return in FieldsChanged no longer
    // applies and each control shows the value the rules already hold.
    FieldsChanged();
    StatusChanged();
}

QWidget* TMysqlLogonForm::BuildMysqlPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsMysql"));
    auto* form = new QFormLayout(page);
    edServer = NamedControl<QLineEdit>(page, "edServer");
    edPort = NamedControl<QSpinBox>(page, "edPort");
    // 0 to 65535 covers the whole TCP port range, so any port the rules hold can be shown.
    edPort->setRange(0, 65535);
    edUsername = NamedControl<QLineEdit>(page, "edUsername");
    edPassword = PasswordEdit(page, "edPassword");
    chkSavePassword = NamedCheckBox(page, "chkSavePassword", QStringLiteral("Save Password"));
    chkSavePasswordInKeyring = NamedCheckBox(page, "chkSavePasswordInKeyring", QStringLiteral("Save password in the keyring"));
    chkSavePasswordInKeyring->setToolTip(QStringLiteral(
        "Keep the saved password in the desktop keyring (GNOME Keyring, KWallet) instead of the recent databases and "
        "session files, which then name only the keyring entry"));
    // The keyring box follows Save Password as it is toggled, and FieldsChanged enables it the
    // same way when values load, so it is usable only while the password is saved.
    connect(chkSavePassword, &QCheckBox::toggled, chkSavePasswordInKeyring, &QWidget::setEnabled);
    cbbDatabase = NamedControl<TDropDownComboBox>(page, "cbbDatabase");
    cbbDatabase->setEditable(true);
    // The list is filled just before it opens. The controls are copied into the rules first, so
    // DatabaseDropDown works from what is in the boxes now. When it returns true, the items become
    // DatabaseItems and the typed text, which clear() wipes, is put back. When it returns false,
    // the list stays as it was.
    cbbDatabase->BeforePopup = [this] {
        ControlsToRules();
        if (DatabaseDropDown()) {
            const QString text = cbbDatabase->currentText();
            cbbDatabase->clear();
            cbbDatabase->addItems(DatabaseItems);
            cbbDatabase->setEditText(text);
        }
    };
    chkUseUnicode = NamedCheckBox(page, "chkUseUnicode", QStringLiteral("Use Unicode"));
    form->addRow(QStringLiteral("MySQL Host Address"), edServer);
    form->addRow(QStringLiteral("Port"), edPort);
    form->addRow(QStringLiteral("Username"), edUsername);
    form->addRow(QStringLiteral("Password"), edPassword);
    auto* saving = new QHBoxLayout;
    saving->addWidget(chkSavePassword);
    saving->addWidget(chkSavePasswordInKeyring);
    saving->addStretch();
    form->addRow(QString(), saving);
    form->addRow(QStringLiteral("Database"), cbbDatabase);
    form->addRow(QString(), chkUseUnicode);
    return page;
}

QWidget* TMysqlLogonForm::BuildSSHPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSSH"));
    auto* form = new QFormLayout(page);
    chkUseSSH = NamedCheckBox(page, "chkUseSSH", QStringLiteral("Use SSH Tunneling"));
    edSSHHost = NamedControl<QLineEdit>(page, "edSSHHost");
    seSSHPort = NamedControl<QSpinBox>(page, "seSSHPort");
    seSSHPort->setRange(kMinSSHPort, kMaxSSHPort);
    edSSHUserName = NamedControl<QLineEdit>(page, "edSSHUserName");
    edSSHPassword = PasswordEdit(page, "edSSHPassword");
    chkSSHSavePassword = NamedCheckBox(page, "chkSSHSavePassword", QStringLiteral("Save Password"));
    form->addRow(QString(), chkUseSSH);
    form->addRow(QStringLiteral("SSH Host Address"), edSSHHost);
    form->addRow(QStringLiteral("SSH Port"), seSSHPort);
    form->addRow(QStringLiteral("User name"), edSSHUserName);
    form->addRow(QStringLiteral("Password"), edSSHPassword);
    form->addRow(QString(), chkSSHSavePassword);
    connect(chkUseSSH, &QCheckBox::toggled, this, [this] { EnableSSHFields(); });
    return page;
}

QWidget* TMysqlLogonForm::BuildTLSPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsTLS"));
    auto* form = new QFormLayout(page);
    cbbTLSMode = NamedControl<QComboBox>(page, "cbbTLSMode");
    cbbTLSMode->addItems(TLSModeNames());
    cbbTLSMode->setToolTip(QStringLiteral(
        "off: clear text; preferred: TLS when the server offers it; required: TLS without checking the server; "
        "verify-ca: the server's certificate must be signed by the CA file's authority; verify-identity: it must "
        "also name the server"));
    const QString certificates = QStringLiteral("Certificates (*.pem *.crt *.cer *.key)|*.pem;*.crt;*.cer;*.key");
    // Captures page and certificates by reference, which holds because it is called only inside
    // this function. Each of the three file boxes gets the same filter and the default suffix
    // "pem".
    auto fileEdit = [&](const char* name) {
        auto* edit = NamedControl<TFileNameEdit>(page, name);
        edit->SetFilter(certificates, QStringLiteral("pem"));
        return edit;
    };
    edTLSCAFile = fileEdit("edTLSCAFile");
    edTLSCertFile = fileEdit("edTLSCertFile");
    edTLSKeyFile = fileEdit("edTLSKeyFile");
    form->addRow(QStringLiteral("TLS Mode"), cbbTLSMode);
    form->addRow(QStringLiteral("CA File"), edTLSCAFile);
    form->addRow(QStringLiteral("Client Certificate"), edTLSCertFile);
    form->addRow(QStringLiteral("Client Key"), edTLSKeyFile);
    connect(cbbTLSMode, &QComboBox::currentTextChanged, this, [this] { EnableTLSFields(); });
    return page;
}

void TMysqlLogonForm::EnableTLSFields()
{
    // Any text but the first mode name enables the files. That includes a mode that FieldsChanged
    // added because the list lacked it.
    const bool tls = cbbTLSMode->currentText() != TLSModeNames().constFirst(); // "off" uses no file
    for (QWidget* field : {static_cast<QWidget*>(edTLSCAFile), static_cast<QWidget*>(edTLSCertFile),
             static_cast<QWidget*>(edTLSKeyFile)})
        field->setEnabled(tls);
}

void TMysqlLogonForm::EnableSSHFields()
{
    // Called from the Use SSH box's toggled signal and from FieldsChanged, so the four tunnel
    // fields always follow that box.
    for (QWidget* field : {static_cast<QWidget*>(edSSHHost), static_cast<QWidget*>(seSSHPort),
             static_cast<QWidget*>(edSSHUserName), static_cast<QWidget*>(edSSHPassword)})
        field->setEnabled(chkUseSSH->isChecked());
}

// Copies every control, enabled or not. A disabled SSH host or TLS file still reaches the rules as
// it stands.
void TMysqlLogonForm::ControlsToRules()
{
    Server = edServer->text();
    Port = edPort->value();
    Username = edUsername->text();
    Password = edPassword->text();
    SavePassword = chkSavePassword->isChecked();
    SavePasswordInKeyring = chkSavePasswordInKeyring->isChecked();
    Database = cbbDatabase->currentText();
    UseUnicode = chkUseUnicode->isChecked();
    UseSSH = chkUseSSH->isChecked();
    SSHHost = edSSHHost->text();
    SSHPort = seSSHPort->value();
    SSHUserName = edSSHUserName->text();
    SSHPassword = edSSHPassword->text();
    SSHSavePassword = chkSSHSavePassword->isChecked();
    TLSMode = cbbTLSMode->currentText();
    TLSCAFile = edTLSCAFile->FileName();
    TLSCertFile = edTLSCertFile->FileName();
    TLSKeyFile = edTLSKeyFile->FileName();
}

void TMysqlLogonForm::FieldsChanged()
{
    if (!edServer) // the rules report changes before the controls exist
        return;
    edServer->setText(Server);
    edPort->setValue(Port);
    edUsername->setText(Username);
    edPassword->setText(Password);
    chkSavePassword->setChecked(SavePassword);
    chkSavePasswordInKeyring->setChecked(SavePasswordInKeyring);
    chkSavePasswordInKeyring->setEnabled(SavePassword);
    cbbDatabase->setEditText(Database);
    chkUseUnicode->setChecked(UseUnicode);
    chkUseSSH->setChecked(UseSSH);
    edSSHHost->setText(SSHHost);
    seSSHPort->setValue(SSHPort);
    edSSHUserName->setText(SSHUserName);
    edSSHPassword->setText(SSHPassword);
    chkSSHSavePassword->setChecked(SSHSavePassword);
    // A mode the list lacks (from a hand-edited file) is shown as it is, so the check names it.
    if (cbbTLSMode->findText(TLSMode) < 0)
        cbbTLSMode->addItem(TLSMode);
    // On a non-editable combo box, setCurrentText selects only an item that exists. Without the
    // item added above, the previous mode would stay selected.
    cbbTLSMode->setCurrentText(TLSMode);
    edTLSCAFile->SetFileName(TLSCAFile);
    edTLSCertFile->SetFileName(TLSCertFile);
    edTLSKeyFile->SetFileName(TLSKeyFile);
    // These run after the values are set because setChecked and setCurrentText emit nothing when
    // the value is unchanged, so the signal connections alone could leave the enabled states
    // stale.
    EnableSSHFields();
    EnableTLSFields();
    FFrame.ShowRecent();
    // A remembered logon lacks only its password (not saved): the cursor waits in its box.
    if (Password.isEmpty() && !Username.isEmpty())
        edPassword->setFocus();
}

void TMysqlLogonForm::Register()
{
    // Changes only the LogonForm factory of the "Mysql" kind. Each call of that factory makes a
    // new window with no owner.
    TKindRegistry::Change(QStringLiteral("Mysql"),
        [](TKindFactories& kind) { kind.LogonForm = [] { return std::make_unique<TMysqlLogonForm>(); }; });
}
