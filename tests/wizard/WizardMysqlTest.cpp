// The one-item wizards clicked through as a user does: MariaDB table or query into a DBF table for
// every load type, the saved session file, the same file run by the real executable, the session
// reloaded into a new wizard, Stop and closing during a long run.
#include "WizardTestUtil.h"

#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "mainwindow/SqlMessageForm.h"
#include "mainwindow/ViewDataForm.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/SourceSetOptions.h"
#include "tables/CreateDestTableCommand.h"
#include "tables/TableInfoMapper.h"
#include "widgets/FileNameEdit.h"
#include "widgets/PanDBGrid.h"
#include "widgets/SqlEdit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// One load type under test, with its update key (empty when the type takes none) and the target
// rows expected afterwards.
struct TLoadCase {
    const char* LoadType;
    const char* UpdateKey;
    // The target's rows after converting ids 1..3 ("n" + id) into a table holding id 1 "old" and 9 "keep".
    const char* Rows;
};

// Only ids 1..3 are converted. Update, traced: the target holds 1 "old" and 9 "keep". Id 1 becomes
// "n1", ids 2 and 3 have no row to update and are dropped, and 9 is untouched, giving "1 n1|9
// keep". Append keeps both rows with id 1, and they sort by name, so "n1" comes before "old".
const TLoadCase kLoadCases[] = {
    {"Append", "", "1 n1|1 old|2 n2|3 n3|9 keep"},
    {"Replace", "", "1 n1|2 n2|3 n3"},
    {"Update", "id", "1 n1|9 keep"},
    {"Upsert", "id", "1 n1|2 n2|3 n3|9 keep"},
};

// The keys of a session file in file order, with their values.
QStringList KeyLines(const QString& file)
{
    // A file that fails to open records a failure but still returns an empty list, so the test
    // goes on to report the key mismatch.
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(in.readAll()).split(QStringLiteral("\n"))) {
        // Trimming also drops a trailing carriage return, so files with CRLF line ends compare
        // equal to LF ones.
        const QString trimmed = line.trimmed();
        // Blank lines and section headers (lines starting with "[") are skipped, leaving only
        // key=value lines in file order.
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'['))
            lines << trimmed;
    }
    return lines;
}

// Keeps the text before the first "=" of each line; a line without "=" is kept whole.
QStringList KeysOf(const QStringList& lines)
{
    QStringList keys;
    for (const QString& line : lines)
        keys << line.section(u'=', 0, 0);
    return keys;
}

// Parameterised over convert type and load case, giving eight instances from two types and four
// cases.
class WizardLoadTypeTest : public WizardMysqlTest, public ::testing::WithParamInterface<std::tuple<const char*, TLoadCase>> {
protected:
    QString ConvertType() const { return QString::fromLatin1(std::get<0>(GetParam())); }
    const TLoadCase& Case() const { return std::get<1>(GetParam()); }

