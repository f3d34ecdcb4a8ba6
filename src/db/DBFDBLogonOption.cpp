/*
 * Keeps the logon settings of a folder of DBF tables and moves them between the registry, INI
 * session sections, command-line keys and a live connection. Each load and save except SaveToIni
 * calls the base class first for the shared fields and then handles the DBF fields under fixed key
 * names; SaveToIni opens its own writer before calling the base. One static key table from
 * CmdLineKeys drives command-line reading, overriding and the batch text, and its value checks
 * list the format and code-page enumerations. WriteToConnection turns the fields into provider
 * options and reduces the two source flags to "True" or empty.
 */
#include "db/DBFDBLogonOption.h"

#include "core/OptionsIni.h"
#include "db/LogonRegistry.h"
#include "dbaccess/DBConnection.h"
#include "dbf/DBFTypes.h"

#include <QFileInfo>

// Fails with a message on an empty path, or on a path that is not an existing folder; a path
// naming a file fails too, because isDir is false for files.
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
    // The key is built from the logon registry path and the encoded entry name, the same way
    // SaveToRegistry builds it, so the four fields written there are the ones read back here.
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
    // A section without DBFFormat reads as dfdBaseVII, not the dfAuto the command line uses, which
    // is what the dbf_format help text tells users.
    DBFFormat = ini.ReadString(QStringLiteral("DBFFormat"), QStringLiteral("dfdBaseVII"));
    CodePage = ini.ReadString(QStringLiteral("CodePage"));
    // The flags stay as raw text here; TCmdLineKey::BoolValue interprets them when they are saved
    // or written to a connection.
    IncludeDeleted = ini.ReadString(QStringLiteral("IncludeDeleted"));
    WithoutMemos = ini.ReadString(QStringLiteral("WithoutMemos"));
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
    // Each flag is written as "1" only when its value is true, so a false or empty flag leaves no
    // key in the section and a later load reads it back as empty text.
    for (const auto& [key, value] : {std::pair {QStringLiteral("IncludeDeleted"), IncludeDeleted},
             std::pair {QStringLiteral("WithoutMemos"), WithoutMemos}}) {
        if (TCmdLineKey::BoolValue(value))
            ini.WriteString(key, QStringLiteral("1"));
    }
    ini.Commit();
}

namespace {
// "dfAuto, dfdBaseIII, ..., dfClipper": every value of the format table.
QString FormatNames()
{
    QStringList names;
    // Walks the enumeration by integer from dfAuto to dfClipper, so every value between those two
    // ends is listed, in enumeration order.
    for (int format = dfAuto; format <= dfClipper; ++format)
        names << DBFFormatToText(TDBFFormat(format));
    return names.join(QStringLiteral(", "));
}

QString CodePageNames()
{
    QStringList names;
    // Same walk over the code pages, from dpDefault to dpBalticANSI.
    for (int codePage = dpDefault; codePage <= dpBalticANSI; ++codePage)
        names << DBFCodePageToText(TDBFCodePage(codePage));
    return names.join(QStringLiteral(", "));
}

QString CheckFormatValue(const QString& value)
{
    // An empty result means the trimmed value names a format; otherwise the result is the
    // complaint about the value, followed by every format name.
    return DBFFormatFromText(value.trimmed()) ? QString() : QStringLiteral("names no DBF format; the formats are ") + FormatNames();
}

QString CheckCodePageValue(const QString& value)
{
    return DBFCodePageFromText(value.trimmed()) ? QString()
                                                : QStringLiteral("names no code page; the code pages are ") + CodePageNames();
}
} // namespace

