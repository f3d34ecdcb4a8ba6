#pragma once

// "Ferroquill Logon": the logon windows of both sides as the two pages of one dialog. "Ok" closes
// it only once both sides are connected; otherwise it shows the side still to log on.

#include <QDialog>
#include <QPointer>

class QTabWidget;
class TDBLogon;
class TLogonRules;

class TDBToDBLogonForm : public QDialog {
public:
    // The sides' logon windows are borrowed: they go back to their logons when this dialog goes.
    TDBToDBLogonForm(TDBLogon& source, TDBLogon& target, QWidget* parent = nullptr);
    ~TDBToDBLogonForm() override;

    // True only when both connections are up after the dialog closed.
    bool Execute();
    // "Ok": closes when both sides are connected, else shows the side still to log on.
    void OkClicked();

    QTabWidget* Pages() const { return FPages; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts a side's logon window on its page; false for a side whose form has no window.
    bool Embed(TDBLogon& logon, const char* pageName, bool source);

    TDBLogon& FSource;
    TDBLogon& FTarget;
    QTabWidget* FPages;
    QList<TLogonRules*> FRules; // owned by the logons
    QList<QPointer<QDialog>> FForms;
    bool FComplete = true;
};
