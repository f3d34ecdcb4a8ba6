/*
 * Builds the shared part of a logon dialog around a body specific to each kind and mirrors the
 * rules' state into it. Build lays out the controls and wires the recent box and the connect
 * button to the rules. ShowRecent and ShowStatus do nothing until Build has run. A connect click
 * first copies the controls into the rules through the callback given at construction, then asks
 * the rules to connect. Input errors show a warning, select the named tab and focus the control
 * whose object name they carry.
 */
#include "mainwindow/LogonFrame.h"

#include "db/LogonRules.h"
#include "platform/Exception.h"
#include "widgets/UserDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

void TDropDownComboBox::showPopup()
{
    // The owner may leave BeforePopup unset; the list then opens as it is already filled.
    if (BeforePopup)
        BeforePopup();
    QComboBox::showPopup();
}

TLogonFrame::TLogonFrame(QDialog& dialog, TLogonRules& rules, std::function<void()> controlsToRules)
    : FDialog(dialog)
    , FRules(rules)
    , FControlsToRules(std::move(controlsToRules))
{
}

void TLogonFrame::Build(QWidget* body, QTabWidget* tabs)
{
    FTabs = tabs;
    // Wide enough for a host name or a folder path to show in full.
    FDialog.setMinimumWidth(420);
    auto* layout = new QVBoxLayout(&FDialog);
    auto* recentRow = new QHBoxLayout;
    recentRow->addWidget(new QLabel(QStringLiteral("Recent Databases"), &FDialog));
    Recent = new QComboBox(&FDialog);
    Recent->setObjectName(QStringLiteral("cbbRecentDatabases"));
    Recent->setEditable(false);
    Recent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    recentRow->addWidget(Recent);
    layout->addLayout(recentRow);
    layout->addWidget(body);

    auto* buttonRow = new QHBoxLayout;
    Status = new QLabel(&FDialog);
    Status->setObjectName(QStringLiteral("lblConnect"));
    buttonRow->addWidget(Status, 1);
    Connect = new QPushButton(&FDialog);
    Connect->setObjectName(QStringLiteral("btnConnect"));
    Connect->setDefault(true);
    buttonRow->addWidget(Connect);
    Help = new QPushButton(QStringLiteral("Help"), &FDialog);
    Help->setObjectName(QStringLiteral("btnHelp"));
    Help->setAutoDefault(false);
    buttonRow->addWidget(Help);
    layout->addLayout(buttonRow);

    // Filling the box in ShowRecent emits index changes too. The flag keeps those from reaching
    // the rules as if the user had chosen them.
    QObject::connect(Recent, &QComboBox::currentIndexChanged, &FDialog, [this](int index) {
        if (!FShowingRecent)
            GuardSlot([&] { FRules.SelectRecentDatabase(index); });
    });
    QObject::connect(Connect, &QPushButton::clicked, &FDialog, [this] { ConnectClicked(); });
}

void TLogonFrame::ShowRecent()
{
    if (!Recent)
        return;
    FShowingRecent = true;
    Recent->clear();
    Recent->addItems(FRules.RecentDatabases);
    Recent->setCurrentIndex(FRules.RecentIndex);
    FShowingRecent = false;
}

void TLogonFrame::ShowStatus()
{
    if (!Status)
        return;
    const QString caption = FRules.Caption();
    if (!caption.isEmpty())
        FDialog.setWindowTitle(caption);
    const bool controls = FRules.HasConnectControls();
    Connect->setVisible(controls);
    Help->setVisible(controls);
    Status->setVisible(controls);
    Connect->setText(FRules.ConnectButtonText());
    // The button is widened by the rules' extra width beyond what its current text needs.
    Connect->setMinimumWidth(Connect->sizeHint().width() + FRules.ConnectButtonExtraWidth());
    Status->setText(FRules.StatusText());
    // Connected in green, a failure in red, anything else in the window's own text colour.
    QString colour;
    if (FRules.Status() == TLogonStatus::Connected)
        colour = QStringLiteral("green");
    else if (FRules.Status() == TLogonStatus::Failed)
        colour = QStringLiteral("red");
    Status->setStyleSheet(colour.isEmpty() ? QString() : QStringLiteral("color: %1").arg(colour));
    // Repainting draws the new text and colour right away instead of on a later pass of the event
    // loop.
    Status->repaint();
}

void TLogonFrame::ShowInputError(const TLogonInputError& error)
{
    TUserDialogs::Current().ShowMessage(&FDialog, error.Message, TUserDialogs::TKind::Warning);
    if (FTabs && !error.Tab.isEmpty()) {
        // Tabs are matched by caption. When several tabs share a caption, the last one ends up
        // selected.
        for (int i = 0; i < FTabs->count(); ++i)
            if (FTabs->tabText(i) == error.Tab)
                FTabs->setCurrentIndex(i);
    }
    // The name is the object name that NamedControl gave the control. An unknown name focuses
    // nothing.
    if (auto* control = FDialog.findChild<QWidget*>(error.Control))
        control->setFocus();
}

void TLogonFrame::ShowError(const QString& message)
{
    TUserDialogs::Current().ShowMessage(&FDialog, message, TUserDialogs::TKind::Error);
}

void TLogonFrame::ConnectClicked()
{
    // Without this step the rules would connect with the values from before the user's edits.
    FControlsToRules();
    bool connected = false;
    try {
        connected = FRules.ConnectClick();
    } catch (const TException& error) {
        ShowError(error.Message());
    }
    if (connected && FRules.ClosesAfterConnect())
        FDialog.accept();
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name)
{
    auto* edit = NamedControl<QLineEdit>(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& text)
{
    auto* box = NamedControl<QCheckBox>(parent, name);
    box->setText(text);
    return box;
}