    // A source of ids 1..5 and a target holding ids 1 and 9.
    void Prepare()
    {
        // The source holds ids 1..5, read from the seq_1_to_5 sequence table. Amounts are id ×
        // 1.5, so id 2 has 3.00.
        SourceTableName = SourceTable("orders", "id int primary key, name varchar(20), amount decimal(8,2)");
        SourceSql("insert into `" + SourceTableName + "` select seq, concat('n', seq), seq * 1.5 from seq_1_to_5");
        TargetTable = SourceTableName;
        DestSql("create table " + TargetTable + " (id numeric(6,0), name char(20), amount numeric(10,2))");
        DestSql("insert into " + TargetTable + " (id, name, amount) values (1, 'old', 0)");
        DestSql("insert into " + TargetTable + " (id, name, amount) values (9, 'keep', 0)");
    }
    // Sorting by id and then name makes the string deterministic even when Append leaves two rows
    // with id 1.
    QString TargetRows()
    {
        QStringList rows;
        for (const QStringList& row : DestRows("select id, name from " + TargetTable + " order by id, name"))
            rows << row.join(u' ');
        return rows.join(u'|');
    }
    // Source page to Convert page with the case's load type; the run has returned afterwards.
    void ClickThrough()
    {
        NewWizard(ConvertType());
        // A table source is chosen from the schema's combo box; a query source must press Show
        // Data before Next so that the fields are known.
        if (ConvertType() == u"TableToTable") {
            ASSERT_EQ(Page()->objectName(), "TOpenTableDlg");
            EXPECT_FALSE(Control<QPushButton>("btnBack")->isVisible());
            EXPECT_EQ(Control<QComboBox>("cbbSourceSchema")->currentText(), Schema);
            Choose("cbbSourceTable", SourceTableName);
            // Only ids 1..3 go: the column selection is made on the target page, rows on the Summary.
        } else {
            ASSERT_EQ(Page()->objectName(), "TOpenQueryDlg");
            Control<TSqlEdit>("edtSql")->setPlainText("select id, name, amount from `" + SourceTableName + "`;");
            Click("btnGetFields");
        }
        // Row 0 of the data grid holds the field names, so six rows mean a header row plus the
        // five source rows.
        EXPECT_EQ(Control<QTableWidget>("grdData")->item(0, 2)->text(), "name");
        EXPECT_EQ(Control<QTableWidget>("grdData")->rowCount(), 6);
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
        EXPECT_EQ(Wizard->Host()->windowTitle(), "Target");
        // The step image counts from 0, so 1 marks the second page.
        EXPECT_EQ(Page()->StepImage()->Current(), 1);
        if (ConvertType() == u"QueryToTable") {
            // A query is named "Data"; no table of that name, so nothing is chosen for the user.
            EXPECT_EQ(Control<QComboBox>("cbbDestTable")->currentIndex(), -1);
            Choose("cbbDestTable", TargetTable);
        }
        EXPECT_EQ(Control<QComboBox>("cbbDestTable")->currentText(), TargetTable);
        Choose("cbbLoadType", Case().LoadType);
        // The update key box is shown only for load types whose case carries a key: Update and
        // Upsert.
        EXPECT_EQ(Control<QComboBox>("cbbUpdateKey")->isVisibleTo(Page()), QString(Case().UpdateKey) != "");
        if (QString(Case().UpdateKey) != "")
            Control<QComboBox>("cbbUpdateKey")->setEditText(Case().UpdateKey);
        auto* grid = Control<TTypedGrid>("grdFields");
        // One row for each source field: id, name and amount.
        ASSERT_EQ(grid->RowCount(), 3);
        EXPECT_EQ(grid->Text(1, "clmFieldName"), "name");
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
        EXPECT_TRUE(Control<QPlainTextEdit>("memSummary")->toPlainText().startsWith("From : "));
        EXPECT_EQ(Control<QTableWidget>("grdPreview")->item(0, 2)->text(), "name");
        // Part with 3 limits the run to the first three source rows, ids 1..3, which is what every
        // case's expected rows assume.
        Choose("cbbConvertRows", "Part");
        Control<QSpinBox>("edtConvertRows")->setValue(3);
        Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("wizard.log"));
        // Messages from earlier pages are cleared, so the checks after the run see only what Start
        // raised.
        TRecordingDialogs::Messages.clear();
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    }

    QString SourceTableName;
    QString TargetTable;
};

