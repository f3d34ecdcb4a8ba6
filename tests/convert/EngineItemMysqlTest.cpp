// One conversion item on MariaDB and a DBF folder through the row converter itself, with one
// fault put into an otherwise real reader or writer.
#include "EngineTestUtil.h"

#include "common/KindSetup.h"
#include "convert/ConnDBReader.h"
#include "convert/ConvertItem.h"
#include "convert/DBFWriter.h"
#include "convert/GridDataConverter.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestSetOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"

#include <algorithm>
#include <optional>

namespace {

// A reader of the real table that claims fewer rows than the table has.
class TShortCountReader : public TConnDBReader {
public:
    int RecordCount() override { return std::min(TConnDBReader::RecordCount(), 5); }
};

// A reader of the real table whose row 1500 cannot be read: the loop itself fails there.
class TBreakingReader : public TConnDBReader {
public:
    void Next() override
    {
        if (RecNo() == 1500)
            throw TException("the connection was lost at row 1500");
        TConnDBReader::Next();
    }
};

// A reader of the real table whose second value of row 4 cannot be read, neither as text nor as
// the bytes of its text.
class TUnreadableValueReader : public TConnDBReader {
public:
    const QString& FilteredValue(int index) override
    {
        if (RecNo() == 4 && index == 1)
            throw TException("the value could not be read");
        return TConnDBReader::FilteredValue(index);
    }
    bool FilteredBytes(int index, QByteArrayView& utf8) override
    {
        if (RecNo() == 4 && index == 1)
            throw TException("the value could not be read");
        return TConnDBReader::FilteredBytes(index, utf8);
    }
};

// The DBF writer whose final step fails after the rows were handed over.
class TFailingFinishWriter : public TDBFWriter {
public:
    void AfterWorkHook() override { throw TException("the target could not be finished"); }
};

class EngineItemTest : public EngineMysqlTest {
protected:
    // The item reads through a TReader on the source connection from now on.
    template <class TReader> void InjectReader()
    {
        Item.SetReaderMaker([] {
            auto reader = std::make_unique<TReader>();
            reader->SetConnection(TDBGlobalStore::SourceDBFactory->GetConnection());
            return reader;
        });
    }

    // Converts table into destTable through one item and a fresh converter.
    void Convert(TTableSourceOptions& source, const QString& table, const QString& destTable)
    {
        source.SetSchema(Schema);
        source.SetItemName(table);
        Target.Table->DestTable = destTable;
        Target.Table->LoadType = "Append";
        Item.SetOptions(&source, &Target, &Rows, &Misc);
        Item.StartRun();
        Converter.Item = &Item;
        Converter.Execute();
    }

    TTableDestOptions Target;
    TConvertRowsSelectOptions Rows;
    TConvertMiscOptions Misc;
    TConvertItem Item;
    TGridDataConverter Converter;
};

TEST_F(EngineItemTest, AReaderThatReportsFewerRowsThanItHasConvertsExactlyTheReportedRows)
{
    const QString table = SourceTable("short", "id int, name varchar(20)");
    SourceSql("insert into `" + table + "` select seq, concat('n', seq) from seq_1_to_7");
    DestSql("create table shortened (id numeric(5,0), name char(10))");
    InjectReader<TShortCountReader>();
    TTableSourceOptions source;
    Convert(source, table, "shortened");
    EXPECT_EQ(Converter.LoopCount, 5);
    EXPECT_EQ(Converter.Status().Processed, 5);
    EXPECT_EQ(Converter.Status().TotalRows, 5);
    EXPECT_EQ(DestRows("select max(id), count(*) from shortened"), (QList<QStringList> {{"5", "5"}}));
}

TEST_F(EngineItemTest, AFailureInsideTheLoopRollsBackTheUncommittedRowsAndTheNextItemStartsClean)
{
    const QString table = SourceTable("broken", "id int, name varchar(20)");
    SourceSql("insert into `" + table + "` select seq, concat('n', seq) from seq_1_to_3000");
    DestSql("create table broken (id numeric(6,0), name char(10))");
    InjectReader<TBreakingReader>();
    TTableSourceOptions source;
    EXPECT_THROW(Convert(source, table, "broken"), TException);
    EXPECT_EQ(Converter.CurrentStep, "Next");
    // Rows up to the last commit (every 1000) stay; the 499 after it are rolled back.
    Dest->GetConnection()->Disconnect();
    Dest->GetConnection()->Connect();
    EXPECT_EQ(DestCount("broken"), 1000);

    Item.SetReaderMaker({});
    TTableSourceOptions plain;
    Convert(plain, table, "broken");
    EXPECT_EQ(Converter.Status().Processed, 3000);
    EXPECT_EQ(DestCount("broken"), 4000);
}

TEST_F(EngineItemTest, AValueThatCannotBeReadAndOneThatCannotBeStoredEachFailOnlyTheirRow)
{
    const QString table = SourceTable("unreadable", "id int, name varchar(20)");
    SourceSql("insert into `" + table + "` select seq, if(seq = 2, 'too long', concat('n', seq)) from seq_1_to_5");
    DestSql("create table unread (id numeric(5,0), name char(3))");
    InjectReader<TUnreadableValueReader>();
    TTableSourceOptions source;
    QStringList errors;
    Converter.Status().OnError = [&errors](TConvertStatus& status) { errors.append(status.ErrorText.section("\r\n", 0, 0)); };
    Convert(source, table, "unread");
    EXPECT_EQ(Converter.LoopCount, 5);
    EXPECT_EQ(Converter.Status().ErrorCount, 2);
    EXPECT_EQ(Converter.Status().Processed, 3);
    // The value the store refused and the value that could not be read are told apart.
    ASSERT_GE(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("Set Value Error, at ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith("Read Data Error, at: ")) << errors[1].toStdString();
    EXPECT_EQ(DestRows("select id, name from unread"), (QList<QStringList> {{"1", "n1"}, {"3", "n3"}, {"5", "n5"}}));
}

TEST_F(EngineItemTest, AFailingFinishFailsTheItemInsteadOfCallingItSuccess)
{
    const QString table = SourceTable("finish", "id int, name varchar(20)");
    SourceSql("insert into `" + table + "` select seq, concat('n', seq) from seq_1_to_3");
    DestSql("create table finished (id numeric(5,0), name char(10))");
    std::optional<TKindOverride> failingWriter(std::in_place, "DBF", [](TKindFactories& dbf) {
        dbf.Writer = [] { return std::make_unique<TFailingFinishWriter>(); };
    });
    auto session = NewSession("TableToTable");
    auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
    source.SetSchema(Schema);
    source.SetItemName(table);
    auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
    dest.Table->DestTable = "finished";
    dest.Table->LoadType = "Append";
    const bool result = Run(*session);
    failingWriter.reset();
    ASSERT_TRUE(result);
    EXPECT_EQ(Batch.Results, QStringList {table + ";Failed;;finished"});
    const qsizetype failure = Outputer.Lines.indexOf("Convert Failed");
    ASSERT_GE(failure, 0);
    EXPECT_EQ(Outputer.Lines.mid(failure + 1, 2), (QStringList {"Copying the rows failed:",
                                                  "the target could not be finished"}));
    // The window shows the failure as the command line does, without a second row number.
    EXPECT_TRUE(Outputer.Lines.contains("the target could not be finished"));
    EXPECT_FALSE(std::any_of(Outputer.Lines.cbegin(), Outputer.Lines.cend(),
        [](const QString& line) { return line.contains(QLatin1String("On record index")); }));
}

} // namespace