std::span<const TLogonCmdLineKey<TDBFDBLogonOption>> TDBFDBLogonOption::CmdLineKeys()
{
    using T = TDBFDBLogonOption;
    // Static, so the table and its help texts are built on the first call only. Each entry gives
    // the key, its help, optionally the default shown and a value check, then the member it fills;
    // the trailing true appears on dbf_codepage and on the two source flags.
    static const TLogonCmdLineKey<T> keys[] = {
        {{QStringLiteral("dbf_username"), {}, QStringLiteral("DBF user name")}, &T::Username},
        {{QStringLiteral("dbf_password"), {}, QStringLiteral("DBF password")}, &T::Password},
        {{QStringLiteral("dbf_database"), {}, QStringLiteral("folder of the DBF tables")}, &T::Database},
        {{QStringLiteral("dbf_format"), {}, QStringLiteral("format of new DBF tables: ") + FormatNames(),
             QStringLiteral("dfAuto, which creates Visual FoxPro tables; a session's [TargetDB] without DBFFormat "
                            "means dfdBaseVII"),
             CheckFormatValue},
            &T::DBFFormat},
        {{QStringLiteral("dbf_unicode"), {}, QStringLiteral("true: new tables hold text and memos in UTF-8, with a .cpg file saying UTF-8 (instead of dbf_codepage)"), QStringLiteral("false"),
             CheckBoolValue},
            &T::UseUnicode},
        // Left out when not chosen, so batch texts of the default stay as they were.
        {{QStringLiteral("dbf_codepage"), {},
             QStringLiteral("code page of new DBF tables (dpDefault: the system ANSI code page): ") + CodePageNames(),
             QStringLiteral("dpDefault"), CheckCodePageValue},
            &T::CodePage, true},
        {{QStringLiteral("dbf_include_deleted"), {},
             QStringLiteral("true: a DBF source's records marked deleted are read too (direction=dbf-to-mysql)"),
             QStringLiteral("false"), CheckBoolValue},
            &T::IncludeDeleted, true},
        {{QStringLiteral("dbf_without_memos"), {},
             QStringLiteral("true: a DBF source table whose memo file is missing is read with NULL memos instead of "
                            "failing its item (direction=dbf-to-mysql)"),
             QStringLiteral("false"), CheckBoolValue},
            &T::WithoutMemos, true},
    };
    // The static array converts to a span over all its entries, so the order here is the order
    // every caller sees.
    return keys;
}

void TDBFDBLogonOption::LoadFromCmdParams(const QStringList& params)
{
    ReadLogonCmdLineKeys(*this, CmdLineKeys(), params);
    // The value is lowercased and a missing key becomes "False", so after a command-line load
    // UseUnicode is never empty; for example "TRUE" becomes "true".
    UseUnicode = UseUnicode.toLower();
    if (UseUnicode.isEmpty())
        UseUnicode = QStringLiteral("False");
}

void TDBFDBLogonOption::OverrideFromCmdParams(const QStringList& params)
{
    // Uses the same key table as LoadFromCmdParams but skips its UseUnicode lowercasing and
    // defaulting.
    OverrideLogonCmdLineKeys(*this, CmdLineKeys(), params);
}

QString TDBFDBLogonOption::GetBatchParams() const
{
    return LogonCmdLineText(*this, CmdLineKeys());
}

QString TDBFDBLogonOption::GetDescription() const
{
    // For example the base description followed by ", DBFFormat: dfdBaseVII"; an empty format
    // leaves nothing after the colon.
    return TDBLogonOption::GetDescription() + QStringLiteral(", DBFFormat: %1").arg(DBFFormat);
}

void TDBFDBLogonOption::ReadFromConnection(const TDBConnection& connection)
{
    Username = connection.Username();
    Password = connection.Password();
    Database = connection.Database();
    // The DBF fields come back from provider options under the same names that WriteToConnection
    // sets.
    DBFFormat = connection.ProviderOption(QStringLiteral("DBFFormat"));
    UseUnicode = connection.ProviderOption(QStringLiteral("UseUnicode"));
    CodePage = connection.ProviderOption(QStringLiteral("CodePage"));
    IncludeDeleted = connection.ProviderOption(QStringLiteral("IncludeDeleted"));
    WithoutMemos = connection.ProviderOption(QStringLiteral("WithoutMemos"));
}

void TDBFDBLogonOption::WriteToConnection(TDBConnection& connection)
{
    connection.SetDatabase(Database);
    connection.SetUsername(Username);
    connection.SetPassword(Password);
    connection.SetProviderOption(QStringLiteral("DBFFormat"), DBFFormat);
    connection.SetProviderOption(QStringLiteral("UseUnicode"), UseUnicode);
    connection.SetProviderOption(QStringLiteral("CodePage"), CodePage);
    // A true flag becomes "True" and anything else an empty option, so the provider never receives
    // a "false" text.
    connection.SetProviderOption(
        QStringLiteral("IncludeDeleted"), TCmdLineKey::BoolValue(IncludeDeleted) ? QStringLiteral("True") : QString());
    connection.SetProviderOption(
        QStringLiteral("WithoutMemos"), TCmdLineKey::BoolValue(WithoutMemos) ? QStringLiteral("True") : QString());
    // Direct is set to True on every DBF connection; ReadFromConnection does not read it back.
    connection.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
}

QString TDBFDBLogonOption::GetDBType() const
{
    return QStringLiteral("DBF");
}