TEST_P(WizardLoadTypeTest, ConvertsSavesRunsFromTheCommandLineAndReloads)
{
    Prepare();
    ClickThrough();
    // An ASSERT failing inside ClickThrough returns only from that helper, so the test itself has
    // to stop here.
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(Output().contains("Total Convert Records: 3")) << Output().toStdString();
    EXPECT_EQ(TargetRows(), QString(Case().Rows));
    EXPECT_TRUE(Control<QPushButton>("btnClose")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("btnStop")->isEnabled());
    // Replace asks for confirmation and counts the target's rows: 2 here, ids 1 and 9.
    if (QString(Case().LoadType) == "Replace") {
        ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
        EXPECT_EQ(TRecordingDialogs::Messages[0], "Load type Replace deletes all 2 rows of the target table \""
                + TargetTable + "\" before converting. Continue?");
    } else {
        EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join("; ").toStdString();
    }
    TRecordingDialogs::Messages.clear();
    QFile log(Dir.filePath("wizard.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Total Convert Records: 3"));

    // The saved file holds the keys of its kind in their order and reads back unchanged.
    const QString ext = ConvertType() == u"TableToTable" ? "uld" : "ulq";
    const QString file = Dir.filePath("job." + ext);
    SaveSessionAs(file);
    ASSERT_TRUE(QFile::exists(file)) << TRecordingDialogs::Messages.join("; ").toStdString();
    const QStringList lines = KeyLines(file);
    // The expected keys are listed in the order they are written. The source keys depend on the
    // convert type, and UpdateKey appears only when the case has one.
    QStringList expectedKeys {"ConvertType", "SourceType", "DestType", "SourceStoreType", "Columns", "MapColumns"};
    if (ConvertType() == u"TableToTable")
        expectedKeys << "SourceSchema" << "ShowViews" << "SourceTable" << "SelectedFields";
    else
        expectedKeys << "Sql";
    expectedKeys << "DestSchema" << "DestTable" << "LoadType";
    if (QString(Case().UpdateKey) != "")
        expectedKeys << "UpdateKey";
    expectedKeys << "SaveToSqlFile" << "SqlToSqlEncoding" << "DestFields" << "LoadRowsType" << "LoadRows" << "SkipRows"
                 << "ErrorsToAllow" << "LogFile" << "VerifyAfterWrite";
    EXPECT_EQ(KeysOf(lines), expectedKeys);
    EXPECT_TRUE(lines.contains("ConvertType=" + ConvertType()));
    EXPECT_TRUE(lines.contains("DestTable=" + TargetTable));
    EXPECT_TRUE(lines.contains("LoadRowsType=Part"));
    EXPECT_TRUE(lines.contains("LoadRows=3"));
    EXPECT_TRUE(lines.contains("ErrorsToAllow=50"));
    EXPECT_TRUE(lines.contains("VerifyAfterWrite=1"));
    {
        // What the command line loads is what the wizard saved: loading and saving it again
        // writes the same lines.
        std::unique_ptr<TConvertSession> loaded = Factory->LoadSession(file);
        const QString again = Dir.filePath("again." + ext);
        loaded->SaveToFile(again);
        EXPECT_EQ(KeyLines(again), lines);
    }

    // The real executable runs the saved file and gets the same rows from the same start.
    DestSql("delete from " + TargetTable);
    DestSql("insert into " + TargetTable + " (id, name, amount) values (1, 'old', 0)");
    DestSql("insert into " + TargetTable + " (id, name, amount) values (9, 'keep', 0)");
    const TMysqlTestServer server = MysqlTestServer();
    QProcess process;
    // The executable gets its logons from the arguments and the job from the session file; it must
    // exit with code 0.
    process.start(QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill"),
        {"session=" + file, "mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro", "logfile=" + Dir.filePath("cmdline.log")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The connection is reopened before the rows are read, so the check sees the table as the
    // other process left it.
    Dest->GetConnection()->Disconnect();
    Dest->GetConnection()->Connect();
    EXPECT_EQ(TargetRows(), QString(Case().Rows));

    // Reloaded into a new wizard: Summary first, every earlier page as it was.
    Wizard.reset();
    Wizard = TConvertWizard::Create(ConvertType());
    // Opening a saved session starts at the Summary page; Back must then show each earlier page
    // with the loaded values.
    Wizard->OpenSession(file);
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    EXPECT_EQ(Control<QComboBox>("cbbConvertRows")->currentText(), "Part");
    EXPECT_EQ(Control<QSpinBox>("edtConvertRows")->value(), 3);
    EXPECT_EQ(Control<QSpinBox>("edtErrorsToAllow")->value(), 50);
    EXPECT_EQ(Control<TFileNameEdit>("edtLogFile")->FileName(), Dir.filePath("wizard.log"));
    EXPECT_TRUE(Control<QPlainTextEdit>("memSummary")->toPlainText().contains(TargetTable));
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    EXPECT_EQ(Control<QComboBox>("cbbDestTable")->currentText(), TargetTable);
    EXPECT_EQ(Control<QComboBox>("cbbLoadType")->currentText(), Case().LoadType);
    EXPECT_EQ(Control<QComboBox>("cbbUpdateKey")->currentText(), Case().UpdateKey);
    auto* grid = Control<TTypedGrid>("grdFields");
    ASSERT_EQ(grid->RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(grid->Checked(row, "clmInclude"));
        EXPECT_EQ(grid->Text(row, "clmFieldName"), QStringList({"id", "name", "amount"})[row]);
    }
    Click("btnBack");
    if (ConvertType() == u"TableToTable") {
        EXPECT_EQ(Control<QComboBox>("cbbSourceTable")->currentText(), SourceTableName);
        EXPECT_EQ(Control<QComboBox>("cbbSourceSchema")->currentText(), Schema);
    } else {
        EXPECT_TRUE(Control<TSqlEdit>("edtSql")->toPlainText().contains(SourceTableName));
    }
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join("; ").toStdString();
}

// Names each instance as type_loadtype, for example TableToTable_Append.
INSTANTIATE_TEST_SUITE_P(EveryLoadType, WizardLoadTypeTest,
    ::testing::Combine(::testing::Values("TableToTable", "QueryToTable"), ::testing::ValuesIn(kLoadCases)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param)) + "_" + std::get<1>(param.param).LoadType;
    });

class WizardRunTest : public WizardMysqlTest {
protected:
    // A Table To Table wizard at its Summary page for a source of count rows.
    void ToSummary(int count)
    {
        const QString table = SourceTable("big", "id int, name varchar(20)");
        FillRows(table, count, "concat('n', seq)");
        DestSql("create table " + table + " (id numeric(8,0), name char(20))");
        Target = table;
        NewWizard("TableToTable");
        Choose("cbbSourceTable", table);
        Click("btnNext");
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    }
    QString Target;
};

