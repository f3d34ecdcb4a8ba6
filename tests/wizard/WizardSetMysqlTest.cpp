// The set wizards clicked through as a user does: a dozen MariaDB tables into a DBF folder by
// Tables To Tables and by Tables To One Table, the rows read back through the DBF provider, the
// session saved and reloaded at its Summary page; the table map's checks and its Map Fields dialog.
#include "WizardTestUtil.h"

#include "core/ConvertGlobalStore.h"
#include "db/DBDictionary.h"
#include "mainwindow/ViewDataForm.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "widgets/FileNameEdit.h"
#include "widgets/PanDBGrid.h"
#include "wizard/ConvertSessionViewConfiguration.h"
#include "wizard/DataConvertController.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// A source table of the test: its columns, its rows, and what the target gives back for
// "select <Check> from <table> order by 1".
struct TSetTable {
    const char* Name;
    const char* Columns;
    const char* Rows; // the values of an insert, empty for none
    int Count;
    const char* Check; // target columns read back
    const char* Expected; // rows joined by "|", values by " "
};

// Twelve tables of a small shop, of every kind a user meets: keys, texts in several scripts,
// decimals, dates and times, memo text, flags, big numbers, nulls, an empty table. The provider
// reads numbers back without their trailing zeros; Greek has no place in the new tables' code page,
// which the run reports.
const TSetTable kShop[] = {
    {"customers", "id int primary key, name varchar(40), city varchar(30), joined date, balance decimal(10,2)",
        "(1,'Ada Lovelace','London','2019-03-14',1520.50),(2,'Grace Hopper','Arlington','2020-11-02',310.00),"
        "(3,'Alan Turing','Manchester','2018-06-23',0.00)",
        3, "id, name, balance", "1 Ada Lovelace 1520.5|2 Grace Hopper 310|3 Alan Turing 0"},
    {"orders", "id int primary key, customer int, total decimal(12,2)", "(10,1,99.90),(11,2,5.00)", 2, "id, total",
        "10 99.9|11 5"},
    {"notes", "id int, body text", "(1,'first line\\nsecond line'),(2,'')", 2, "id", "1|2"},
    {"measures", "id int, reading double", "(1,3.25),(2,-0.5)", 2, "id, reading", "1 3.25|2 -0.5"},
    {"cities", "code char(3), label varchar(30)", "('ZRH','Zürich'),('WAW','Warszawa'),('ATH','Αθήνα')", 3,
        "code, label", "ATH ?????|WAW Warszawa|ZRH Zürich"},
    {"empty", "id int, name varchar(10)", "", 0, "id", ""},
    {"bigs", "id int, n bigint", "(1,9007199254740993),(2,-42)", 2, "id, n", "1 9007199254740993|2 -42"},
    {"gaps", "id int, maybe varchar(10)", "(1,NULL),(2,'set')", 2, "id, maybe", "1 <null>|2 set"},
    {"events", "id int, at datetime, note varchar(60)", "(1,'2026-12-13 08:15:00','opened')", 1, "id, note",
        "1 opened"},
    {"flags", "id int, ok tinyint(1)", "(1,1),(2,0)", 2, "id", "1|2"},
    {"prices", "sku varchar(12), price decimal(8,3)", "('A-1',1.125),('B-2',20.000)", 2, "sku, price",
        "A-1 1.125|B-2 20"},
    {"stock", "sku varchar(12), qty int, place varchar(20)", "('A-1',7,'shelf 3')", 1, "sku, qty, place",
        "A-1 7 shelf 3"},
};

