// The wizard as a new user meets it: the Summary says what will run, a stopped run says so (never
// a full bar), closing mid-run asks first, and the field pairing is the same for a table and a
// query source, never filling a field the user did not choose.
#include "WizardTestUtil.h"

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "widgets/FileNameEdit.h"
#include "widgets/SqlEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>

#include <functional>

namespace {

// The recording dialogs that answer questions as told.
class TAnsweringDialogs : public TRecordingDialogs {
public:
    static inline bool Answer = true;
    bool Confirm(QWidget* parent, const QString& text) override
    {
        TRecordingDialogs::Confirm(parent, text);
        return Answer;
    }
};

class WizardWindowTest : public WizardMysqlTest {
protected:
    void SetUp() override
    {
        WizardMysqlTest::SetUp();
        TAnsweringDialogs::Answer = true;
        TUserDialogs::SetCurrent(std::make_unique<TAnsweringDialogs>());
    }
    // A Table To Table wizard at its Summary page for a source of count rows into a table of the folder.
    void ToSummary(int count)
    {
        Target = SourceTable("long", "id int, name varchar(20)");
        FillRows(Target, count, "concat('n', seq)");
        DestSql("create table " + Target + " (id numeric(8,0), name char(20))");
        NewWizard("TableToTable");
        Choose("cbbSourceTable", Target);
        Click("btnNext");
        Choose("cbbLoadType", "Append");
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
        Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("long.log"));
    }
    QString OnConvertPage(const char* label) const { return ControlOn<QLabel>(Wizard->ConvertPage(), label)->text(); }
    QString Target;
};

TEST_F(WizardWindowTest, SummaryListsTheTableLoadTypeFormatAndCodePage)
{
    ToSummary(3);
    const QString summary = Control<QPlainTextEdit>("memSummary")->toPlainText();
    for (const QString& line : {"Table : " + Target + " -> " + Target, QStringLiteral("Load type : Append"),
             QStringLiteral("Format : "), QStringLiteral("Code page : ")})
        EXPECT_TRUE(summary.contains(line)) << line.toStdString() << " in\n" << summary.toStdString();
    EXPECT_FALSE(summary.contains("(to be created)")) << summary.toStdString();
}

// A name typed into the Table box is a new table (made at the target page's Next), and the
// Summary says so; the source is named by its database and table.
TEST_F(WizardWindowTest, SummaryMarksANewTableAndNamesTheSourcesDatabase)
{
    Target = SourceTable("million", "id int, name varchar(20)");
    NewWizard("TableToTable");
    Choose("cbbSourceTable", Target);
    Click("btnNext");
    Control<QComboBox>("cbbDestTable")->setEditText("fresh_one");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
    const QString summary = Control<QPlainTextEdit>("memSummary")->toPlainText();
    for (const QString& line : {"From : DB: " + Schema + ", Table: " + Target, "Table : " + Target + " -> fresh_one (new: created from the source's columns)"})
        EXPECT_TRUE(summary.contains(line)) << line.toStdString() << " in\n" << summary.toStdString();
}

TEST_F(WizardWindowTest, AStoppedRunSaysStoppedWithWhatWasDoneAndTheTitleComesBack)
{
    ToSummary(100000);
    const QString title = QGuiApplication::applicationDisplayName();
    int runsEnded = 0;
    Wizard->RunEnded = [&runsEnded] { ++runsEnded; };
    DuringTheRun([&] { ControlOn<QPushButton>(Wizard->ConvertPage(), "btnStop")->click(); });
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    const int rows = DestCount(Target);
    ASSERT_LT(rows, 100000);
    EXPECT_EQ(OnConvertPage("lblPercent"), "Stopped");
    EXPECT_EQ(OnConvertPage("lblMessage"),
        QStringLiteral("Stopped: %1 records written; the rest was not converted.").arg(rows));
    auto* bar = ControlOn<QProgressBar>(Wizard->ConvertPage(), "pbConvert");
    EXPECT_LT(bar->value(), bar->maximum()) << "a stopped run's bar is never full";
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), title);
    EXPECT_EQ(Wizard->Host()->windowTitle(), Wizard->ConvertPage()->StepName());
    EXPECT_EQ(runsEnded, 1) << "the trees are refreshed after the run";
}