TEST_F(WizardRunTest, StopDuringALongRunConvertsPartlyAndEnablesCloseAfterTheRun)
{
    // 100000 rows keep the run going long enough for the callback to act while it is still
    // converting.
    ToSummary(100000);
    bool closeEnabledAtStop = true;
    const QString title = QGuiApplication::applicationDisplayName();
    QString titleAtStop;
    // The callback clicks Stop and records whether Close was enabled and what the title said at
    // that moment.
    DuringTheRun([&] {
        auto* stop = ControlOn<QPushButton>(Wizard->ConvertPage(), "btnStop");
        ASSERT_TRUE(stop->isEnabled());
        stop->click();
        closeEnabledAtStop = ControlOn<QPushButton>(Wizard->ConvertPage(), "btnClose")->isEnabled();
        titleAtStop = QGuiApplication::applicationDisplayName();
    });
    Click("btnNext");
    EXPECT_FALSE(closeEnabledAtStop);
    // The title says Stop while the run ends, and is given back once it has.
    EXPECT_TRUE(titleAtStop.endsWith("Stop")) << titleAtStop.toStdString();
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), title);
    EXPECT_TRUE(Output().contains("Stopped")) << Output().toStdString();
    // A stopped run leaves some rows but not all of them: more than 0 and fewer than 100000.
    const int rows = DestCount(Target);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 100000);
    EXPECT_TRUE(ControlOn<QPushButton>(Wizard->ConvertPage(), "btnClose")->isEnabled());
    EXPECT_FALSE(ControlOn<QPushButton>(Wizard->ConvertPage(), "btnStop")->isEnabled());
}

TEST_F(WizardRunTest, ClosingTheWizardMidRunStopsAndClosesAfterTheRun)
{
    ToSummary(100000);
    bool visibleAfterClose = false;
    // Closing mid-run leaves the window visible until the run has ended; only then does it close.
    DuringTheRun([&] {
        Wizard->Host()->close();
        visibleAfterClose = Wizard->Host()->isVisible();
    });
    Click("btnNext");
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(Wizard->Host()->isVisible());
    EXPECT_LT(DestCount(Target), 100000);
    Wizard.reset();
}

} // namespace

namespace {

class WizardCheckTest : public WizardMysqlTest {
protected:
    // A Table To Table wizard on its target page for a three-column source and target.
    void ToTarget()
    {
        Table = SourceTable("checks", "id int, name varchar(20), note varchar(20)");
        // The expression fills name and note, so every row has note 'x'.
        FillRows(Table, 3, "concat('n', seq), 'x'");
        DestSql("create table " + Table + " (id numeric(6,0), name char(20), note char(20))");
        NewWizard("TableToTable");
        Choose("cbbSourceTable", Table);
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    }
    // value() on index -1 gives an empty string, so LastMessage is safe to call when no message
    // was recorded.
    QString LastMessage() const { return TRecordingDialogs::Messages.value(TRecordingDialogs::Messages.size() - 1); }
    QString Table;
};

// Each Next is refused with its own message, and the page stays as it is. The checks, in order:
// Update with no key; a repeated field name; no field selected; the update key field left out.
TEST_F(WizardCheckTest, TargetPageRefusesWhatCannotRun)
{
    ToTarget();
    Choose("cbbLoadType", "Update");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "select update key");
    Control<QComboBox>("cbbUpdateKey")->setEditText("id");
    auto* grid = Control<TTypedGrid>("grdFields");
    // Renaming field 3 to "id" repeats the name of field 1.
    grid->SetText(2, "clmFieldName", "id");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "field #3 should not same as field #1 please change it.");
    Click("btnSelectNone");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please select table fields.");
    Click("btnSelectAll");
    grid->SetText(2, "clmFieldName", "note");
    // With every field selected and the names restored, unticking id leaves out the field the
    // update key names.
    grid->SetChecked(0, "clmInclude", false);
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "Please check Update Key: id");
    EXPECT_EQ(Page()->objectName(), "TSetTableDlg");
}

// Start re-checks the target page even from the Summary page, shows the page that fails, and
// converts nothing.
TEST_F(WizardCheckTest, TheRunChecksEveryPageFirstAndShowsTheOneThatFails)
{
    ToTarget();
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    // The target page changed behind the Summary page: Update without a key.
    ControlOn<QComboBox>(Wizard->DestinationPage(), "cbbLoadType")->setCurrentText("Update");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "select update key");
    EXPECT_EQ(Page()->objectName(), "TSetTableDlg");
    EXPECT_EQ(DestCount(Table), 0);
}

// The field list comes from the query as it stands at Next, not from the narrower query that Show
// Data last ran.
TEST_F(WizardCheckTest, AQueryEditedAfterShowDataIsShownAgainOnNext)
{
    Table = SourceTable("query", "id int, name varchar(20), note varchar(20)");
    FillRows(Table, 2, "concat('n', seq), 'x'");
    NewWizard("QueryToTable");
    Control<TSqlEdit>("edtSql")->setPlainText("select id from `" + Table + "`");
    Click("btnGetFields");
    Control<TSqlEdit>("edtSql")->setPlainText("select id, name, note from `" + Table + "`");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    EXPECT_EQ(Control<TTypedGrid>("grdFields")->RowCount(), 3);
    // Column 3 of the header row now holds "note", so Next ran the edited query again.
    EXPECT_EQ(ControlOn<QTableWidget>(Wizard->Pages().front(), "grdData")->item(0, 3)->text(), "note");
}

