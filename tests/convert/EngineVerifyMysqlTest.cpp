// Verification after write in whole runs: a sound table is reported verified, a table damaged
// between its write and the check fails its item with the fault named, and a session that turns
// verification off is not checked.
#include "EngineTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFVerifier.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"

#include <QFile>

namespace {

class EngineVerifyTest : public EngineMysqlTest {
protected:
    void TearDown() override
    {
        DBFSetBeforeVerifyHook({});
        EngineMysqlTest::TearDown();
    }

    // A source table with a memo column, converted into a new table of its name.
    std::unique_ptr<TConvertSession> NewTableSession(QString& table)
    {
        table = SourceTable("verify", "id int, name varchar(20), notes text");
        SourceSql("insert into `" + table + "` select seq, concat('n', seq), repeat('memo ', seq * 20) from seq_1_to_40");
        auto session = NewSession(QStringLiteral("TableSetToTableSet"));
        auto& sourceSet = dynamic_cast<TNItemSourceSetOptions&>(*session->SourceSetOptions);
        auto& choice = dynamic_cast<TSchemaChoiceOptions&>(sourceSet.Choice());
        choice.Schema->SourceSchema = Schema;
        choice.SelectedItems->SelectedItems = QStringList {table};
        auto& map = dynamic_cast<TNToNItemMapOptions&>(*session->ItemMapOptions);
        map.Items << TItemMapItem {true, table, TItemMapItem::ToBeCreated};
        return session;
    }
};

TEST_F(EngineVerifyTest, ASoundTableIsReportedVerified)
{
    QString table;
    auto session = NewTableSession(table);
    ASSERT_TRUE(session->MiscOptions->VerifyAfterWrite); // on by default
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;40;" + table});
    EXPECT_TRUE(Outputer.Lines.contains(QStringLiteral("Verified: %1 (40 records, 40 memo values)").arg(table)))
        << Outputer.Lines.join(u'\n').toStdString();
}

TEST_F(EngineVerifyTest, ATableDamagedBeforeTheCheckFailsItsItemWithTheFaultNamed)
{
    QString table;
    auto session = NewTableSession(table);
    QString checked;
    DBFSetBeforeVerifyHook([&](const QString& fileName) {
        checked = fileName;
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray header = file.read(8);
        WriteLE32(header.data() + 4, 41);
        file.seek(0);
        file.write(header);
    });
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Failed;;" + table});
    const QString expected = QStringLiteral("Verification of %1 failed: the header counts 41 records").arg(checked);
    const bool named = std::any_of(Outputer.Lines.begin(), Outputer.Lines.end(),
        [&](const QString& line) { return line.contains(expected); });
    EXPECT_TRUE(named) << Outputer.Lines.join(u'\n').toStdString();
}

TEST_F(EngineVerifyTest, VerificationTurnedOffChecksNothing)
{
    QString table;
    auto session = NewTableSession(table);
    session->MiscOptions->VerifyAfterWrite = false;
    bool called = false;
    DBFSetBeforeVerifyHook([&](const QString&) { called = true; });
    ASSERT_TRUE(Run(*session));
    EXPECT_FALSE(called);
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;40;" + table});
}

TEST_F(EngineVerifyTest, DBaseVIIKeepsFieldNamesOf31CharactersWhole)
{
    ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfdBaseVII"}));
    const QString whole = QStringLiteral("customer_reference_number_abcde"); // 31 characters
    const QString longer = QStringLiteral("a_column_name_longer_than_thirty_one_chars");
    const QString table = SourceTable("long", "id int, `" + whole + "` varchar(20), `" + longer + "` int");
    SourceSql("insert into `" + table + "` values (1, 'kept', 7)");
    auto session = NewSession(QStringLiteral("TableSetToTableSet"));
    auto& sourceSet = dynamic_cast<TNItemSourceSetOptions&>(*session->SourceSetOptions);
    auto& choice = dynamic_cast<TSchemaChoiceOptions&>(sourceSet.Choice());
    choice.Schema->SourceSchema = Schema;
    choice.SelectedItems->SelectedItems = QStringList {table};
    dynamic_cast<TNToNItemMapOptions&>(*session->ItemMapOptions).Items << TItemMapItem {true, table, TItemMapItem::ToBeCreated};
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;1;" + table});
    // The program's own reader, on a fresh connection to the folder.
    Dest->GetConnection()->Disconnect();
    Dest->GetConnection()->Connect();
    EXPECT_EQ(DestRows("select " + whole + ", " + longer.left(31) + " from " + table), (QList<QStringList> {{"kept", "7"}}));
}

} // namespace