class WizardSetTest : public WizardMysqlTest {
protected:
    void CreateShop()
    {
        for (const TSetTable& table : kShop) {
            const QString name = SourceTable(table.Name, table.Columns);
            if (QString(table.Rows) != "")
                SourceSql("insert into `" + name + "` values " + table.Rows);
        }
    }
    QString Name(const char* table) const { return Prefix + table; }
    QString Rows(const QString& table, const QString& columns)
    {
        QStringList rows;
        for (const QStringList& row : DestRows("select " + columns + " from " + table + " order by 1"))
            rows << row.join(u' ');
        return rows.join(u'|');
    }
    // On the source set page: exactly the tables of this test ticked, through the filter box.
    void TickThisTestsTables(const QString& startingWith)
    {
        ASSERT_EQ(Page()->objectName(), "TSelectSourceDBSchemaDlg");
        Click("btnSelectNone");
        Control<QLineEdit>("edtTableFilter")->setText(startingWith);
        Click("btnSelectAll");
        Control<QLineEdit>("edtTableFilter")->clear();
    }
    QStringList Ticked(TTypedGrid* grid, const QString& include, const QString& name) const
    {
        QStringList ticked;
        for (int row = 0; row < grid->RowCount(); ++row) {
            if (grid->Checked(row, include))
                ticked << grid->Text(row, name);
        }
        return ticked;
    }
    int RowOf(TTypedGrid* grid, const QString& column, const QString& text) const
    {
        for (int row = 0; row < grid->RowCount(); ++row) {
            if (grid->Text(row, column) == text)
                return row;
        }
        return -1;
    }
    TNToNItemMapOptions& MapModel() const { return dynamic_cast<TNToNItemMapOptions&>(*Wizard->Session().ItemMapOptions); }
    QString LastMessage() const { return TRecordingDialogs::Messages.value(TRecordingDialogs::Messages.size() - 1); }
    // Clicks a row's cell the way the mouse does (the "..." of a button cell is at its right end).
    void ClickCell(TTypedGrid* grid, int row, const QString& column)
    {
        const QRect cell = grid->visualRect(grid->GridModel()->index(row, grid->ColumnIndex(column)));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
    }
};

