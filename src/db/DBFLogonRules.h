#pragma once

#include "db/LogonRules.h"
#include "dbf/DBFTypes.h"

// The DBF logon form without its widgets: edtDbfPath (a folder chooser), cbbDBFFormat
// (pick-only), cbbCodePage (of new tables, pick-only), edtUsername, edtPassword, "Save Password", "Use Unicode" and "Recent Databases".
class TDBFLogonRules : public TLogonRules {
public:
    // The items of the format box, "Auto" first; the option holds "df" + the item.
    static const QStringList& FormatItems();
    // The items of the code-page box for new tables, "Default" first; the option holds "dp" + the
    // item's name (the part before " (").
    static const QStringList& CodePageItems();

    QString DbfPath;
    QString DBFFormat = DBFFormatItem(dfAuto); // the box text; empty for no item
    QString CodePage = QStringLiteral("Default"); // the code-page box text
    QString Username;
    QString Password;
    bool SavePassword = false;
    // Off for a new logon: UTF-8 tables are a choice, since most readers take a DBF's text in its code page.
    bool UseUnicode = false;

    // The destination side's form proposes Visual FoxPro, also over a recent entry's format.
    void InitForm() override;
    bool ValidateInput() override;
    void OptionToForm(TDBLogonOption& option) override;
    void FormToOption(TDBLogonOption& option) override;
};