TEST_F(WizardCheckTest, PartRowsStartAtOneAndTheLogFileCheckKeepsAnExistingLog)
{
    ToTarget();
    Click("btnNext");
    Choose("cbbConvertRows", "Part");
    // Part rows cannot be set to 0.
    EXPECT_EQ(Control<QSpinBox>("edtConvertRows")->minimum(), 1);
    const QString log = Dir.filePath("kept.log");
    {
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier run\n");
    }
    // Choosing an existing log file leaves its content untouched.
    Control<TFileNameEdit>("edtLogFile")->SetFileName(log);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "earlier run\n");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("no/such/folder/x.log"));
    // A log file in a missing folder is refused with a message naming the file, and the edit box
    // is emptied.
    EXPECT_TRUE(LastMessage().startsWith("Can not create log file \"" + Dir.filePath("no/such/folder/x.log") + "\": "));
    EXPECT_TRUE(LastMessage().endsWith(", please select another file."));
    EXPECT_EQ(Control<TFileNameEdit>("edtLogFile")->FileName(), "");
}

// The session selects column 2 before column 0 and adds the destination fields in that same order,
// so each added field pairs with the selection at the same position.
TEST_F(WizardCheckTest, LoadingKeepsEachSelectedColumnWithItsStoredField)
{
    // A session whose selection is not in column order: note feeds note, id feeds id.
    Table = SourceTable("swap", "id int, name varchar(20), note varchar(20)");
    FillRows(Table, 2, "concat('n', seq), concat('x', seq)");
    DestSql("create table " + Table + " (id numeric(6,0), name char(20), note char(20))");
    auto session = NewSession("TableToTable");
    auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
    source.SetSchema(Schema);
    source.SetItemName(Table);
    source.Refresh();
    source.MapColumns = true;
    source.SelectColumn(2);
    source.SelectColumn(0);
    auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
    dest.Table->DestTable = Table;
    dest.Table->LoadType = "Append";
    dest.Refresh();
    // Paired in order: "note" with source column 2, then "id" with source column 0.
    dest.AddField({"note", "", "NULL", false});
    dest.AddField({"id", "", "NULL", false});
    const QString file = Dir.filePath("swap.uld");
    session->SaveToFile(file);

    Wizard = TConvertWizard::Create("TableToTable");
    Wizard->OpenSession(file);
    Click("btnBack");
    auto* grid = Control<TTypedGrid>("grdFields");
    // The grid shows every source column in column order, ticking only the selected ones beside
    // their stored field names.
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_TRUE(grid->Checked(0, "clmInclude"));
    EXPECT_EQ(grid->Text(0, "clmFieldName"), "id");
    EXPECT_FALSE(grid->Checked(1, "clmInclude"));
    EXPECT_TRUE(grid->Checked(2, "clmInclude"));
    EXPECT_EQ(grid->Text(2, "clmFieldName"), "note");
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    QStringList rows;
    for (const QStringList& row : DestRows("select id, name, note from " + Table + " order by id"))
        rows << row.join(u' ');
    // name was not selected, so it is written as null.
    EXPECT_EQ(rows.join(u'|'), QString("1 <null> x1|2 <null> x2"));
}

// A session written by the command line's write_session= opens in the wizard like one it saved.
TEST_F(WizardCheckTest, ASessionWrittenFromTheCommandLineOpensAtItsSummary)
{
    Table = SourceTable("written", "id int, name varchar(20)");
    FillRows(Table, 2, "concat('n', seq)");
    DestSql("create table " + Table + " (id numeric(6,0), name char(20))");
    const QString file = Dir.filePath("written.uld");
    QProcess process;
    process.start(QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill"),
        {"write_session=" + file, "source_schema=" + Schema, "source_tables=" + Table, "dest_table=" + Table, "load_type=Append"});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    Wizard = TConvertWizard::Create("TableToTable");
    Wizard->OpenSession(file);
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    EXPECT_TRUE(Control<QPlainTextEdit>("memSummary")->toPlainText().contains(Table));
}

TEST_F(WizardCheckTest, ViewShowsTheTargetRowsAndCancelClosesEveryPage)
{
    ToTarget();
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    // View opens a form as a child of the wizard's host; it shows the three converted rows.
    Click("btnView");
    auto* viewer = Wizard->Host()->findChild<TViewDataForm*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Grid()->model()->rowCount(), 3);
    viewer->close();

    NewWizard("TableToTable");
    Choose("cbbSourceTable", Table);
    Click("btnNext");
    // Cancel on the target page hides the whole wizard host, not just the page.
    Click("btnCancel");
    EXPECT_FALSE(Wizard->Host()->isVisible());
}

} // namespace