TEST_F(WizardSetTest, TablesToTablesConvertsADozenTablesSavesAndReloads)
{
    // The Greek city is stored with "?" for the letters cp1252 lacks, counted in the summary.
    TConvertGlobalStore::ReplaceUnmappable = true;
    const auto restore = qScopeGuard([] { TConvertGlobalStore::ReplaceUnmappable = false; });
    CreateShop();
    // The customers table exists in the target with one row; the other eleven are made by the run.
    DestSql("create table " + Name("customers") + " (id numeric(8,0), name char(40), city char(30), joined date, "
                                                  "balance numeric(12,2))");
    DestSql("insert into " + Name("customers") + " (id, name) values (99, 'old')");

    NewWizard("TableSetToTableSet");
    EXPECT_EQ(Wizard->Host()->windowTitle(), "Open Source");
    EXPECT_EQ(Page()->findChild<QPushButton*>("btnBack"), nullptr);
    EXPECT_EQ(Control<QComboBox>("cbbSourceSchema")->currentText(), Schema);
    TickThisTestsTables(Prefix);
    auto* tables = Control<TTypedGrid>("grdTableList");
    QStringList expected;
    for (const TSetTable& table : kShop)
        expected << Name(table.Name);
    QStringList ticked = Ticked(tables, "clmSourceInclude", "clmSourceTable");
    ticked.sort();
    expected.sort();
    EXPECT_EQ(ticked, expected);
    EXPECT_TRUE(Control<QLabel>("lblTickedCount")->text().startsWith("12 of ")) << Control<QLabel>("lblTickedCount")->text().toStdString();
    Click("btnNext");

    ASSERT_EQ(Page()->objectName(), "TSelectDestDBSchemaDlg");
    EXPECT_EQ(Wizard->Host()->windowTitle(), "Target");
    // A DBF folder has no schemas.
    EXPECT_FALSE(Control<QComboBox>("cbbDestSchema")->isVisibleTo(Page()));
    auto* targets = Control<TTypedGrid>("grdTableList");
    const int customersRow = RowOf(targets, "clmDestTable", Name("customers"));
    ASSERT_GE(customersRow, 0);
    Control<QLineEdit>("edtTableFilter")->setText("CUSTOMERS");
    EXPECT_TRUE(targets->RowShown(customersRow));
    Control<QLineEdit>("edtTableFilter")->setText("no such table");
    EXPECT_FALSE(targets->RowShown(customersRow));
    Control<QLineEdit>("edtTableFilter")->clear();
    EXPECT_TRUE(targets->RowShown(customersRow));
    const auto radios = Control<QGroupBox>("rgConvertType")->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 3);
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_EQ(radios[0]->text(), "Replace");
    Click("btnNext");

    ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
    EXPECT_EQ(Wizard->Host()->windowTitle(), "Map");
    auto* map = Control<TTypedGrid>("grdTables");
    ASSERT_EQ(map->RowCount(), int(std::size(kShop)));
    for (int row = 0; row < map->RowCount(); ++row) {
        EXPECT_TRUE(map->Checked(row, "clmInclude"));
        const bool existing = map->Text(row, "clmSourceTable") == Name("customers");
        EXPECT_EQ(map->Text(row, "clmDestTable"), existing ? Name("customers") : "To Be Created") << row;
    }
    EXPECT_FALSE(map->IsColumnVisible("clmResult"));
    EXPECT_FALSE(map->IsColumnVisible("clmRows"));
    // The existing table has its automatic column map; the others get theirs from the run.
    EXPECT_TRUE(MapModel().DestColumns().FieldsMaps.Contains(Name("customers")));
    EXPECT_FALSE(MapModel().DestColumns().FieldsMaps.Contains(Name("orders")));

    // Fields of a row without a destination: a message, no dialog.
    TRecordingDialogs::Messages.clear();
    ClickCell(map, RowOf(map, "clmSourceTable", Name("orders")), "clmFields");
    EXPECT_EQ(LastMessage(), "You need choice a destination item before config fields.");
    // Fields of the customers row: the dialog shows the stored pairing; joined is left out.
    QStringList shown;
    WhenModal("TMapFieldsDlg", [&shown](QWidget* dialog) {
        auto* fields = dialog->findChild<TTypedGrid*>("grdFields");
        for (int row = 0; row < fields->RowCount(); ++row)
            shown << fields->Text(row, "clmSourceField") + "=" + fields->Text(row, "clmDestField");
        fields->SetChecked(3, "clmInclude", false);
        dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    ClickCell(map, RowOf(map, "clmSourceTable", Name("customers")), "clmFields");
    EXPECT_EQ(shown, QStringList({"id=id", "name=name", "city=city", "joined=joined", "balance=balance"}));
    EXPECT_TRUE(MapModel().DestColumns().FieldsMaps.Values(Name("customers")).contains("0;joined;;"))
        << MapModel().DestColumns().FieldsMaps.Values(Name("customers")).toStdString();
    Click("btnNext");

    ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
    EXPECT_TRUE(Control<QPlainTextEdit>("memSummary")->toPlainText().startsWith("From : " + Schema))
        << Control<QPlainTextEdit>("memSummary")->toPlainText().toStdString();
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("set.log"));
    TRecordingDialogs::Messages.clear();
    Click("btnNext");

    ASSERT_EQ(Page()->objectName(), "TOutputAllDlg");
    // Replace empties the one existing table that holds rows: the user was asked first.
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 1) << TRecordingDialogs::Messages.join("; ").toStdString();
    EXPECT_EQ(TRecordingDialogs::Messages[0], "Import type Replace deletes all rows of the target tables " + Name("customers")
            + " (1 rows) before converting. Continue?");
    int total = 0;
    for (const TSetTable& table : kShop)
        total += table.Count;
    EXPECT_TRUE(Output().contains(QString("Total Convert Records: %1").arg(total))) << Output().toStdString();
    EXPECT_TRUE(Output().contains("1 value holds \"?\" for characters the code page of the target cannot hold"))
        << Output().toStdString();
    EXPECT_EQ(Control<QPushButton>("btnView")->text(), "View Last");
    EXPECT_TRUE(Control<QPushButton>("btnView")->isEnabled());
    EXPECT_EQ(Control<QProgressBar>("pbBatch")->value(), Control<QProgressBar>("pbBatch")->maximum());
    EXPECT_TRUE(Control<QLabel>("lblBatchNotify")->text().contains("tables")) << Control<QLabel>("lblBatchNotify")->text().toStdString();

    // Every table arrived: read back through the DBF provider.
    for (const TSetTable& table : kShop) {
        EXPECT_EQ(DestCount(Name(table.Name)), table.Count) << table.Name;
        if (table.Count > 0) {
            EXPECT_EQ(Rows(Name(table.Name), table.Check), QString::fromUtf8(table.Expected)) << table.Name;
        }
    }
    EXPECT_EQ(DestRows("select joined from " + Name("customers") + " where id = 1").value(0).value(0), "<null>");
    EXPECT_EQ(DestRows("select body from " + Name("notes") + " where id = 1").value(0).value(0), "first line\nsecond line");

    // The map now names the tables the run created.
    EXPECT_EQ(map->Text(RowOf(map, "clmSourceTable", Name("orders")), "clmDestTable"), Name("orders"));
    // View Last shows the rows of the table converted last.
    Click("btnView");
    auto* viewer = Wizard->Host()->findChild<TViewDataForm*>();
    ASSERT_NE(viewer, nullptr);
    const QString last = map->Text(map->RowCount() - 1, "clmDestTable");
    EXPECT_EQ(viewer->Grid()->model()->rowCount(), DestCount(last)) << last.toStdString();
    viewer->close();

    // Saved, then reloaded into a new wizard: Summary first, every earlier page as it was.
    const QString file = Dir.filePath("shop.ula");
    SaveSessionAs(file);
    ASSERT_TRUE(QFile::exists(file)) << TRecordingDialogs::Messages.join("; ").toStdString();
    Wizard.reset();
    TRecordingDialogs::Messages.clear();
    Wizard = TConvertWizard::Create("TableSetToTableSet");
    Wizard->OpenSession(file);
    ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
    EXPECT_EQ(Control<TFileNameEdit>("edtLogFile")->FileName(), Dir.filePath("set.log"));
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
    map = Control<TTypedGrid>("grdTables");
    ASSERT_EQ(map->RowCount(), int(std::size(kShop)));
    for (int row = 0; row < map->RowCount(); ++row) {
        EXPECT_TRUE(map->Checked(row, "clmInclude"));
        EXPECT_EQ(map->Text(row, "clmDestTable"), map->Text(row, "clmSourceTable"));
    }
    EXPECT_TRUE(MapModel().DestColumns().FieldsMaps.Values(Name("customers")).contains("0;joined;;"));
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TSelectDestDBSchemaDlg");
    EXPECT_TRUE(Control<QGroupBox>("rgConvertType")->findChildren<QRadioButton*>()[0]->isChecked());
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TSelectSourceDBSchemaDlg");
    ticked = Ticked(Control<TTypedGrid>("grdTableList"), "clmSourceInclude", "clmSourceTable");
    ticked.sort();
    EXPECT_EQ(ticked, expected);
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join("; ").toStdString();

    // The reloaded session runs again: Append this time. The tables were created with the
    // sources' primary keys, so the rows they already hold are refused, not doubled.
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSelectDestDBSchemaDlg");
    Control<QGroupBox>("rgConvertType")->findChildren<QRadioButton*>()[1]->click();
    Click("btnNext");
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputAllDlg");
    EXPECT_EQ(DestCount(Name("orders")), 2);
    EXPECT_EQ(DestCount(Name("empty")), 0);
}

