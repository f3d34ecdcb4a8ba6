// Session files written from the command line's keys.
#include "app/SessionWriter.h"

#include "app/CmdLineProcessor.h"
#include "convert/ConvertSession.h"
#include "core/OptionsIni.h"
#include "core/SessionObjectFactory.h"
#include "db/CmdLineKey.h"
#include "db/DBLogonOption.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "options/ItemMapOptions.h"
#include "options/SessionKinds.h"
#include "platform/Exception.h"
#include "platform/FileHandle.h"
#include "platform/IniFile.h"
#include "platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {
// The name of the section WriteLoad writes the conversion's keys into.
const QString kLoad = QStringLiteral("Load");

// Splits on commas and trims each part, dropping empty ones: "a, ,b," gives ["a","b"].
QStringList ListOf(const QString& text)
{
    QStringList items;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

bool IsToBeCreated(const QString& name)
{
    // Compared case-insensitively, so any letter case of the marker counts.
    return name.compare(TItemMapItem::ToBeCreated, Qt::CaseInsensitive) == 0;
}
} // namespace

TSessionWriter::TSessionWriter(TSessionObjectFactory& factory, QStringList params)
    : FFactory(factory)
    , FParams(std::move(params))
{
}

QString TSessionWriter::Value(const QString& key) const
{
    return TCmdLineProcessor::ParamValue(FParams, key);
}

// The order of sources is: kind= first, returned in the table's spelling ("tabletotable" gives
// "TableToTable"); then the base session's own type; then the file's extension. When none of these
// gives a type, it throws.
QString TSessionWriter::ConvertTypeFor(const QString& fileName, const QString& baseSession) const
{
    const QString kind = Value(QStringLiteral("kind"));
    if (!kind.isEmpty()) {
        for (const TSessionKind& row : SessionKinds()) {
            if (kind.compare(QLatin1String(row.ConvertType), Qt::CaseInsensitive) == 0)
                return QLatin1String(row.ConvertType);
        }
        throw TException(QStringLiteral("The value \"%1\" of kind names no session kind; the kinds are TableToTable, "
                                        "QueryToTable, TableSetToTable and TableSetToTableSet.")
                             .arg(kind));
    }
    if (!baseSession.isEmpty()) {
        // A base session whose type cannot be read falls through to the extension.
        if (const auto options = TConvertTypeOptions::CreateFromFile(baseSession))
            return options->ConvertType;
    }
    const QString byExtension = FFactory.ConvertTypeOfExtension(QFileInfo(fileName).suffix());
    if (byExtension.isEmpty()) {
        throw TException(QStringLiteral("The session file %1 must end in %2, or kind= must say which kind it is.")
                             .arg(fileName, SessionExtensionList()));
    }
    return byExtension;
}

