#pragma once

// The DBF logon window: the folder of the DBF files, their format and the user's credentials.

#include "db/DBFLogonRules.h"
#include "mainwindow/LogonFrame.h"

class QCheckBox;
class QLineEdit;
class TFileNameEdit;

class TDBFLogonForm : public TLogonWindow<TDBFLogonRules> {
public:
    explicit TDBFLogonForm(QObject* owner = nullptr);
    // Puts this window in the kind registry in place of the rules without a window.
    static void Register();

protected:
    void FieldsChanged() override;
    void ControlsToRules() override;
    // A missing folder is offered to be created; a target folder that cannot be written is
    // refused here, not first when a table is written.
    bool ValidateInput() override;
    // The code page box says what it does on this side: the page new tables get, or on a source
    // folder the page every table is read in.
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildFields();

    TFileNameEdit* edtDbfPath = nullptr;
    QComboBox* cbbDBFFormat = nullptr;
    QComboBox* cbbCodePage = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QCheckBox* chkSavePassword = nullptr;
    QCheckBox* chkUseUnicode = nullptr;
};
