#include "mainwindow/DBFLogonForm.h"

#include "core/KindRegistry.h"
#include "widgets/FileNameEdit.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLineEdit>

TDBFLogonForm::TDBFLogonForm(QObject* owner)
    : TLogonWindow(owner)
{
    setObjectName(QStringLiteral("DBFLogonForm"));
    FFrame.Build(BuildFields());
    FieldsChanged();
    StatusChanged();
}

QWidget* TDBFLogonForm::BuildFields()
{
    auto* page = new QWidget(this);
    auto* form = new QFormLayout(page);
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

void TDBFLogonForm::ControlsToRules()
{
    DbfPath = edtDbfPath->FileName();
    DBFFormat = cbbDBFFormat->currentText();
    CodePage = cbbCodePage->currentText();
    Username = edtUsername->text();
    Password = edtPassword->text();
    SavePassword = chkSavePassword->isChecked();
    UseUnicode = chkUseUnicode->isChecked();
}

void TDBFLogonForm::FieldsChanged()
{
    if (!edtDbfPath) // the rules report changes before the controls exist
        return;
    edtDbfPath->SetFileName(DbfPath);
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
    TKindRegistry::Change(QStringLiteral("DBF"),
        [](TKindFactories& kind) { kind.LogonForm = [] { return std::make_unique<TDBFLogonForm>(); }; });
}