void TSessionWriter::WriteLoad(const QString& fileName, const QString& convertType, bool fromBase) const
{
    // The kind supplies the source and destination types and tells whether the session copies one
    // table or a set.
    const auto kind = TConvertTypeOptions::CreateFromConvertType(convertType);
    TOptionsIniWriter load(fileName, kLoad);
    load.WriteString(QStringLiteral("ConvertType"), convertType);
    load.WriteString(QStringLiteral("SourceType"), kind->SourceType);
    load.WriteString(QStringLiteral("DestType"), kind->DestType);
    if (const QString schema = Value(QStringLiteral("source_schema")); !schema.isEmpty())
        load.WriteString(QStringLiteral("SourceSchema"), schema);
    const QStringList tables = ListOf(Value(QStringLiteral("source_tables")));
    const QString query = Value(QStringLiteral("source_query"));
    const QString dest = Value(QStringLiteral("dest_table"));
    // fromBase allows missing values, since the base session copied into the file already holds
    // them; a new session raises instead.
    if (convertType == QLatin1String("QueryToTable")) {
        if (!query.isEmpty())
            load.WriteString(QStringLiteral("Sql"), query);
        else if (!fromBase)
            throw TException(QStringLiteral("A QueryToTable session needs source_query= (the SQL query)."));
    } else if (!tables.isEmpty()) {
        // A one-to-one kind takes exactly one table; "a,b" raises naming 2.
        if (kind->Is1To1() && tables.size() > 1)
            throw TException(QStringLiteral("A TableToTable session copies one table; source_tables= names %1.").arg(tables.size()));
        if (kind->Is1To1())
            load.WriteString(QStringLiteral("SourceTable"), tables.constFirst());
        else
            load.WriteCommaText(QStringLiteral("SelectedItems"), tables); // quoted where a name needs it
    } else if (!fromBase) {
        throw TException(QStringLiteral("A %1 session needs source_tables= (the source tables, separated by commas).").arg(convertType));
    }
    if (kind->IsNToN()) {
        // Each table goes into the table of the same name, created when missing; a new list of
        // tables gets a new table map.
        if (!tables.isEmpty() || !fromBase) {
            // Each table maps to a table of its own name, so the only destination allowed is the
            // To Be Created marker, in any case.
            if (!dest.isEmpty() && !IsToBeCreated(dest))
                throw TException(QStringLiteral("A TableSetToTableSet session maps each table to one of its own name: "
                                                "leave out dest_table= or give \"To Be Created\"."));
            QList<QStringList> entries;
            // Each row is "-1", the table and the To Be Created marker. The field maps are cleared
            // along with the new table maps.
            for (const QString& table : tables)
                entries << QStringList {QStringLiteral("-1"), table, TItemMapItem::ToBeCreated};
            load.WriteList(QStringLiteral("TableMaps"), entries);
            load.WriteRawString(QStringLiteral("FieldsMaps"), QString());
        }
    } else if (!dest.isEmpty()) {
        load.WriteString(QStringLiteral("DestTable"), dest);
    } else if (!fromBase) {
        throw TException(QStringLiteral("A %1 session needs dest_table= (the DBF table, which must exist).").arg(convertType));
    }
    if (const QString loadType = Value(QStringLiteral("load_type")); !loadType.isEmpty()) {
        // Canonical gives the load type's standard spelling, or empty for an unknown one.
        const QString canonical = TLoadTypes::Canonical(loadType);
        if (canonical.isEmpty())
            throw TException(QStringLiteral("The value \"%1\" of load_type names no load type; the load types are Append, "
                                            "Replace, Update, Upsert and \"Struct Only\".")
                                 .arg(loadType));
        load.WriteString(QStringLiteral("LoadType"), canonical);
        // Load types that match rows by key need key_fields=, unless the base session may already
        // hold them.
        if (TLoadTypes::UsesUpdateKey(canonical) && Value(QStringLiteral("key_fields")).isEmpty() && !fromBase)
            throw TException(QStringLiteral("The load type %1 matches rows by key fields: give key_fields=.").arg(canonical));
    }
    if (const QString keys = Value(QStringLiteral("key_fields")); !keys.isEmpty())
        load.WriteString(QStringLiteral("UpdateKey"), ListOf(keys).join(u','));
    const struct {
        const char* Key;
        const char* IniKey;
    } numbers[] = {{"error_limit", "ErrorsToAllow"}, {"rows", "LoadRows"}, {"skip_rows", "SkipRows"}};
    for (const auto& number : numbers) {
        const QString text = Value(QLatin1String(number.Key));
        if (text.isEmpty())
            continue;
        bool isNumber = false;
        const int value = text.toInt(&isNumber);
        // Non-numbers and negative values raise: "-1" and "ten" both fail. 0 is accepted.
        if (!isNumber || value < 0)
            throw TException(QStringLiteral("The value \"%1\" of %2 is not a count (0 or more).").arg(text, QLatin1String(number.Key)));
        load.WriteInteger(QLatin1String(number.IniKey), value);
        // Only a "Part" row selection reads the counts.
        if (QLatin1String(number.Key) != QLatin1String("error_limit"))
            load.WriteString(QStringLiteral("LoadRowsType"), QStringLiteral("Part"));
    }
    if (const QString verify = Value(QStringLiteral("verify")); !verify.isEmpty()) {
        // "full", trimmed and in any case, is written as text; any other value is written as a
        // boolean.
        if (verify.trimmed().compare(QLatin1String("full"), Qt::CaseInsensitive) == 0)
            load.WriteString(QStringLiteral("VerifyAfterWrite"), QStringLiteral("full"));
        else
            load.WriteBool(QStringLiteral("VerifyAfterWrite"), TCmdLineKey::BoolValue(verify));
    }
    if (const QString large = Value(QStringLiteral("large_files")); !large.isEmpty())
        load.WriteBool(QStringLiteral("LargeFiles"), TCmdLineKey::BoolValue(large));
    if (const QString repair = Value(QStringLiteral("repair")); !repair.isEmpty())
        load.WriteBool(QStringLiteral("Repair"), TCmdLineKey::BoolValue(repair));
    // Tags are stored trimmed and lower-cased.
    if (const QString tags = Value(QStringLiteral("foreign_tags")); !tags.isEmpty())
        load.WriteString(QStringLiteral("ForeignTags"), tags.trimmed().toLower());
    if (const QString map = Value(QStringLiteral("column_map")); !map.isEmpty())
        load.WriteBool(QStringLiteral("ColumnMapFile"), TCmdLineKey::BoolValue(map));
    load.Commit();
}

