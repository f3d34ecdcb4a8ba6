/*
 * Moves DBF logon settings between a TDBFDBLogonOption and the plain fields behind the DBF logon
 * form, and checks the folder before a logon. The format and code-page boxes list items built once
 * from the enumerations. The option stores these with "df" and "dp" prefixes, which OptionToForm
 * drops and FormToOption adds back. Both directions go through DBFOption, which refuses an option
 * of any other kind.
 */
#include "db/DBFLogonRules.h"

#include "db/DBFDBLogonOption.h"
#include "dbf/DBFTypes.h"
#include "platform/Exception.h"

#include <QFileInfo>

namespace {
TDBFDBLogonOption& DBFOption(TDBLogonOption& option)
{
    // Throws rather than returning null, so OptionToForm and FormToOption never work on another
    // kind's option.
    auto* dbf = dynamic_cast<TDBFDBLogonOption*>(&option);
    if (!dbf)
        throw TException(QStringLiteral("The DBF logon form needs a DBF logon option"));
    return *dbf;
}
} // namespace

const QStringList& TDBFLogonRules::FormatItems()
{
    // Built on the first call by a lambda that runs at once, then reused by every later call.
    static const QStringList items = [] {
        QStringList list;
        for (int format = dfAuto; format <= dfClipper; ++format)
            list << DBFFormatItem(static_cast<TDBFFormat>(format));
        return list;
    }();
    return items;
}

const QStringList& TDBFLogonRules::CodePageItems()
{
    static const QStringList items = [] {
        QStringList list;
        for (int page = dpDefault; page <= dpBalticANSI; ++page) {
            const auto codePage = static_cast<TDBFCodePage>(page);
            // mid(2) drops the "dp" prefix of the enumeration text. A number of 0 shows the name
            // alone; any other number is appended in brackets, as in "GreekANSI (1253)".
            const QString name = DBFCodePageToText(codePage).mid(2);
            const int number = DBFCodePageNumber(codePage);
            list << (number == 0 ? name : name + QStringLiteral(" (%1)").arg(number));
        }
        return list;
    }();
    return items;
}

namespace {
// "dpGreekANSI" -> "GreekANSI (1253)"; empty or unknown -> "Default".
QString CodePageItem(const QString& optionValue)
{
    const std::optional<TDBFCodePage> codePage = DBFCodePageFromText(optionValue);
    // Indexes the list by the enumeration value, which relies on dpDefault's item standing first
    // at index 0; unknown or empty text falls back to that item.
    return TDBFLogonRules::CodePageItems().at(codePage ? int(*codePage) : int(dpDefault));
}
} // namespace

void TDBFLogonRules::InitForm()
{
    TLogonRules::InitForm();
    // Only the target side overrides the format the base InitForm left, and it then calls
    // FieldsChanged.
    if (IsTargetSide()) {
        DBFFormat = DBFFormatItem(dfVisualFoxPro);
        FieldsChanged();
    }
}

bool TDBFLogonRules::ValidateInput()
{
    const QString control = QStringLiteral("edtDbfPath");
    if (DbfPath.isEmpty())
        return InputError(QStringLiteral("Please input DBF path."), control);
    if (!QFileInfo(DbfPath).isDir())
        return InputError(QStringLiteral("Path ") + DbfPath + QStringLiteral(" not exists."), control);
    return true;
}

void TDBFLogonRules::OptionToForm(TDBLogonOption& option)
{
    const TDBFDBLogonOption& dbf = DBFOption(option);
    DbfPath = dbf.Database;
    Username = dbf.Username;
    Password = dbf.Password;
    SavePassword = dbf.SavePassword;
    UseUnicode = TLogonOption::TextToBool(dbf.UseUnicode, false);
    // The item is the text after the first "df", so "dfdBaseVII" gives "dBaseVII". A value without
    // "df", or one whose remainder is not among the items, leaves the box empty.
    const qsizetype df = dbf.DBFFormat.indexOf(QStringLiteral("df"));
    const QString item = df < 0 ? QString() : dbf.DBFFormat.mid(df + 2);
    DBFFormat = FormatItems().contains(item) ? item : QString();
    CodePage = CodePageItem(dbf.CodePage);
}

void TDBFLogonRules::FormToOption(TDBLogonOption& option)
{
    TDBFDBLogonOption& dbf = DBFOption(option);
    dbf.Database = DbfPath;
    dbf.Username = Username;
    dbf.Password = Password;
    dbf.SavePassword = SavePassword;
    dbf.UseUnicode = TLogonOption::BoolToText(UseUnicode);
    // No item chosen leaves the store's default rather than naming no format.
    dbf.DBFFormat = DBFFormat.isEmpty() ? QString() : QStringLiteral("df") + DBFFormat;
    // The default stays unnamed, so logons and session files of the default keep their form.
    const QString page = CodePage.section(QStringLiteral(" ("), 0, 0);
    dbf.CodePage = page.isEmpty() || page == QLatin1String("Default") ? QString() : QStringLiteral("dp") + page;
}