namespace {

// "+" on the target page: the Create Table dialog proposes the table the run would create for the
// same source, and creates it through the target's connection.
class WizardNewTableTest : public WizardMysqlTest {
protected:
    // One row of the Create Table dialog's column grid: field name, data type and whether the key
    // box is ticked.
    struct TProposedRow {
        QString Name, Type;
        bool Key = false;
    };
    // Clicks "+" and answers the dialog with OK under tableName; returns the rows it proposed.
    QList<TProposedRow> CreateWithPlus(const QString& tableName)
    {
        QList<TProposedRow> rows;
        // rows is captured by reference so the dialog's proposal reaches the caller. tableName is
        // copied, because the handler runs later, while "+" is being clicked.
        WhenModal(QStringLiteral("TCreateTableDlg"), [&rows, tableName](QWidget* dialog) {
            auto* grid = dialog->findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
            // If the grid is missing, rows stays empty and the caller's size checks fail.
            if (grid) {
                for (int row = 0; row < grid->RowCount(); ++row)
                    rows << TProposedRow {grid->Text(row, "clmFieldName"), grid->Text(row, "clmDataType"),
                        grid->Checked(row, "clmPK")};
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(tableName);
            // The handler for the result form is registered before OK is clicked, because OK opens
            // that form modally.
            WhenModal(QStringLiteral("TSqlMessageForm"), [](QWidget* message) {
                EXPECT_EQ(static_cast<TSqlMessageForm*>(message)->Message(), "Table created.");
                static_cast<QDialog*>(message)->accept();
            });
            dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            // A dialog still visible after OK means creation was refused; rejecting it lets the
            // click on "+" return.
            if (dialog->isVisible()) // refused: the messages say why
                static_cast<QDialog*>(dialog)->reject();
        });
        Control<QToolButton>("btnNewTable")->click();
        return rows;
    }
};

TEST_F(WizardNewTableTest, PlusProposesWhatTheRunCreatesAndCreatesItInTheEmptyFolder)
{
    const QString table = SourceTable("films", "film_id int primary key, rental_rate decimal(4,2), "
                                               "rating enum('G','PG','R'), features set('a','b'), title varchar(255)");
    FillRows(table, 2, "seq * 1.5, 'PG', 'a', concat('t', seq)");
    NewWizard("TableToTable");
    Choose("cbbSourceTable", table);
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    TRecordingDialogs::Messages.clear();
    const QList<TProposedRow> proposed = CreateWithPlus("byplus");
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_EQ(Control<QComboBox>("cbbDestTable")->currentText().toLower(), "byplus");

    // The run's own creation, for the same source, into another table.
    TCreateDestTableCommand automatic(*Dest);
    // The command creates "byrun" from the same source, as a run would, so both tables' field
    // types can be compared.
    automatic.SetSourceDictionary(Source->GetDictionary());
    automatic.CreateFromTable(Source->GetDBType(), Schema, "byrun", QString(), Dest->GetDBType(), table);
    TDBDictionary* dictionary = Dest->GetDictionary();
    const TNameValueList byPlus = dictionary->GetDBFieldTypes(QString(), "byplus");
    const TNameValueList byRun = dictionary->GetDBFieldTypes(QString(), "byrun");
    EXPECT_EQ(byPlus.ToStrings(), byRun.ToStrings());
    // One field for each of the five source columns.
    EXPECT_EQ(byPlus.Count(), 5);

    // The proposal shows the run's types and ticks the key.
    const std::unique_ptr<TTableInfo> info = TTableInfoMapper(Source->GetDictionary())
                                                 .Map(Source->GetDBType(), Schema, table, QString(), Dest->GetDBType(), table);
    ASSERT_EQ(proposed.size(), info->FieldNames.size());
    // Named as the run names them: cut to the format's length.
    const QStringList names = TCreateDestTableCommand::CreatedFieldNames(Dest->GetDBType(), table, info->FieldNames);
    for (int i = 0; i < proposed.size(); ++i) {
        EXPECT_EQ(proposed[i].Name, names[i]);
        EXPECT_EQ(proposed[i].Type, info->FieldTypes.Values(info->FieldNames[i])) << proposed[i].Name.toStdString();
        EXPECT_NE(proposed[i].Type.toLower(), "char(254)") << proposed[i].Name.toStdString();
        // Only film_id, the source's primary key, is ticked as a key.
        EXPECT_EQ(proposed[i].Key, proposed[i].Name == u"film_id") << proposed[i].Name.toStdString();
    }
}

// MySQL index names are longer than a tag's 10 characters and name source columns; one is on a
// TEXT column, which becomes a memo. The proposal is accepted as it stands and every index a
// memo does not hold up reaches the index file.
TEST_F(WizardNewTableTest, PlusKeepsTheIndexesOfATableAcceptedAsProposed)
{
    // There are four indexes: one on a long column name, a composite, a unique one and one on the
    // TEXT column.
    const QString table = SourceTable("indexed",
        "id int primary key, language_identifier int, title varchar(30) not null, category varchar(10) not null, "
        "description text, "
        "key idx_fk_language_identifier (language_identifier), key idx_title_category_composite (title, category), "
        "unique key idx_title_category_unique (category), key idx_description_text (description(20))");
    FillRows(table, 3, "seq, concat('t', seq), concat('c', seq), 'd'");
    NewWizard("TableToTable");
    Choose("cbbSourceTable", table);
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    QStringList proposedIndexes;
    QString note;
    QString resultSql;
    WhenModal(QStringLiteral("TCreateTableDlg"), [&](QWidget* dialog) {
        auto* indexes = dialog->findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
        for (int row = 0; row < indexes->RowCount(); ++row)
            proposedIndexes << indexes->Text(row, "clmIndexName") + u'=' + indexes->Text(row, "clmColumns");
        note = dialog->findChild<QLabel*>(QStringLiteral("lblSkipped"))->text();
        dialog->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText("withidx");
        WhenModal(QStringLiteral("TSqlMessageForm"), [&resultSql](QWidget* message) {
            auto* form = static_cast<TSqlMessageForm*>(message);
            EXPECT_EQ(form->Message(), "Table created.");
            resultSql = form->findChild<TSqlEdit*>()->toPlainText();
            static_cast<QDialog*>(message)->accept();
        });
        dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        EXPECT_FALSE(dialog->isVisible()) << "the proposal was refused";
        if (dialog->isVisible())
            static_cast<QDialog*>(dialog)->reject();
    });
    TRecordingDialogs::Messages.clear();
    Control<QToolButton>("btnNewTable")->click();
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();

    // Valid, unique names; index columns by their fields; the memo's index left out with a note.
    EXPECT_EQ(proposedIndexes.join(u' '),
        "idx_fk_lan=language_i idx_title_=title,category idx_titl_1=category")
        << proposedIndexes.join(u' ').toStdString();
    EXPECT_TRUE(note.contains("idx_description_text")) << note.toStdString();
    // The result lists the index statements as well as the table's.
    EXPECT_EQ(resultSql.count("create index", Qt::CaseInsensitive) + resultSql.count("create unique index", Qt::CaseInsensitive), 3)
        << resultSql.toStdString();

    const std::unique_ptr<TTableInfo> made = Dest->GetDictionary()->GetTableInfo(QString(), "withidx");
    QStringList tags;
    // Tags and columns are lowercased, so the comparison does not depend on the case the format
    // stores.
    for (const TNameValueList::TEntry& index : made->IndexColumns)
        tags << index.Name.toLower() + u'=' + index.Value.toLower();
    for (const char* wanted : {"idx_fk_lan=language_i", "idx_title_=title,category", "idx_titl_1=category"})
        EXPECT_TRUE(tags.contains(QLatin1String(wanted))) << wanted << " in " << tags.join(u' ').toStdString();
}

TEST_F(WizardNewTableTest, PlusCreatesTheTableOfAQuery)
{
    const QString table = SourceTable("qnew", "id int primary key, name varchar(20)");
    FillRows(table, 2, "concat('n', seq)");
    NewWizard("QueryToTable");
    Control<TSqlEdit>("edtSql")->setPlainText("select id, name from `" + table + "`");
    Click("btnGetFields");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    TRecordingDialogs::Messages.clear();
    const QList<TProposedRow> proposed = CreateWithPlus("fromquery");
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(Control<QComboBox>("cbbDestTable")->currentText().toLower(), "fromquery");
    EXPECT_EQ(Dest->GetDictionary()->GetFieldNames(QString(), "fromquery").size(), 2);
}

TEST_F(WizardNewTableTest, ATypedNameIsShownAsNewAndCreatedOnNextWithTheRunsTypes)
{
    const QString table = SourceTable("typed", "id int primary key, price decimal(6,2), name varchar(20)");
    FillRows(table, 4, "seq * 2.5, concat('n', seq)");
    NewWizard("TableToTable");
    Choose("cbbSourceTable", table);
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    auto* box = Control<QComboBox>("cbbDestTable");
    ASSERT_TRUE(box->isEditable());
    // An edited name matching no existing table shows the "new" label, and the table is created on
    // Next.
    box->setEditText("typednew");
    EXPECT_TRUE(Control<QLabel>("lblNewTable")->isVisibleTo(Page()));
    TRecordingDialogs::Messages.clear();
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Dest->GetDictionary()->HasTable(QString(), "typednew"));
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("typed.log"));
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    EXPECT_EQ(DestRows("select id, price, name from typednew order by id").size(), 4);