TEST_F(WizardWindowTest, ClosingDuringARunAsksFirst)
{
    ToSummary(100000);
    TAnsweringDialogs::Answer = false;
    bool runningAfterNo = false;
    DuringTheRun([&] {
        Wizard->Host()->close();
        runningAfterNo = Wizard->Running() && Wizard->Host()->isVisible();
        TAnsweringDialogs::Answer = true;
        Wizard->Host()->close();
    });
    Click("btnNext");
    EXPECT_TRUE(runningAfterNo) << "No keeps the run going";
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 2) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_TRUE(TRecordingDialogs::Messages[0].startsWith("A conversion is running. Stop it and close the window?"));
    EXPECT_FALSE(Wizard->Host()->isVisible());
    EXPECT_LT(DestCount(Target), 100000);
}

// The question whether to stop and close is a box that does not hold the run: rows keep coming
// while it is open; No leaves the run to finish, and the window stays.
TEST_F(WizardWindowTest, TheRunGoesOnWhileTheCloseQuestionIsOpen)
{
    ToSummary(300000);
    TUserDialogs::SetCurrent(std::make_unique<TQtUserDialogs>());
    auto* bar = ControlOn<QProgressBar>(Wizard->ConvertPage(), "pbConvert");
    int atQuestion = -1, whileOpen = -1;
    bool answered = false;
    DuringTheRun([&] {
        Wizard->Host()->close();
        atQuestion = bar->value();
        // No is clicked once the bar has moved on with the question open, or after five seconds.
        auto* poll = new QTimer(Wizard->Host());
        auto* clock = new QElapsedTimer;
        clock->start();
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [&, poll, clock] {
            auto* box = Wizard->Host()->findChild<QMessageBox*>(QStringLiteral("dlgQuestion"));
            if (!box)
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || (bar->value() <= atQuestion && clock->elapsed() < 5000))
                return;
            poll->stop();
            delete clock;
            whileOpen = bar->value();
            box->button(QMessageBox::No)->click();
            answered = true;
        });
        poll->start();
    });
    Click("btnNext");
    TRecordingDialogs::Install();
    ASSERT_TRUE(answered) << "the run ended before the question was answered";
    EXPECT_GT(whileOpen, atQuestion) << "the run paused while the question was open";
    EXPECT_TRUE(Wizard->Host()->isVisible());
    EXPECT_EQ(DestCount(Target), 300000);
}

class WizardPairingTest : public WizardMysqlTest,
                          public ::testing::WithParamInterface<const char*> {
protected:
    // The source's columns, on the target page of the parameter's wizard kind.
    void ToTarget(const QString& table, const QString& columns)
    {
        NewWizard(GetParam());
        if (QString(GetParam()) == u"QueryToTable") {
            Control<TSqlEdit>("edtSql")->setPlainText("select " + columns + " from `" + table + "`");
            Click("btnGetFields");
        } else {
            Choose("cbbSourceTable", table);
        }
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
        // A table source proposes the target of its name; the query's target is chosen.
        Choose("cbbDestTable", table);
    }
    QStringList Fields()
    {
        auto* grid = Control<TTypedGrid>("grdFields");
        QStringList fields;
        for (int row = 0; row < grid->RowCount(); ++row)
            fields << grid->Text(row, "clmFieldName");
        return fields;
    }
};

TEST_P(WizardPairingTest, ColumnsPairByTheCreatorsShortNamesAndAnUnpairedFieldStaysEmpty)
{
    const QString table = SourceTable("pair", "id int, rental_rate decimal(4,2), customer_identifier int, remark varchar(9)");
    FillRows(table, 2, "seq, seq, 'r'");
    // The short names a run's table creator gives the long columns; no field for "remark" and one
    // field more than there are columns, so nothing pairs by position.
    DestSql("create table " + table + " (id numeric(6,0), rental_rat numeric(6,2), customer_i numeric(6,0), note char(9), "
            "extra char(9))");
    ToTarget(table, "id, rental_rate, customer_identifier, remark");
    const QStringList paired = Fields();
    ASSERT_EQ(paired.size(), 4);
    EXPECT_EQ(paired.mid(0, 3).join(u' ').toLower(), "id rental_rat customer_i");
    EXPECT_EQ(paired[3], QString());

    // Next refuses the unpaired field and moves there; leaving the cell chooses nothing.
    TRecordingDialogs::Messages.clear();
    Click("btnNext");
    EXPECT_EQ(TRecordingDialogs::Messages.value(0), "please config field #4");
    auto* grid = Control<TTypedGrid>("grdFields");
    grid->SelectCell(0, "clmFileData");
    EXPECT_EQ(Fields().value(3), QString()) << "the page filled a field the user never chose";
    Click("btnNext");
    EXPECT_EQ(Page()->objectName(), "TSetTableDlg");
}

INSTANTIATE_TEST_SUITE_P(TableAndQuery, WizardPairingTest, ::testing::Values("TableToTable", "QueryToTable"));

} // namespace
