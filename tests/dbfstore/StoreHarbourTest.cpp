// Tables and index files this program writes, opened by Harbour, an xBase engine we did not write
// (its DBFCDX driver keeps compact indexes as the FoxPro family does, DBFNTX Clipper's indexes):
// every tag walked in its order with every record once under its own key, every key seeked, every
// memo read, through creation, key-changing updates, deletions and a pack; then Harbour changes the
// table (appends, changes keys, deletes) and this program writes again, and Harbour checks again.
// Without the Harbour build beside the checkout the tests skip.
#include "StoreTestUtil.h"
#include "common/Harbour.h"

#include "dbf/DBFIndexReading.h"
#include "dbfstore/DBFDatabase.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

class TStoreHarbourTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        if (HarbourDir().isEmpty())
            GTEST_SKIP() << "Harbour is not beside the checkout (../shared/tools/harbour)";
        QString problem;
        FProgram = HarbourCheckProgram(problem);
        ASSERT_FALSE(FProgram.isEmpty()) << "hbmk2 failed: " << problem.toStdString();
    }

    QJsonObject Harbour(const QStringList& arguments) { return RunHarbourCheck(FProgram, arguments); }

    // Harbour walks and seeks every tag: no faults, the tags expected, each with a key per record.
    // filtered: tags with a FOR condition, which hold keys for some records only.
    QJsonObject ExpectSound(const QString& driver, const QString& table, const QStringList& indexes,
        const QStringList& tags, int records, const std::string& when, const QStringList& filtered = {})
    {
        const QJsonObject answer = Harbour(QStringList {driver, QStringLiteral("check"), table} + indexes);
        EXPECT_FALSE(answer.contains("error")) << when << ": " << answer.value("error").toString().toStdString();
        EXPECT_EQ(answer.value("faults").toInt(-1), 0)
            << when << ": " << QJsonDocument(answer.value("messages").toArray()).toJson().toStdString();
        EXPECT_EQ(answer.value("records").toInt(), records) << when;
        QStringList found;
        for (const QJsonValue& tag : answer.value("tags").toArray()) {
            found << tag.toObject().value("name").toString().toUpper();
            if (filtered.contains(found.back())) {
                EXPECT_LE(tag.toObject().value("keys").toInt(), records) << when;
            } else {
                EXPECT_EQ(tag.toObject().value("keys").toInt(), records)
                    << when << ": tag " << tag.toObject().value("name").toString().toStdString();
            }
        }
        found.sort();
        QStringList wanted = tags;
        wanted.sort();
        EXPECT_EQ(found, wanted) << when;
        return answer;
    }

    void Change(const QString& driver, const QString& table, int appended, const QStringList& indexes = {})
    {
        const QJsonObject answer = Harbour(
            QStringList {driver, QStringLiteral("change"), table, QString::number(appended)} + indexes);
        EXPECT_TRUE(answer.value("changed").toBool()) << QJsonDocument(answer).toJson().toStdString();
    }

    static int Count(TDBConnection& db, const QString& table)
    {
        return Rows(db, QStringLiteral("select count(*) from ") + table).front().front().toInt();
    }

    QString FProgram;
};

// Rows per table: 2,000, or $FQ_HARBOUR_ROWS (the 20,000-row run of bench/README.md).
int RowCount()
{
    const int rows = qEnvironmentVariableIntValue("FQ_HARBOUR_ROWS");
    return rows > 0 ? rows : 2000;
}

// Rows of the people table from id first on: a code, a name, a date and a memo of some length.
void InsertPeople(TDBConnection& db, int first, int count, char codeLetter = 'C')
{
    db.StartTransaction();
    for (int id = first; id < first + count; ++id) {
        const int scrambled = (id * 7919) % 100003; // distinct below 100003
        db.ExecSQL(QStringLiteral("insert into people (id, code, name, born, notes) values (%1, '%2%3', '%4', '%5', "
                                  "'%6')")
                       .arg(id)
                       .arg(QLatin1Char(codeLetter))
                       .arg(scrambled, 6, 10, QLatin1Char('0'))
                       .arg(QStringLiteral("Name %1").arg(scrambled % 97))
                       .arg(QDate(1950, 1, 1).addDays(scrambled).toString(Qt::ISODate))
                       .arg(QString(QStringLiteral("note %1 ").arg(id)).repeated(id % 40 + 1)));
    }
    db.Commit();
}

} // namespace