TEST_F(WizardSetTest, TablesToOneTableGathersADozenSimilarTables)
{
    // A dozen monthly tables of one layout; two months hold no sales.
    QStringList months;
    int total = 0;
    for (int month = 1; month <= 12; ++month) {
        const QString table = SourceTable(QStringLiteral("sales_%1").arg(month, 2, 10, QChar(u'0')),
            "id int, item varchar(30), sold date, amount decimal(9,2)");
        months << table;
        const int rows = month % 6 == 0 ? 0 : month;
        if (rows > 0)
            SourceSql(QStringLiteral("insert into `%1` select %2 * 100 + seq, concat('item ', seq), "
                                     "date_add('2026-01-01', interval %2 - 1 month), seq * 1.25 from seq_1_to_%3")
                    .arg(table)
                    .arg(month)
                    .arg(rows));
        total += rows;
    }
    // A table of another layout that the filter leaves out.
    SourceTable("returns", "id int, reason varchar(40)");
    const QString target = Prefix + "sales_year";
    DestSql("create table " + target + " (id numeric(8,0), item char(30), sold date, amount numeric(10,2))");

    NewWizard("TableSetToTable");
    ASSERT_EQ(Page()->objectName(), "TSelectSourceDBSchemaDlg");
    TickThisTestsTables(Prefix + "sales_");
    EXPECT_FALSE(Ticked(Control<TTypedGrid>("grdTableList"), "clmSourceInclude", "clmSourceTable").contains(Prefix + "returns"));
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    EXPECT_EQ(Wizard->Host()->windowTitle(), "Target");
    Choose("cbbDestTable", target);
    auto* fields = Control<TTypedGrid>("grdFields");
    ASSERT_EQ(fields->RowCount(), 4);
    EXPECT_EQ(fields->Text(2, "clmFieldName"), "sold");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    // The preview shows the first table's rows under the target's fields.
    EXPECT_EQ(Control<QTableWidget>("grdPreview")->item(0, 2)->text(), "item");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("year.log"));
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputAllDlg");
    EXPECT_TRUE(Output().contains(QString("Total Convert Records: %1").arg(total))) << Output().toStdString();
    EXPECT_EQ(Control<QPushButton>("btnView")->text(), "View");
    EXPECT_EQ(DestCount(target), total);
    EXPECT_EQ(DestRows("select item, sold, amount from " + target + " where id = 302").value(0),
        QStringList({"item 2", "2026-03-01", "2.5"}));

    const QString file = Dir.filePath("year.uls");
    SaveSessionAs(file);
    ASSERT_TRUE(QFile::exists(file));
    Wizard.reset();
    Wizard = TConvertWizard::Create("TableSetToTable");
    Wizard->OpenSession(file);
    ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg");
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
    EXPECT_EQ(Control<QComboBox>("cbbDestTable")->currentText(), target);
    Click("btnBack");
    QStringList ticked = Ticked(Control<TTypedGrid>("grdTableList"), "clmSourceInclude", "clmSourceTable");
    ticked.sort();
    EXPECT_EQ(ticked, months);
}

