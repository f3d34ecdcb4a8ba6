/*
 * Shows and edits the DBF logon settings: the constructor builds the controls into the frame, then
 * FieldsChanged copies the rule values into them, and ControlsToRules copies them back before
 * validation. ValidateInput wraps the base rules' own validation with folder checks. showEvent
 * relabels the code page box for the role the window has. Register puts this window into the kind
 * registry so a DBF logon gets it.
 */
#include "mainwindow/DBFLogonForm.h"

#include "core/KindRegistry.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TDBFLogonForm::TDBFLogonForm(QObject* owner)
    : TLogonWindow(owner)
{
    setObjectName(QStringLiteral("DBFLogonForm"));
    // The controls must exist before FieldsChanged runs, since it returns at once while the path
    // box is still null and would show none of the rule values.
    FFrame.Build(BuildFields());
    FieldsChanged();
    StatusChanged();
}

QWidget* TDBFLogonForm::BuildFields()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
    // Control names are looked up elsewhere: the two-sided logon dialog finds this folder box by
    // "edtDbfPath" to tell which database a side names.
    edtDbfPath = NamedControl<TFileNameEdit>(page, "edtDbfPath");
    edtDbfPath->setFocusProxy(edtDbfPath->Edit());
    // The path is a folder: the browse button chooses one instead of a file.
    edtDbfPath->SetChooser([this](const QString& current) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("DBF Path"), current);
    });
    cbbDBFFormat = NamedControl<QComboBox>(page, "cbbDBFFormat");
    cbbDBFFormat->addItems(FormatItems());
    cbbCodePage = NamedControl<QComboBox>(page, "cbbCodePage");
    cbbCodePage->addItems(CodePageItems());
    cbbCodePage->setToolTip(QStringLiteral("The code page of the tables this logon creates; existing tables keep theirs"));
    edtUsername = NamedControl<QLineEdit>(page, "edtUsername");
    edtPassword = PasswordEdit(page, "edtPassword");
    chkSavePassword = NamedCheckBox(page, "chkSavePassword", QStringLiteral("Save Password"));
    chkUseUnicode = NamedCheckBox(page, "chkUseUnicode", QStringLiteral("Use Unicode"));
    form->addRow(QStringLiteral("DBF Path"), edtDbfPath);
    form->addRow(QStringLiteral("DBF Format"), cbbDBFFormat);
    form->addRow(QStringLiteral("Code Page (new tables)"), cbbCodePage);
    form->addRow(QStringLiteral("Username"), edtUsername);
    form->addRow(QStringLiteral("Password"), edtPassword);
    form->addRow(QString(), chkSavePassword);
    form->addRow(QString(), chkUseUnicode);
    return page;
}

void TDBFLogonForm::showEvent(QShowEvent* event)
{
    // Runs on every show, so the label and tooltip follow whichever role the window has at that
    // moment.
    const bool source = LogonRole() == u"Source";
    if (auto* form = qobject_cast<QFormLayout*>(cbbCodePage->parentWidget()->layout())) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(cbbCodePage)))
            label->setText(source ? QStringLiteral("Code Page (reading)") : QStringLiteral("Code Page (new tables)"));
    }
    cbbCodePage->setToolTip(source
            ? QStringLiteral("The code page every table is read in; Default: the one each table is marked with")
            : QStringLiteral("The code page of the tables this logon creates; existing tables keep theirs"));
    TLogonWindow<TDBFLogonRules>::showEvent(event);
}

void TDBFLogonForm::ControlsToRules()
{
    // The inverse of FieldsChanged: each control's value goes into the rule field of the same
    // name.
    DbfPath = edtDbfPath->FileName();
    DBFFormat = cbbDBFFormat->currentText();
    CodePage = cbbCodePage->currentText();
    Username = edtUsername->text();
    Password = edtPassword->text();
    SavePassword = chkSavePassword->isChecked();
    UseUnicode = chkUseUnicode->isChecked();
}

bool TDBFLogonForm::ValidateInput()
{
    const QString control = QStringLiteral("edtDbfPath");
    // An empty path skips the offer. When the user declines, nothing is refused here and the base
    // rules decide; only a failed mkpath gives an error at this step.
    if (!DbfPath.isEmpty() && !QFileInfo::exists(DbfPath)
        && TUserDialogs::Current().Confirm(window(), QStringLiteral("The folder %1 does not exist. Create it?").arg(DbfPath))
        && !QDir().mkpath(DbfPath)) {
        return InputError(QStringLiteral("The folder %1 cannot be created: check that its parent folder exists and "
                                         "that you may write to it.")
                              .arg(DbfPath),
            control);
    }
    if (!TDBFLogonRules::ValidateInput())
        return false;
    // Checked after the base validation and only on the target side; a source folder is not tested
    // for writing.
    if (IsTargetSide() && !QFileInfo(DbfPath).isWritable())
        return InputError(QStringLiteral("The folder %1 is read-only: no table can be written there. Choose a folder "
                                         "you may write to, or change its permissions.")
                              .arg(DbfPath),
            control);
    return true;
}

void TDBFLogonForm::FieldsChanged()
{
    if (!edtDbfPath) // the rules report changes before the controls exist
        return;
    edtDbfPath->SetFileName(DbfPath);
    // A value missing from the item list gives index -1, which leaves the box with no current
    // item.
    cbbDBFFormat->setCurrentIndex(int(FormatItems().indexOf(DBFFormat)));
    cbbCodePage->setCurrentIndex(int(CodePageItems().indexOf(CodePage)));
    edtUsername->setText(Username);
    edtPassword->setText(Password);
    chkSavePassword->setChecked(SavePassword);
    chkUseUnicode->setChecked(UseUnicode);
    FFrame.ShowRecent();
}

void TDBFLogonForm::Register()
{
    // Replaces only the LogonForm factory of the DBF kind; no other factory of that kind is
    // assigned here.
    TKindRegistry::Change(QStringLiteral("DBF"),
        [](TKindFactories& kind) { kind.LogonForm = [] { return std::make_unique<TDBFLogonForm>(); }; });
}