    // The table the run would create for the same source must have the same field types as the one
    // Next created.
    TCreateDestTableCommand automatic(*Dest);
    automatic.SetSourceDictionary(Source->GetDictionary());
    automatic.CreateFromTable(Source->GetDBType(), Schema, "typedrun", QString(), Dest->GetDBType(), table);
    EXPECT_EQ(Dest->GetDictionary()->GetDBFieldTypes(QString(), "typednew").ToStrings(),
        Dest->GetDictionary()->GetDBFieldTypes(QString(), "typedrun").ToStrings());
}

// A new table typed for a query is the table the command line makes for the same query: the
// same field types and the same column map file.
TEST_F(WizardNewTableTest, AQuerysNewTableIsTheCommandLinesTable)
{
    const QString table = SourceTable("payments", "id int primary key, amount decimal(10,2), title varchar(40)");
    FillRows(table, 3, "seq * 2.25, concat('t', seq)");
    // total_paid comes from an aggregate, so its type is derived from the query rather than from a
    // source column.
    const QString query
        = "select id, amount, title, sum(amount) as total_paid from `" + table + "` group by id, amount, title";
    NewWizard("QueryToTable");
    Control<TSqlEdit>("edtSql")->setPlainText(query);
    Click("btnGetFields");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    Control<QComboBox>("cbbDestTable")->setEditText("winq");
    TRecordingDialogs::Messages.clear();
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("winq.log"));
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    EXPECT_EQ(DestRows("select id from winq").size(), 3);

    // The command line writes a session for the same query into a new table, and runs it.
    const TMysqlTestServer server = MysqlTestServer();
    const auto run = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill"), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    const QString session = Dir.filePath("cliq.ulq");
    // The first run only writes the session; the second runs it with logon arguments into the
    // table "cliq".
    run({"write_session=" + session, "source_query=" + query, "dest_table=cliq", "load_type=Append"});
    run({"session=" + session, "mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
        "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
        "dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro", "logfile=" + Dir.filePath("cliq.log")});
    ASSERT_FALSE(HasFailure());
    Dest->GetConnection()->Disconnect();
    Dest->GetConnection()->Connect();

    TDBDictionary* dictionary = Dest->GetDictionary();
    const TNameValueList byWindow = dictionary->GetDBFieldTypes(QString(), "winq");
    EXPECT_EQ(byWindow.ToStrings(), dictionary->GetDBFieldTypes(QString(), "cliq").ToStrings());
    // Exact numbers stay numbers and text keeps its length.
    EXPECT_FALSE(byWindow.Values("amount").startsWith(u'C')) << byWindow.ToStrings().join(u' ').toStdString();
    EXPECT_FALSE(byWindow.Values("total_paid").startsWith(u'C')) << byWindow.ToStrings().join(u' ').toStdString();
    EXPECT_TRUE(byWindow.Values("title").contains(u"40")) << byWindow.ToStrings().join(u' ').toStdString();
    // Reads the column map file written beside a table in the data folder.
    const auto mapOf = [this](const QString& name) {
        QFile file(QDir(DataFolder()).filePath(name + ".map.csv"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return QString::fromUtf8(file.readAll());
    };
    const QString windowMap = mapOf("winq");
    EXPECT_EQ(windowMap, mapOf("cliq"));
    // The aggregate column maps to a field of its own name.
    EXPECT_TRUE(windowMap.contains("total_paid,total_paid,")) << windowMap.toStdString();
}

TEST_F(WizardNewTableTest, ReplaceStatesTheRowsTheTargetHoldsWhenStartIsClicked)
{
    const QString table = SourceTable("fresh", "id int primary key, name varchar(20)");
    FillRows(table, 2, "concat('n', seq)");
    DestSql("create table " + table + " (id numeric(6,0), name char(20))");
    DestSql("insert into " + table + " (id, name) values (1, 'a')");
    NewWizard("TableToTable");
    Choose("cbbSourceTable", table);
    Click("btnNext");
    Choose("cbbLoadType", "Replace");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    EXPECT_EQ(Control<QPushButton>("btnNext")->text(), "Start");
    // Another program adds rows while the Summary is shown.
    TDBObjectFactory outside(QStringLiteral("DBF"));
    ASSERT_TRUE(outside.GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"}));
    for (int id = 2; id <= 4; ++id)
        outside.GetConnection()->ExecSQL(QStringLiteral("insert into %1 (id, name) values (%2, 'b')").arg(table).arg(id));
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("fresh.log"));
    TRecordingDialogs::Messages.clear();
    Click("btnNext");
    ASSERT_FALSE(TRecordingDialogs::Messages.isEmpty());
    // The target held 1 row when the Summary page opened and 4 after the outside inserts. The
    // count of 4 shows it is taken when Start is clicked.
    EXPECT_TRUE(TRecordingDialogs::Messages.first().contains("deletes all 4 rows")) << TRecordingDialogs::Messages.first().toStdString();
}

} // namespace