TEST_F(WizardSetTest, StopDuringATablesToTablesRunEndsTheRunAndLeavesCloseUsable)
{
    for (const char* name : {"big_a", "big_b", "big_c"})
        FillRows(SourceTable(name, "id int, name varchar(20)"), 50000, "concat('n', seq)");
    NewWizard("TableSetToTableSet");
    TickThisTestsTables(Prefix + "big_");
    Click("btnNext");
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
    auto* timer = new QTimer(Wizard->Host());
    timer->setInterval(0);
    bool stopped = false;
    QObject::connect(timer, &QTimer::timeout, [this, timer, &stopped] {
        if (!Wizard->Running())
            return;
        timer->stop();
        ControlOn<QPushButton>(Wizard->ConvertPage(), "btnStop")->click();
        stopped = true;
    });
    timer->start();
    Click("btnNext");
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(Output().contains("Stopped")) << Output().toStdString();
    int rows = 0;
    for (const char* name : {"big_a", "big_b", "big_c"}) {
        if (Dest->GetDictionary()->GetTableNames(QString()).contains(Name(name), Qt::CaseInsensitive))
            rows += DestCount(Name(name));
    }
    EXPECT_LT(rows, 150000);
    EXPECT_TRUE(ControlOn<QPushButton>(Wizard->ConvertPage(), "btnClose")->isEnabled());
    EXPECT_FALSE(ControlOn<QPushButton>(Wizard->ConvertPage(), "btnStop")->isEnabled());
}

class WizardMapTest : public WizardSetTest {
protected:
    // The map page of three source tables; the target holds "wide" (a, b, c) and "narrow" (x).
    void ToMap()
    {
        for (const char* name : {"alpha", "beta", "gamma"}) {
            const QString table = SourceTable(name, "a int, b varchar(10)");
            SourceSql("insert into `" + table + "` values (1, 'one')");
        }
        DestSql("create table " + Name("wide") + " (a numeric(4,0), b char(10), c char(10))");
        DestSql("create table " + Name("narrow") + " (x numeric(4,0))");
        NewWizard("TableSetToTableSet");
        TickThisTestsTables(Prefix);
        Click("btnNext");
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
        Grid = Control<TTypedGrid>("grdTables");
        ASSERT_EQ(Grid->RowCount(), 3);
    }
    QString StoredMap(const char* table) const { return MapModel().DestColumns().FieldsMaps.Values(Name(table)); }
    TTypedGrid* Grid = nullptr;
};

