#include "db/DBFDBLogonOption.h"

#include "db/LogonRegistry.h"
#include "core/OptionsIni.h"
#include "dbaccess/DBConnection.h"

#include <QFileInfo>

bool TDBFDBLogonOption::Validate()
{
    if (Database.isEmpty()) {
        ErrorMessage = QStringLiteral("Please choose DBF path.");
        return false;
    }
    if (!QFileInfo(Database).isDir()) {
        ErrorMessage = QStringLiteral("Path ") + Database + QStringLiteral(" not exists.");
        return false;
    }
    return true;
}

void TDBFDBLogonOption::LoadFromRegistry(const QString& entryName)
{
    TDBLogonOption::LoadFromRegistry(entryName);
    const TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    Username = key.ReadString(QStringLiteral("Username"));
    Database = key.ReadString(QStringLiteral("Database"));
    DBFFormat = key.ReadString(QStringLiteral("DBFFormat"));
    CodePage = key.ReadString(QStringLiteral("CodePage"));
}

void TDBFDBLogonOption::SaveToRegistry(const QString& entryName)
{
    TDBLogonOption::SaveToRegistry(entryName);
    TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    key.WriteString(QStringLiteral("Username"), Username);
    key.WriteString(QStringLiteral("Database"), Database);
    key.WriteString(QStringLiteral("DBFFormat"), DBFFormat);
    key.WriteString(QStringLiteral("CodePage"), CodePage);
}

void TDBFDBLogonOption::LoadFromIni(const QString& fileName, const QString& section)
{
    TDBLogonOption::LoadFromIni(fileName, section);
    const TOptionsIniReader ini(fileName, section);
    Username = ini.ReadString(QStringLiteral("Username"));
    Database = ini.ReadString(QStringLiteral("Database"));
    DBFFormat = ini.ReadString(QStringLiteral("DBFFormat"), QStringLiteral("dfdBaseVII"));
    CodePage = ini.ReadString(QStringLiteral("CodePage"));
}

void TDBFDBLogonOption::SaveToIni(const QString& fileName, const QString& section)
{
    TOptionsIniWriter ini(fileName, section);
    TDBLogonOption::SaveToIni(fileName, section);
    ini.WriteString(QStringLiteral("Username"), Username);
    ini.WriteString(QStringLiteral("Database"), Database);
    ini.WriteString(QStringLiteral("DBFFormat"), DBFFormat);
    // Written only when chosen, so session files of the default stay as they were.
    if (!CodePage.isEmpty())
        ini.WriteString(QStringLiteral("CodePage"), CodePage);
    ini.Commit();
}

void TDBFDBLogonOption::LoadFromCmdParams(const QStringList& params)
{
    Username = CmdParamValue(params, QStringLiteral("dbf_username"));
    Password = CmdParamValue(params, QStringLiteral("dbf_password"));
    Database = CmdParamValue(params, QStringLiteral("dbf_database"));
    DBFFormat = CmdParamValue(params, QStringLiteral("dbf_format"));
    CodePage = CmdParamValue(params, QStringLiteral("dbf_codepage"));
    UseUnicode = CmdParamValue(params, QStringLiteral("dbf_unicode")).toLower();
    if (UseUnicode.isEmpty())
        UseUnicode = QStringLiteral("False");
}

QString TDBFDBLogonOption::GetBatchParams() const
{
    return BatchParam(QStringLiteral("dbf_username"), Username) + BatchParam(QStringLiteral("dbf_password"), Password)
        + BatchParam(QStringLiteral("dbf_database"), Database) + BatchParam(QStringLiteral("dbf_format"), DBFFormat)
        + BatchParam(QStringLiteral("dbf_unicode"), UseUnicode)
        + (CodePage.isEmpty() ? QString() : BatchParam(QStringLiteral("dbf_codepage"), CodePage));
}

QString TDBFDBLogonOption::GetDescription() const
{
    return TDBLogonOption::GetDescription() + QStringLiteral(", DBFFormat: %1").arg(DBFFormat);
}

void TDBFDBLogonOption::ReadFromConnection(const TDBConnection& connection)
{
    Username = connection.Username();
    Password = connection.Password();
    Database = connection.Database();
    DBFFormat = connection.ProviderOption(QStringLiteral("DBFFormat"));
    UseUnicode = connection.ProviderOption(QStringLiteral("UseUnicode"));
    CodePage = connection.ProviderOption(QStringLiteral("CodePage"));
}

void TDBFDBLogonOption::WriteToConnection(TDBConnection& connection)
{
    connection.SetDatabase(Database);
    connection.SetUsername(Username);
    connection.SetPassword(Password);
    connection.SetProviderOption(QStringLiteral("DBFFormat"), DBFFormat);
    connection.SetProviderOption(QStringLiteral("UseUnicode"), UseUnicode);
    connection.SetProviderOption(QStringLiteral("CodePage"), CodePage);
    connection.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
}

QString TDBFDBLogonOption::GetDBType() const
{
    return QStringLiteral("DBF");
}