// Primary key, unique key, a descending tag and a tag over two fields in the compact index of the
// three formats that keep one: sound in Harbour after each kind of write, and after Harbour wrote.
TEST_F(TStoreHarbourTest, CompactIndexTagsStaySoundThroughEveryWrite)
{
    const int kRows = RowCount();
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfCodebase"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("people.dbf"));
        QStringList tags
            = {QStringLiteral("ID"), QStringLiteral("CODE"), QStringLiteral("BORN_D"), QStringLiteral("CODEBORN")};
        {
            auto db = Connect(QString::fromLatin1(format), dir.path());
            db->ExecSQL(QStringLiteral("create table people (id %1 not null primary key, code char(7) not null unique, "
                                       "name char(20), born date not null, notes memo)")
                            .arg(IdTypeOf(format)));
            db->ExecSQL(QStringLiteral("create index born_d on people (born desc)"));
            db->ExecSQL(QStringLiteral("create index codeborn on people (code, born)"));
            InsertPeople(*db, 1, kRows);
        }
        const QJsonObject created = ExpectSound(QStringLiteral("CDX"), table, {}, tags, kRows, "created");
        EXPECT_EQ(created.value("memos").toInt(), kRows);
        for (const QJsonValue& tag : created.value("tags").toArray())
            EXPECT_EQ(tag.toObject().value("descending").toBool(), tag.toObject().value("name").toString() == "BORN_D");

        int records = kRows;
        {
            auto db = Connect(QString::fromLatin1(format), dir.path());
            // Keys changed (the unique code moved to free values), rows deleted and packed away.
            db->ExecSQL(QStringLiteral("update people set code = 'U' || substr(code, 2), born = date(born, '+3 days') "
                                       "where id % 5 = 0"));
            db->ExecSQL(QStringLiteral("update people set name = 'Renamed' where id % 3 = 0"));
            db->ExecSQL(QStringLiteral("delete from people where id % 13 = 0"));
            db->ExecSQL(QStringLiteral("pack people"));
            records = Count(*db, QStringLiteral("people"));
        }
        ExpectSound(QStringLiteral("CDX"), table, {}, tags, records, "updated, deleted, packed");

        Change(QStringLiteral("CDX"), table, 50);
        records += 50;
        // A descending tag Harbour makes is read, trusted and kept current from here on.
        const QJsonObject added = Harbour({QStringLiteral("CDX"), QStringLiteral("addtag"), table,
            QStringLiteral("NAME_D"), QStringLiteral("NAME"), QStringLiteral("DESCENDING")});
        EXPECT_TRUE(added.value("changed").toBool()) << QJsonDocument(added).toJson().toStdString();
        tags << QStringLiteral("NAME_D");
        const int deleted
            = ExpectSound(QStringLiteral("CDX"), table, {}, tags, records, "changed by Harbour").value("deleted").toInt();
        {
            TMemoryLogAppender log;
            TLog::GlobalLogger().AddAppender(&log);
            auto db = Connect(QString::fromLatin1(format), dir.path());
            EXPECT_EQ(Count(*db, QStringLiteral("people")), records - deleted);
            TLog::GlobalLogger().RemoveAppender(&log);
            EXPECT_FALSE(log.GetText().contains(QStringLiteral("[warn"))) << log.GetText().toStdString();
            InsertPeople(*db, 50000, 30, 'N');
            db->ExecSQL(QStringLiteral("update people set born = date(born, '-1 day') where id % 4 = 1"));
            db->ExecSQL(QStringLiteral("delete from people where id % 17 = 0"));
        }
        ExpectSound(QStringLiteral("CDX"), table, {}, tags, records + 30, "written again after Harbour");

        // A tag over an expression this program cannot evaluate: REINDEX fails naming it and
        // leaves the file as it is.
        Harbour({QStringLiteral("CDX"), QStringLiteral("addtag"), table, QStringLiteral("REC"),
            QStringLiteral("STR(RECNO(),8)")});
        const QString index = dir.filePath(QStringLiteral("people.cdx"));
        const QByteArray before = FileBytes(index);
        auto db = Connect(QString::fromLatin1(format), dir.path());
        try {
            db->ExecSQL(QStringLiteral("reindex people"));
            ADD_FAILURE() << "REINDEX passed over the tag it cannot evaluate";
        } catch (const TException& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("REC (STR(RECNO(),8))"))) << error.Message().toStdString();
        }
        db.reset();
        EXPECT_EQ(FileBytes(index), before);
    }
}