// A session just saved after its run, or just reloaded, is unchanged, though the run left the
// source on its last table and the map holds a row the user unticked.
TEST_F(WizardSetTest, ASessionReloadedWithAnUntickedTableCountsAsUnchanged)
{
    for (const char* table : {"keep_a", "skip_b", "keep_c"})
        SourceTable(table, "id int, name varchar(20)");
    NewWizard("TableSetToTableSet");
    TickThisTestsTables(Prefix);
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
    auto* map = Control<TTypedGrid>("grdTables");
    map->SetChecked(RowOf(map, "clmSourceTable", Name("skip_b")), "clmInclude", false);
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputAllDlg");
    const QString file = Dir.filePath("partial.ula");
    SaveSessionAs(file);
    ASSERT_TRUE(QFile::exists(file)) << TRecordingDialogs::Messages.join("; ").toStdString();
    EXPECT_FALSE(Wizard->Session().IsChanged());

    Wizard.reset();
    Wizard = TConvertWizard::Create("TableSetToTableSet");
    Wizard->OpenSession(file);
    ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
    EXPECT_FALSE(Wizard->Session().IsChanged());

    // Unticking one more table is a change.
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
    map = Control<TTypedGrid>("grdTables");
    map->SetChecked(RowOf(map, "clmSourceTable", Name("keep_c")), "clmInclude", false);
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
    EXPECT_TRUE(Wizard->Session().IsChanged());
}

TEST_F(WizardMapTest, ChangingADestinationMakesThatRowsMapForTheNewTable)
{
    ToMap();
    const int alpha = RowOf(Grid, "clmSourceTable", Name("alpha"));
    Grid->SetText(alpha, "clmDestTable", Name("wide"));
    EXPECT_EQ(StoredMap("alpha"), "-1;a;a;;0|-1;b;b;;0");
    // The map of the wide table would feed fields narrow does not have: the row gets narrow's own
    // map, which pairs nothing by name and, with two columns for one field, nothing by position.
    Grid->SetText(alpha, "clmDestTable", Name("narrow"));
    EXPECT_EQ(StoredMap("alpha"), "-1;a;;;0|-1;b;;;0");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please config table #" + QString::number(alpha + 1) + " " + Name("alpha") + " field #1 a");
    EXPECT_EQ(Grid->CurrentRow(), alpha);
    // Back to "To Be Created": no map until the run makes one.
    Grid->SetText(alpha, "clmDestTable", "To Be Created");
    EXPECT_FALSE(MapModel().DestColumns().FieldsMaps.Contains(Name("alpha")));
    Click("btnNext");
    EXPECT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
}

TEST_F(WizardMapTest, BackAndNextKeepTheMapAndAChangedChoiceRebuildsIt)
{
    ToMap();
    const int alpha = RowOf(Grid, "clmSourceTable", Name("alpha"));
    Grid->SetText(alpha, "clmDestTable", Name("wide"));
    Grid->SetChecked(RowOf(Grid, "clmSourceTable", Name("gamma")), "clmInclude", false);
    Click("btnBack");
    Click("btnBack");
    ASSERT_EQ(Page()->objectName(), "TSelectSourceDBSchemaDlg");
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
    EXPECT_EQ(Grid->Text(alpha, "clmDestTable"), Name("wide"));
    EXPECT_FALSE(Grid->Checked(RowOf(Grid, "clmSourceTable", Name("gamma")), "clmInclude"));
    // One table fewer on the source page: the rows start again from the new choice.
    Click("btnBack");
    Click("btnBack");
    auto* tables = Control<TTypedGrid>("grdTableList");
    tables->SetChecked(RowOf(tables, "clmSourceTable", Name("beta")), "clmSourceInclude", false);
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Grid->RowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(Grid->Checked(row, "clmInclude"));
        EXPECT_EQ(Grid->Text(row, "clmDestTable"), "To Be Created");
    }
}

