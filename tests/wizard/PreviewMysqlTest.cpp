// Show Data of a query source: read on a worker thread behind a busy sign, Cancel ending the
// statement on the server, and the first rows asked for with a LIMIT of the statement's own.
#include "WizardTestUtil.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "platform/BusyWork.h"
#include "widgets/BusyDialog.h"
#include "widgets/SqlEdit.h"

#include <QProgressDialog>
#include <QScopeGuard>
#include <QTableWidget>

namespace {

// Statements of the server's other connections whose text holds marker.
int RunningWith(TDBConnection& db, const QString& marker)
{
    TDBQuery query(&db);
    query.SetSQL(QStringLiteral("select count(*) from information_schema.processlist where info like '%") + marker
        + QStringLiteral("%' and id <> connection_id()"));
    query.Open();
    const int running = query.AsText(0).toInt();
    query.Close();
    return running;
}

TEST_F(WizardMysqlTest, ShowDataRunsBehindABusySignAndCancelEndsTheStatementOnTheServer)
{
    InstallWindowBusyRunner();
    const auto restore = qScopeGuard([] { SetBusyRunner({}); });
    TDBConnection& db = *Source->GetConnection();
    NewWizard("QueryToTable");
    Control<TSqlEdit>("edtSql")->setPlainText("select sleep(600) as fq_preview_cancel_marker");
    bool busyShown = false;
    int runningWhenBusy = -1;
    WhenModal(QStringLiteral("dlgBusy"), [&](QWidget* busy) {
        busyShown = true;
        // The worker connects first; the statement runs a moment later.
        WaitUntil([&] { return RunningWith(db, QStringLiteral("fq_preview_cancel_marker")) > 0; });
        runningWhenBusy = RunningWith(db, QStringLiteral("fq_preview_cancel_marker"));
        busy->findChild<QPushButton*>()->click();
    });
    // Without the cancel the click would wait for the whole sleep (and the test time out); the
    // statement is gone from the server's list right after it.
    Click("btnGetFields");
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(runningWhenBusy, 1); // the window answered while the statement ran
    EXPECT_EQ(RunningWith(db, QStringLiteral("fq_preview_cancel_marker")), 0);
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join('\n').toStdString();

    // Not cancelled, the first rows arrive, in the order of a grouping, ordered statement.
    const QString table = SourceTable("preview", "id int, name varchar(20)");
    FillRows(table, 30, "concat('n', seq)");
    Control<TSqlEdit>("edtSql")->setPlainText("select id, name from `" + table + "` group by id, name order by id");
    Click("btnGetFields");
    auto* grid = Control<QTableWidget>("grdData");
    ASSERT_GE(grid->rowCount(), 11);
    EXPECT_EQ(grid->item(1, 1)->text(), "1");
    EXPECT_EQ(grid->item(10, 2)->text(), "n10");
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join('\n').toStdString();
}

} // namespace