// Clipper tables: the primary key, a unique key and a tag over two fields as NTX files of their own,
// sound in Harbour's DBFNTX after each kind of write, and after Harbour wrote; the program reads
// the files Harbour kept and keeps them current.
TEST_F(TStoreHarbourTest, ClipperIndexFilesStaySoundThroughEveryWrite)
{
    const int kRows = RowCount();
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("people.dbf"));
    const QStringList tags = {QStringLiteral("ID"), QStringLiteral("CODE"), QStringLiteral("CODEBORN")};
    QStringList files;
    for (const QString& tag : tags)
        files << dir.filePath(QStringLiteral("people_") + tag.toLower() + QStringLiteral(".ntx"));
    {
        auto db = Connect(QStringLiteral("dfClipper"), dir.path());
        db->ExecSQL(QStringLiteral("create table people (id numeric(8,0) not null primary key, code char(7) not null "
                                   "unique, name char(20), born date not null, notes memo)"));
        db->ExecSQL(QStringLiteral("create index codeborn on people (code, born)"));
        InsertPeople(*db, 1, kRows);
    }
    for (const QString& file : files)
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    const QJsonObject created = ExpectSound(QStringLiteral("NTX"), table, files, tags, kRows, "created");
    EXPECT_EQ(created.value("memos").toInt(), kRows);

    int records = kRows;
    {
        auto db = Connect(QStringLiteral("dfClipper"), dir.path());
        db->ExecSQL(QStringLiteral("update people set code = 'U' || substr(code, 2), born = date(born, '+3 days') "
                                   "where id % 5 = 0"));
        db->ExecSQL(QStringLiteral("update people set id = id + 100000 where id % 7 = 0"));
        db->ExecSQL(QStringLiteral("delete from people where id % 13 = 0"));
        db->ExecSQL(QStringLiteral("pack people"));
        records = Count(*db, QStringLiteral("people"));
        // The primary key refuses a taken id here too.
        EXPECT_THROW(db->ExecSQL(QStringLiteral("insert into people (id, code, born) values (1, 'Z1', '2000-01-01')")),
            TException);
    }
    ExpectSound(QStringLiteral("NTX"), table, files, tags, records, "updated, deleted, packed");

    Change(QStringLiteral("NTX"), table, 50, files);
    records += 50;
    const int deleted
        = ExpectSound(QStringLiteral("NTX"), table, files, tags, records, "changed by Harbour").value("deleted").toInt();
    {
        auto db = Connect(QStringLiteral("dfClipper"), dir.path());
        EXPECT_EQ(Count(*db, QStringLiteral("people")), records - deleted);
        // Harbour's files match the records: the new rows' keys are checked through them.
        const std::int64_t searches = TDBFIndexReading::TagSearches();
        InsertPeople(*db, 50000, 30, 'N');
        EXPECT_GE(TDBFIndexReading::TagSearches(), searches + 30);
        db->ExecSQL(QStringLiteral("update people set born = date(born, '-1 day') where id % 4 = 1"));
        db->ExecSQL(QStringLiteral("delete from people where id % 17 = 0"));
    }
    ExpectSound(QStringLiteral("NTX"), table, files, tags, records + 30, "written again after Harbour");
}

