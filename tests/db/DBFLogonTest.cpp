/*
 * Tests logging on to a folder of DBF tables through TDBObjectFactory, from a session file and
 * from command-line parameters, and what the DBF dictionary and table struct report. SetUp
 * registers the kinds and builds a factory for "DBF"; each test logs on to a "data" folder inside
 * a fresh temporary folder, creates tables with SQL through the executor or the connection, and
 * reads them back through the dictionary, a TDBTableStruct or the raw bytes of the .dbf file.
 * Failures are compared as exception messages taken through ErrorOf.
 */
#include "DBTestUtil.h"

#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "db/DBFDBDictionary.h"
#include "db/DBFDBLogonOption.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "tables/DBTableStruct.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class DBFLogonTest : public ::testing::Test {
protected:
    // The kinds must be registered before the factory is built from the kind name "DBF".
    void SetUp() override
    {
        RegisterKinds();
        Factory = std::make_unique<TDBObjectFactory>(QStringLiteral("DBF"));
    }

    // Writes a [TargetDB] section for folder and format to target.uld; the path is always the same
    // and the file is truncated, so each call replaces the previous session file.
    QString SessionFile(const QString& folder, const QString& format)
    {
        const QString path = Folder.filePath(QStringLiteral("target.uld"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=\r\nUseUnicode=0\r\n"
                                  "UseSSH=0\r\nDBType=DBF\r\nUsername=\r\nDatabase=%1\r\nDBFFormat=%2\r\n")
                       .arg(folder, format)
                       .toUtf8());
        return path;
    }

    QString DataFolder() const { return Folder.filePath(QStringLiteral("data")); }

    // The folder is made first because a logon to a missing folder fails, as the first test shows.
    void LogonToData()
    {
        QDir().mkpath(DataFolder());
        ASSERT_TRUE(Factory->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"}));
    }

    // A new temporary folder per test, removed with its contents when the fixture goes, so no test
    // sees another's tables.
    QTemporaryDir Folder;
    std::unique_ptr<TDBObjectFactory> Factory;
};

TEST_F(DBFLogonTest, LogsOnToAFolderFromASessionFileAndFromTheCommandLine)
{
    QDir().mkpath(DataFolder());
    TDBLogon& logon = *Factory->GetLogon();
    ASSERT_TRUE(logon.LogonByIni(SessionFile(DataFolder(), "dfVisualFoxPro"), QStringLiteral("TargetDB")));
    TDBConnection& connection = *logon.Connection();
    EXPECT_EQ(connection.ProviderName(), "DBF");
    EXPECT_EQ(connection.ProviderOption("DBFFormat"), "dfVisualFoxPro");
    // The session file has no Direct key, yet the connection carries Direct=True, so the logon
    // sets it itself.
    EXPECT_EQ(connection.ProviderOption("Direct"), "True");
    EXPECT_EQ(logon.GetDisplayName(), DataFolder());
    // Without a probe statement a connected folder counts as alive.
    EXPECT_TRUE(logon.EnsureConnected());
    logon.Disconnect();
    EXPECT_FALSE(logon.IsConnected());

    // The same logon object and connection are reused; the mysql_ parameter is ignored, and
    // DBFFormat from the previous logon is gone, so each logon starts from fresh provider options.
    ASSERT_TRUE(logon.LogonByCmd({"dbf_database=" + DataFolder(), "mysql_database=shop"}));
    EXPECT_FALSE(connection.ProviderOptions().Contains("DBFFormat"));
    EXPECT_EQ(connection.ProviderOption("UseUnicode"), "False");
    logon.Disconnect();

    const QString missing = Folder.filePath(QStringLiteral("missing"));
    // Only the start of each message is compared: it names the folder and which logon failed, and
    // the rest comes from the underlying error.
    const QString cmd = ErrorOf([&] { logon.LogonByCmd({"dbf_database=" + missing}); });
    EXPECT_TRUE(cmd.startsWith("Cannot log on to the database \"" + missing + "\" with the command-line logon: ")) << cmd.toStdString();
    const QString ini = ErrorOf([&] { logon.LogonByIni(SessionFile(missing, "dfAuto"), QStringLiteral("TargetDB")); });
    EXPECT_TRUE(ini.startsWith("Cannot log on to the database \"" + missing + "\" with the logon in section [TargetDB] of "))
        << ini.toStdString();
}

