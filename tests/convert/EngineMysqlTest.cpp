// Whole sessions from MariaDB into a DBF folder through the engine: the error limit, stops,
// counts that are wrong, shared targets and the item classifications with their summary lines.
#include "EngineTestUtil.h"

#include "options/ConvertRowsSelectOptions.h"
#include "options/DestSetOptions.h"
#include "options/SourceSetOptions.h"

#include <QFile>
#include <QRegularExpression>

#include <csignal>

namespace {

class EngineSessionTest : public EngineMysqlTest {
protected:
    std::unique_ptr<TConvertSession> TableSession(const QString& table, const QString& destTable,
        const QString& loadType = QStringLiteral("Append"), int errorsToAllow = 0)
    {
        auto session = NewSession(QStringLiteral("TableToTable"));
        auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
        source.SetSchema(Schema);
        source.SetItemName(table);
        auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
        dest.Table->DestTable = destTable;
        dest.Table->LoadType = loadType;
        session->MiscOptions->ErrorsToAllow = errorsToAllow;
        return session;
    }
};

TEST_F(EngineSessionTest, ErrorLimitThreeStopsAfterTheFourthFailingRow)
{
    const QString table = SourceTable("limit", "id int, code varchar(10)");
    FillRows(table, 20, "if(seq in (2, 4, 6, 8), 'too long', 'ok')");
    DestSql("create table limited (id numeric(5,0), code char(3))");
    auto session = TableSession(table, "limited", "Append", 3);
    ASSERT_TRUE(Run(*session));

    const TConvertStatus& status = Executor.Converter().Status();
    EXPECT_EQ(status.Processed, 4);
    EXPECT_EQ(status.ErrorCount, 4);
    EXPECT_EQ(status.Message, "Maxinum error count (3) exceeded. ");
    EXPECT_EQ(Executor.Converter().LoopCount, 8);
    EXPECT_EQ(DestRows("select id from limited"), (QList<QStringList> {{"1"}, {"3"}, {"5"}, {"7"}}));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Partly;4;limited"});
    EXPECT_TRUE(Outputer.Lines.contains("Maxinum error count (3) exceeded. "));
    EXPECT_EQ(Outputer.Lines.filter(QRegularExpression("^Set Value Error, at  Row [2468], Col: 1 \\[code\\], Value: too long\r\n")).size(), 4)
        << Outputer.Lines.join('\n').toStdString();
    const QRegularExpression records("^4 records    Elapsed: \\d\\d:\\d\\d:\\d\\d\\.  4 rows can not convert\\.$");
    EXPECT_EQ(Outputer.Lines.filter(records).size(), 1) << Outputer.Lines.join('\n').toStdString();
    EXPECT_EQ(Summary(), (QStringList {"Total Convert Records: 4", "End Convert"}));
}

} // namespace
