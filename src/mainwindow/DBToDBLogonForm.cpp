#include "mainwindow/DBToDBLogonForm.h"

#include "db/DBLogon.h"
#include "db/LogonRules.h"
#include "dbaccess/DBConnection.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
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
    TLogonRules* rules = logon.GetLogonForm();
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
    for (TLogonRules* rules : FRules) {
        rules->ShowConnectedValues();
        rules->ShowConnectionState();
    }
    QDialog::showEvent(event);
}

namespace {
// The database a side's window names now: MySQL's database box, the DBF folder; empty when the
// window has neither or the box is empty.
QString ShownDatabase(const QDialog& form)
{
    if (auto* box = form.findChild<QComboBox*>(QStringLiteral("cbbDatabase")))
        return box->currentText().trimmed();
    if (auto* folder = form.findChild<TFileNameEdit*>(QStringLiteral("edtDbfPath")))
        return folder->FileName().trimmed().isEmpty() ? QString() : QDir::cleanPath(folder->FileName().trimmed());
    return QString();
}
} // namespace

void TDBToDBLogonForm::OkClicked()
{
    // OK connects each side not connected yet as its Connect button does (a failure shows its
    // own message there); a connected side whose window names another database now connects to
    // that one, so a change is never dropped silently.
    QStringList report;
    for (int side = 0; side < 2; ++side) {
        TDBLogon& logon = side == 0 ? FSource : FTarget;
        const QString caption = DBToDBTabCaption(*logon.Connection(), side == 0);
        // The side's window, when its kind has one, fills the side's page.
        QWidget* page = FPages->widget(side);
        auto* form = page ? page->findChild<QDialog*>() : nullptr;
        auto* connect = form ? form->findChild<QPushButton*>(QStringLiteral("btnConnect")) : nullptr;
        const QString wanted = form ? ShownDatabase(*form) : QString();
        const QString current = logon.Connection()->Database();
        const bool changed = logon.IsConnected() && !wanted.isEmpty() && wanted != current
            && wanted != QDir::cleanPath(current);
        if ((!logon.IsConnected() || changed) && connect && connect->isEnabled())
            connect->click();
        if (!logon.IsConnected())
            report << caption + QStringLiteral(": not connected");
        else if (changed && logon.Connection()->Database() == wanted)
            report << caption + QStringLiteral(": connected to ") + wanted;
        else
            report << caption + QStringLiteral(": connected");
    }
    const TDBToDBLogonCheck check = CheckDBToDBLogon(*FSource.Connection(), *FTarget.Connection());
    if (check.BothConnected()) {
        accept();
        return;
    }
    FPages->setCurrentIndex(check.TabIndex);
    TUserDialogs::Current().ShowMessage(this, report.join(u'\n') + u'\n' + check.Message, TUserDialogs::TKind::Information);
}

bool TDBToDBLogonForm::Execute()
{
    // Forms without a window (no window class registered) cannot ask the user.
    if (FComplete) {
        // A remembered logon lacks only its password (not saved): the cursor waits in its box.
        QTimer::singleShot(0, this, [this] {
            QWidget* page = FPages->currentWidget();
            auto* password = page ? page->findChild<QLineEdit*>(QStringLiteral("edPassword")) : nullptr;
            auto* user = page ? page->findChild<QLineEdit*>(QStringLiteral("edUsername")) : nullptr;
            if (password && user && password->isEnabled() && password->text().isEmpty() && !user->text().isEmpty())
                password->setFocus();
        });
        exec();
    }
    return FSource.IsConnected() && FTarget.IsConnected();
}
