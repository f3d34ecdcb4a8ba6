#include "mainwindow/DBToDBLogonForm.h"

#include "db/DBLogon.h"
#include "db/DBLogonForm.h"
#include "dbaccess/DBConnection.h"
#include "widgets/UserDialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TDBToDBLogonForm::TDBToDBLogonForm(TDBLogon& source, TDBLogon& target, QWidget* parent)
    : QDialog(parent)
    , FSource(source)
    , FTarget(target)
{
    setObjectName(QStringLiteral("TDBToDBLogonForm"));
    setWindowTitle(QStringLiteral("Ferroquill Logon"));
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pgcLogon"));
    layout->addWidget(FPages);
    FComplete = Embed(source, "tsSource", true) && FComplete;
    FComplete = Embed(target, "tsDest", false) && FComplete;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btConnect"));
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { GuardSlot([this] { OkClicked(); }); });
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

TDBToDBLogonForm::~TDBToDBLogonForm()
{
    // The logons own their windows.
    for (const QPointer<QDialog>& form : FForms) {
        if (form) {
            form->hide();
            form->setParent(nullptr, Qt::Dialog);
        }
    }
}

bool TDBToDBLogonForm::Embed(TDBLogon& logon, const char* pageName, bool source)
{
    auto* page = new QWidget(FPages);
    page->setObjectName(QString::fromLatin1(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    FPages->addTab(page, DBToDBTabCaption(*logon.Connection(), source));
    TDBLogonForm* rules = logon.GetLogonForm();
    FRules << rules;
    rules->SetFormUseMode(TFormUseMode::fumMultiLogon);
    auto* form = dynamic_cast<QDialog*>(rules);
    if (!form)
        return false;
    // Borderless, filling its page.
    form->setParent(page, Qt::Widget);
    layout->addWidget(form);
    form->show();
    FForms << form;
    return true;
}

void TDBToDBLogonForm::showEvent(QShowEvent* event)
{
    // A side already connected shows what it is connected to.
    for (TDBLogonForm* rules : FRules) {
        rules->ShowConnectedValues();
        rules->ShowConnectionState();
    }
    QDialog::showEvent(event);
}

void TDBToDBLogonForm::OkClicked()
{
    const TDBToDBLogonCheck check = CheckDBToDBLogon(*FSource.Connection(), *FTarget.Connection());
    if (check.BothConnected()) {
        accept();
        return;
    }
    FPages->setCurrentIndex(check.TabIndex);
    TUserDialogs::Current().ShowMessage(this, check.Message, TUserDialogs::TKind::Information);
}

bool TDBToDBLogonForm::Execute()
{
    // Forms without a window (no window class registered) cannot ask the user.
    if (FComplete)
        exec();
    return FSource.IsConnected() && FTarget.IsConnected();
}