// Tags Harbour makes on the expressions xBase programs commonly index on, in the compact index of
// the FoxPro family and in Clipper's index files: this program evaluates them, so they stay sound
// (each key the record's own, every key found by a seek) through its inserts, key-changing updates,
// deletions and packs, and after Harbour changed the table and the program wrote again.
TEST_F(TStoreHarbourTest, ForeignExpressionTagsStayCurrentThroughEveryWrite)
{
    struct TExpressionTag {
        const char* Tag;
        const char* Expression;
        const char* For;
    };
    const TExpressionTag expressions[] = {
        {"UPNAME", "UPPER(NAME)", nullptr},
        {"LOWCODE", "LOWER(CODE)+DTOS(BORN)", nullptr},
        {"IDSTR", "STR(ID,10)", nullptr},
        {"IDNAME", "STR(ID,12,2)+LEFT(NAME,4)", nullptr},
        {"PIECES", "SUBSTR(CODE,2,3)+RIGHT(NAME,5)", nullptr},
        {"PADNAME", "PADL(ALLTRIM(NAME),24,'*')", nullptr},
        {"PADCODE", "PADR(TRIM(CODE),9)", nullptr},
        {"CODENUM", "VAL(SUBSTR(CODE,2))", nullptr},
        {"FORNAME", "UPPER(NAME)", "ID > 100 .AND. DTOS(BORN) >= '1960' .AND. .NOT. DELETED()"},
    };
    const int kRows = std::max(RowCount() / 4, 200);
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfCodebase", "dfClipper"}) {
        SCOPED_TRACE(format);
        const bool ntx = QByteArray(format) == "dfClipper";
        const QString driver = ntx ? QStringLiteral("NTX") : QStringLiteral("CDX");
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("people.dbf"));
        {
            auto db = Connect(QString::fromLatin1(format), dir.path());
            db->ExecSQL(QStringLiteral("create table people (id numeric(8,0) not null, code char(7) not null, "
                                       "name char(20), born date not null, notes memo)"));
            InsertPeople(*db, 1, kRows);
        }
        QStringList tags;
        QStringList filtered;
        QStringList files;
        for (const TExpressionTag& tag : expressions) {
            const QString name = QString::fromLatin1(tag.Tag);
            const QString file = dir.filePath(QStringLiteral("people_") + name.toLower() + QStringLiteral(".ntx"));
            QStringList arguments
                = {driver, QStringLiteral("addtag"), table, ntx ? file : name, QString::fromLatin1(tag.Expression)};
            if (tag.For) {
                arguments << QStringLiteral("FOR:") + QString::fromLatin1(tag.For);
                filtered << name;
            }
            const QJsonObject added = Harbour(arguments);
            ASSERT_TRUE(added.value("changed").toBool()) << tag.Tag << QJsonDocument(added).toJson().toStdString();
            tags << name;
            files << file;
        }
        if (!ntx)
            files.clear();

        int records = kRows;
        {
            TMemoryLogAppender log;
            TLog::GlobalLogger().AddAppender(&log);
            auto db = Connect(QString::fromLatin1(format), dir.path());
            InsertPeople(*db, kRows + 1, 40, 'K');
            db->ExecSQL(QStringLiteral("update people set code = 'U' || substr(code, 2), born = date(born, '+3 days') "
                                       "where id % 5 = 0"));
            db->ExecSQL(QStringLiteral("update people set name = 'renamed ' || id where id % 3 = 0"));
            db->ExecSQL(QStringLiteral("update people set name = NULL where id % 29 = 0"));
            db->ExecSQL(QStringLiteral("delete from people where id % 13 = 0"));
            db->ExecSQL(QStringLiteral("pack people"));
            records = Count(*db, QStringLiteral("people"));
            TLog::GlobalLogger().RemoveAppender(&log);
            EXPECT_FALSE(log.GetText().contains(QStringLiteral("cannot keep"))) << log.GetText().toStdString();
        }
        ExpectSound(driver, table, files, tags, records, "written by this program", filtered);

        Change(driver, table, 50, files);
        records += 50;
        const int deleted
            = ExpectSound(driver, table, files, tags, records, "changed by Harbour", filtered).value("deleted").toInt();
        {
            auto db = Connect(QString::fromLatin1(format), dir.path());
            EXPECT_EQ(Count(*db, QStringLiteral("people")), records - deleted);
            InsertPeople(*db, 50000, 30, 'N');
            db->ExecSQL(QStringLiteral("update people set name = lower(name), code = 'W' || substr(code, 2) where id % 4 = 1"));
            db->ExecSQL(QStringLiteral("delete from people where id % 17 = 0"));
        }
        ExpectSound(driver, table, files, tags, records + 30, "written again after Harbour", filtered);
    }
}