TEST_F(DBFLogonTest, NewTablesTakeTheCodePageOfTheLogon)
{
    QDir().mkpath(DataFolder());
    TDBLogon& logon = *Factory->GetLogon();
    // dpGreekANSI must reach the connection as the CodePage option and be used for tables created
    // afterwards.
    ASSERT_TRUE(logon.LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro", "dbf_codepage=dpGreekANSI"}));
    TDBConnection& connection = *logon.Connection();
    EXPECT_EQ(connection.ProviderOption("CodePage"), "dpGreekANSI");
    connection.ExecSQL(QStringLiteral("create table greek (name char(10))"));
    connection.ExecSQL(QStringLiteral("insert into greek values ('Αθήνα')"));
    logon.Disconnect();

    // The file is read after Disconnect so everything written has reached it.
    QFile file(QDir(DataFolder()).filePath(QStringLiteral("greek.dbf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(quint8(bytes.at(29)), 0xCB); // the language driver of Windows-1253
    // The name is stored as Windows-1253 bytes, one per letter, not as UTF-8.
    EXPECT_TRUE(bytes.contains(QByteArray("\xC1\xE8\xDE\xED\xE1"))) << "Αθήνα in 1253";

    // The session file keeps the choice, and a logon from it reads the text back.
    TDBFDBLogonOption option;
    // The code page goes from command-line form to batch parameters (quoted) and into the session
    // file, so the next logon, from that file, reads it back.
    option.LoadFromCmdParams({"dbf_database=" + DataFolder(), "dbf_codepage=dpGreekANSI"});
    EXPECT_TRUE(option.GetBatchParams().contains("dbf_codepage=\"dpGreekANSI\"")) << option.GetBatchParams().toStdString();
    const QString session = Folder.filePath(QStringLiteral("greek.uld"));
    option.SaveToIni(session, QStringLiteral("TargetDB"));
    ASSERT_TRUE(logon.LogonByIni(session, QStringLiteral("TargetDB")));
    EXPECT_EQ(logon.Connection()->ProviderOption("CodePage"), "dpGreekANSI");
    TDBQuery query(logon.Connection());
    query.SetSQL(QStringLiteral("select name from greek"));
    query.Open();
    // Char fields are padded with spaces to their width of 10, hence the trim.
    EXPECT_EQ(query.FieldByName(QStringLiteral("name")).AsString().trimmed(), QStringLiteral("Αθήνα"));
}

TEST_F(DBFLogonTest, DictionaryHasNoSchemasNoViewsAndDropsByBareName)
{
    LogonToData();
    TSqlExecutor& executor = *Factory->GetSqlExecutor();
    // Execute takes several statements separated by ";\n" in one call.
    ASSERT_TRUE(executor.Execute(QStringLiteral("create table items (id integer not null, name char(20), "
                                                "amount numeric(12,2), note memo, born date);\n"
                                                "insert into [items] (id, name, amount) values (1, 'one', 2.5)")));
    // The executor runs on the factory's own connection, which stays open afterwards.
    EXPECT_TRUE(Factory->GetConnection()->IsConnected());

    TDBDictionary& dictionary = *Factory->GetDictionary();
    EXPECT_NE(dynamic_cast<TDBFDBDictionary*>(&dictionary), nullptr);
    EXPECT_FALSE(dictionary.HasSchemas());
    EXPECT_TRUE(dictionary.GetSchemaNames().isEmpty());
    EXPECT_EQ(dictionary.GetDefaultSchema(), "");
    EXPECT_TRUE(dictionary.GetViewNames(QString()).isEmpty());
    EXPECT_TRUE(dictionary.GetTableNames(QString()).contains("items", Qt::CaseInsensitive));
    // The schema "x" is ignored since DBF has no schemas; drop quotes with double quotes while
    // select uses brackets.
    EXPECT_EQ(dictionary.GetDropTableSql("x", "items"), "drop table \"items\"");
    EXPECT_EQ(dictionary.GetSelectSql("", "items"), "select * from [items]");

    const std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(QString(), QStringLiteral("items"));
    EXPECT_EQ(info->FieldNames.size(), 5);
    EXPECT_EQ(info->FieldTypes.Values("name"), "char(20)");
    EXPECT_EQ(info->FieldTypes.Values("amount"), "numeric(12,2)");
    EXPECT_EQ(info->FieldTypes.Values("note"), "memo");
    // Not-null flags are kept as text: "-1" for not null, "0" for nullable.
    EXPECT_EQ(info->NotNulls.Values("id"), "-1");
    EXPECT_EQ(info->NotNulls.Values("name"), "0");
    // Every column carries the "No" entry, and none is a key.
    EXPECT_EQ(info->IndexTypes.Values("name"), "No");
    EXPECT_TRUE(info->UniqueKeyColumns().isEmpty());
    EXPECT_TRUE(dictionary.GetKeyColumns(QString(), "items").isEmpty());
    EXPECT_EQ(dictionary.GetDBFieldTypes(QString(), "items").Values("amount"), "numeric(12,2)");
    EXPECT_EQ(dictionary.GetFieldNames(QString(), "items").size(), 5);

    // FillStruct needs the factory and TableName set first; it reads the same five fields the
    // dictionary reported.
    TDBTableStruct item;
    item.SetObjectFactory(Factory.get());
    item.TableName = QStringLiteral("items");
    item.FillStruct();
    EXPECT_EQ(item.DBType(), "DBF");
    EXPECT_EQ(item.FieldNames.size(), 5);
    EXPECT_EQ(item.FieldDBTypes.Values("born"), "date");
    EXPECT_TRUE(item.IsDateTimeField(item.FieldNames.at(4)));

    // Dropping through the dictionary's own SQL must remove the table from the listing.
    ASSERT_TRUE(executor.Execute(dictionary.GetDropTableSql(QString(), "items")));
    EXPECT_FALSE(dictionary.GetTableNames(QString()).contains("items", Qt::CaseInsensitive));
}

// The table information of a DBF table lists the tags of its production index: by tag name, with
// their fields in key order and descending where the tag is.
TEST_F(DBFLogonTest, TableInformationListsTheTags)
{
    LogonToData();
    TSqlExecutor& executor = *Factory->GetSqlExecutor();
    // The primary key makes a tag of its own, named after its field, ID.
    ASSERT_TRUE(executor.Execute(QStringLiteral("create table keyed (id integer not null primary key, "
                                                "name char(20) not null, born date not null);\n"
                                                "create index nb on keyed (name, born);\n"
                                                "create index bd on keyed (born desc)")));
    TDBDictionary& dictionary = *Factory->GetDictionary();
    const std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(QString(), QStringLiteral("keyed"));
    // Tag names are looked up upper-case; the value lists the fields comma-separated in key order.
    EXPECT_EQ(info->IndexColumns.Values("NB").toLower(), "name,born");
    EXPECT_EQ(info->IndexColumns.Values("BD").toLower(), "born");
    // The second argument is the field position within the tag, from 0.
    EXPECT_TRUE(info->IsDescendingIndexColumn("BD", 0));
    EXPECT_FALSE(info->IsDescendingIndexColumn("NB", 1));
    EXPECT_EQ(info->IndexColumns.Values("ID").toLower(), "id");
    // A tag of one field keys it; the one over two fields keys neither alone.
    QStringList keys = dictionary.GetKeyColumns(QString(), "keyed");
    for (QString& key : keys)
        key = key.toLower();
    // Sorted because the order of key columns is not part of what is checked.
    keys.sort();
    EXPECT_EQ(keys, (QStringList {"born", "id"}));
}

// A field of a type letter no format knows is no column, but the table information names it with
// its letter as skipped.
TEST_F(DBFLogonTest, TableInformationNamesASkippedField)
{
    LogonToData();
    ASSERT_TRUE(Factory->GetSqlExecutor()->Execute(
        QStringLiteral("create table odd (a char(3) not null, seven char(2) not null);\n"
                       "insert into odd values ('abc', '77')")));
    // The connection is closed so the file can be edited, and reopened so the changed descriptor
    // is read again.
    Factory->GetConnection()->Disconnect();
    QFile file(DataFolder() + QStringLiteral("/odd.dbf"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A 32-byte header, then 32-byte field descriptors with the type letter 11 bytes in: 32 + 32 +
    // 11 = 75 is the letter of the second field, seven.
    file.seek(32 + 32 + 11); // the second descriptor's type letter
    file.write("7", 1);
    file.close();
    Factory->GetConnection()->Connect();
    const std::unique_ptr<TTableInfo> info = Factory->GetDictionary()->GetTableInfo(QString(), QStringLiteral("odd"));
    ASSERT_EQ(info->FieldNames.size(), 1);
    EXPECT_EQ(info->FieldNames.front().toLower(), "a");
    ASSERT_EQ(info->SkippedFields.Count(), 1);
    // The skipped field is keyed by its upper-case name and its value names the letter.
    EXPECT_EQ(info->SkippedFields.Values("SEVEN"), "type letter 7, skipped");
}

TEST_F(DBFLogonTest, ExecutorReportsTheFailingStatement)
{
    LogonToData();
    TSqlExecutor& executor = *Factory->GetSqlExecutor();
    // The failing statement's table name appears in the message, and the failure does not close
    // the connection.
    const QString message = ErrorOf([&] { executor.Execute(QStringLiteral("select * from [no_such_table]")); });
    EXPECT_TRUE(message.contains("no_such_table", Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_TRUE(Factory->GetConnection()->IsConnected());
}

} // namespace