void TSessionWriter::WriteLogon(const QString& fileName, const QString& section, TDBLogonOption* option) const
{
    // A missing logon object writes nothing.
    if (!option)
        return;
    // A section already in the file, copied from the base session, is the starting point.
    // Otherwise the logon comes from the command line alone, with SSH off. In both cases the
    // command line's values then override it.
    const bool inFile = TIniFile(fileName).Sections().contains(section, Qt::CaseInsensitive);
    if (inFile) {
        option->LoadFromIni(fileName, section);
    } else {
        option->LoadFromCmdParams(FParams);
        option->UseSSH = false;
    }
    option->OverrideFromCmdParams(FParams);
    // A password-store key, when given, sets how the password is kept before the section is saved.
    if (const QString store = Value(TCmdLineProcessor::KeyName(TRunKey::PasswordStore)); !store.isEmpty())
        TLogonOption::ParsePasswordStore(store, option->PasswordStore);
    option->SaveToIni(fileName, section);
}

void TSessionWriter::Write(const QString& fileName, const QString& baseSession)
{
    // The type is settled first, so a bad kind= or extension raises before any file is made.
    const QString convertType = ConvertTypeFor(fileName, baseSession);
    if (!baseSession.isEmpty() && !QFileInfo::exists(baseSession))
        throw TException(QStringLiteral("The session file %1 does not exist.").arg(baseSession));
    // The new file is made beside the target under a name of the same extension (the kind is read
    // from it) and renamed over the target only when whole: a failed write leaves the old file as
    // it was, and the base session may be the target itself.
    const QFileInfo target(fileName);
    // The extension is kept, for example "jobs/orders.tts" gives "jobs/.orders-XXXXXX.tts". The
    // file stays in the target's folder, where the rename replaces the target.
    const QString suffix = target.suffix().isEmpty() ? QString() : u'.' + target.suffix();
    QTemporaryFile temp(target.dir().filePath(QStringLiteral(".%1-XXXXXX%2").arg(target.completeBaseName(), suffix)));
    // A new session starts as just a line break; a base session is copied byte for byte, sections
    // and all.
    QByteArray start = QByteArrayLiteral("\r\n");
    if (!baseSession.isEmpty()) {
        QFile base(baseSession);
        if (!base.open(QIODevice::ReadOnly))
            throw TException(QStringLiteral("Cannot read the session file %1: %2").arg(baseSession, base.errorString()));
        start = base.readAll();
    }
    // The copy is flushed so the later writers, which open the file by name, see all of it.
    if (!temp.open() || temp.write(start) != start.size() || !temp.flush())
        throw TException(QStringLiteral("Cannot write the session file %1: %2").arg(fileName, temp.errorString()));
    // A file that exists keeps the mode its owner gave it; a new one is the owner's alone.
    temp.setPermissions(target.exists() ? QFile::permissions(fileName) : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Closed here because each later step reopens the file by its path.
    temp.close();
    const QString built = QFileInfo(temp.fileName()).absoluteFilePath();
    WriteParts(built, convertType, !baseSession.isEmpty());
    // When the rename fails, the temporary file is still removed when temp goes out of scope, and
    // the target is untouched.
    if (const int error = TFileHandle::Rename(built, fileName); error != 0)
        throw TException(QStringLiteral("Cannot write the session file %1: %2").arg(fileName, SystemError(error)));
    // After the rename the temporary name no longer exists, so auto-removal is turned off for it.
    temp.setAutoRemove(false);
}

void TSessionWriter::WriteParts(const QString& fileName, const QString& convertType, bool fromBase) const
{
    // The conversion's section is written first; the sections of the file are read only after it.
    WriteLoad(fileName, convertType, fromBase);
    // The logons are written only when given (or when the base session holds them).
    const bool logonGiven = std::any_of(FParams.begin(), FParams.end(), [](const QString& param) {
        const QString key = param.section(u'=', 0, 0).trimmed().toLower();
        return key.startsWith(QLatin1String("mysql_")) || key.startsWith(QLatin1String("dbf_")) || key.startsWith(QLatin1String("ssh_"));
    });
    const QStringList sections = TIniFile(fileName).Sections();
    if (logonGiven || sections.contains(QStringLiteral("SourceDB"), Qt::CaseInsensitive))
        WriteLogon(fileName, QStringLiteral("SourceDB"), SourceLogon);
    if (logonGiven || sections.contains(QStringLiteral("TargetDB"), Qt::CaseInsensitive))
        WriteLogon(fileName, QStringLiteral("TargetDB"), DestLogon);
    // Loaded and saved by the session classes, the file holds every key the wizard writes.
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromFile(fileName);
    if (!options)
        options = TConvertTypeOptions::CreateFromConvertType(convertType);
    const std::unique_ptr<TConvertSession> session = FFactory.NewSession(std::move(options));
    // The file being built is no session anybody opened: it stays out of the recent lists.
    session->MruList.SubKey.clear();
    // The file is loaded into the session and saved again, so the session classes rewrite it with
    // every key they write.
    session->LoadFromFile(fileName);
    session->SaveOptions(fileName);
}