TEST_F(WizardMapTest, NextRefusesMapsThatCannotRun)
{
    ToMap();
    Click("btnSelectNone");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please select items");
    Click("btnSelectAll");
    const int beta = RowOf(Grid, "clmSourceTable", Name("beta"));
    Grid->SetText(beta, "clmDestTable", "");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please config dest table #" + QString::number(beta + 1));
    Grid->SetText(beta, "clmDestTable", Name("wide"));
    // A stored map (as a session file may hold) that names a field the table does not have.
    MapModel().DestColumns().FieldsMaps.SetValue(Name("beta"), "-1;a;a;;0|-1;b;zz;;0");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please config table #" + QString::number(beta + 1) + " " + Name("beta") + " field #2 b: "
            + Name("wide") + " has no field zz");
    MapModel().DestColumns().FieldsMaps.SetValue(Name("beta"), "-1;a;a;;0|-1;b;a;;0");
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please config table #" + QString::number(beta + 1) + " " + Name("beta")
            + " field #2 b: the field a is fed by another column");
    MapModel().DestColumns().FieldsMaps.Remove(Name("beta"));
    Click("btnNext");
    EXPECT_EQ(LastMessage(), "please config table #" + QString::number(beta + 1) + " " + Name("beta") + " fields");
    EXPECT_EQ(Page()->objectName(), "TItemMapDlg");
    // Cancel in the dialog keeps what was stored.
    MapModel().DestColumns().FieldsMaps.SetValue(Name("beta"), "-1;a;c;;0|-1;b;b;;0");
    WhenModal("TMapFieldsDlg", [](QWidget* dialog) {
        auto* fields = dialog->findChild<TTypedGrid*>("grdFields");
        EXPECT_EQ(fields->Text(0, "clmDestField"), "c");
        fields->SetText(0, "clmDestField", "a");
        dialog->findChild<QPushButton*>("CancelBtn")->click();
    });
    ClickCell(Grid, beta, "clmFields");
    EXPECT_EQ(StoredMap("beta"), "-1;a;c;;0|-1;b;b;;0") << TRecordingDialogs::Messages.join("; ").toStdString();
    Click("btnNext");
    EXPECT_EQ(Page()->objectName(), "TSimpleSummaryDlg");
}

// A new wizard starts at the schema the last one used, not at the logon's database.
TEST_F(WizardMapTest, ANewWizardStartsAtTheSchemaTheLastOneUsed)
{
    const QString other = Schema + QStringLiteral("_last%1").arg(getpid());
    SourceSql("create database if not exists `" + other + "`");
    SourceSql("create table `" + other + "`.`million` (id int)");
    NewWizard("TableSetToTableSet");
    Choose("cbbSourceSchema", other);
    NewWizard("TableToTable");
    EXPECT_EQ(Control<QComboBox>("cbbSourceSchema")->currentText(), other);
    auto* tables = Control<QComboBox>("cbbSourceTable");
    EXPECT_GE(tables->findText("million"), 0);
    Choose("cbbSourceTable", "million");
    Click("btnNext");
    EXPECT_EQ(Page()->objectName(), "TSetTableDlg") << TRecordingDialogs::Messages.join("; ").toStdString();
    SourceSql("drop database `" + other + "`");
}

TEST_F(WizardMapTest, TheSourceViewerReadsTheChosenSchemaNotTheLogonsDatabase)
{
    const QString other = Schema + QStringLiteral("_other%1").arg(getpid());
    SourceSql("create database if not exists `" + other + "`");
    SourceSql("create table `" + other + "`.`elsewhere` (id int)");
    SourceSql("insert into `" + other + "`.`elsewhere` values (1), (2), (3)");
    NewWizard("TableSetToTableSet");
    Choose("cbbSourceSchema", other);
    ASSERT_EQ(Control<TTypedGrid>("grdTableList")->RowCount(), 1);
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TItemMapDlg");
    ClickCell(Control<TTypedGrid>("grdTables"), 0, "clmSourceTable");
    auto* viewer = Wizard->Host()->findChild<TViewDataForm*>();
    ASSERT_NE(viewer, nullptr) << TRecordingDialogs::Messages.join("; ").toStdString();
    EXPECT_EQ(viewer->Grid()->model()->rowCount(), 3);
    viewer->close();
    SourceSql("drop database `" + other + "`");
}

} // namespace
