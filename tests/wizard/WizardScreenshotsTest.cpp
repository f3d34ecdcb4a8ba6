// Pictures of every page of the wizards with realistic data, for people to look at:
// written only when FQ_SCREENSHOT_DIR names a folder (scripts/screenshots sets it).
#include "WizardTestUtil.h"

#include "core/DBGlobalStore.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/MainForm.h"
#include "widgets/FileNameEdit.h"
#include "widgets/SqlEdit.h"
#include "wizard/SessionSaveDlg.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class WizardScreenshots : public WizardMysqlTest {
protected:
    // The variable is read before the base SetUp runs, so an unset FQ_SCREENSHOT_DIR skips the
    // test before any database work; mkpath then creates the folder and any missing parents.
    void SetUp() override
    {
        Folder = qEnvironmentVariable("FQ_SCREENSHOT_DIR");
        if (Folder.isEmpty())
            GTEST_SKIP() << "FQ_SCREENSHOT_DIR is not set; scripts/screenshots sets it";
        WizardMysqlTest::SetUp();
        QDir().mkpath(Folder);
    }
    // Pending events are processed first, so layout and repaint from the last resize or edit show
    // up in the grab. The picture goes to Folder/name.png; a failed save is a non-fatal
    // expectation that names the path, and each path is printed to stdout.
    void Save(QWidget& window, const QString& name)
    {
        QCoreApplication::processEvents();
        const QString file = Folder + u'/' + name + QStringLiteral(".png");
        EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
        std::printf("%s\n", qPrintable(file));
    }
    // Pictures the whole wizard window, not only the current page.
    void SaveStep(const QString& name) { Save(*Wizard->Host(), name); }
    // A customer table of a small shop and its DBF target.
    void FillShop()
    {
        // The same table name is used for the source table and the DBF table created in the
        // target, with each source column given a DBF type. The eleven source rows give the data
        // grids something to show.
        Customers = SourceTable("customers",
            "id int primary key, name varchar(40), city varchar(30), joined date, balance decimal(10,2), active tinyint(1)");
        SourceSql("insert into `" + Customers + "` values "
                  "(1, 'Ada Lovelace', 'London', '2019-03-14', 1520.50, 1),"
                  "(2, 'Grace Hopper', 'Arlington', '2020-11-02', 310.00, 1),"
                  "(3, 'Alan Turing', 'Manchester', '2018-06-23', 0.00, 0),"
                  "(4, 'Edsger Dijkstra', 'Eindhoven', '2021-01-30', 87.25, 1),"
                  "(5, 'Barbara Liskov', 'Boston', '2022-07-07', 2045.10, 1),"
                  "(6, 'Donald Knuth', 'Stanford', '2017-12-01', 999.99, 1),"
                  "(7, 'Margaret Hamilton', 'Cambridge', '2023-05-19', 450.00, 1),"
                  "(8, 'Niklaus Wirth', 'Zurich', '2016-09-09', 12.00, 0),"
                  "(9, 'Frances Allen', 'Peru NY', '2020-02-29', 765.40, 1),"
                  "(10, 'John Backus', 'Ashland', '2019-08-08', 58.60, 1),"
                  "(11, 'Radia Perlman', 'Portsmouth', '2021-04-04', 300.00, 1)");
        DestSql("create table " + Customers
            + " (id numeric(8,0), name char(40), city char(30), joined date, balance numeric(12,2), active logical)");
    }

    QString Folder;
    QString Customers;
};

// Walks each page of Table To Table, then Query To Table, over the shop table, setting controls to
// realistic values before each picture.
TEST_F(WizardScreenshots, EveryPageOfBothOneItemWizards)
{
    FillShop();
    NewWizard("TableToTable");
    // Resized before the first picture so every page is captured at the same size.
    Wizard->Host()->resize(820, 560);
    Choose("cbbSourceTable", Customers);
    SaveStep("wizard-table-1-source");
    Click("btnNext");
    Choose("cbbLoadType", "Upsert");
    // The update key is typed into the combo's edit text rather than picked from its list.
    Control<QComboBox>("cbbUpdateKey")->setEditText("id");
    SaveStep("wizard-table-2-target");
    Click("btnNext");
    Choose("cbbConvertRows", "Part");
    Control<QSpinBox>("edtConvertRows")->setValue(1000);
    // The log file is placed in the fixture's Dir.
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("20261213.log"));
    SaveStep("wizard-table-3-summary");
    Click("btnNext");
    SaveStep("wizard-table-4-convert");
    {
        TSessionSaveDlg save(Wizard->Session(), Wizard->Host());
        save.FileEdit()->SetFileName(QDir::home().filePath("Documents/Ferroquill/customers.uld"));
        save.resize(560, 120);
        save.show();
        Save(save, "wizard-save-session");
    }

    NewWizard("QueryToTable");
    Wizard->Host()->resize(820, 560);
    Control<TSqlEdit>("edtSql")->setPlainText("select id, name, city, joined, balance\nfrom `" + Customers
        + "`\nwhere active = 1\norder by balance desc");
    // The query text is set first, because this button acts on the text that is in the editor when
    // it is clicked.
    Click("btnGetFields");
    SaveStep("wizard-query-1-source");
    Click("btnNext");
    Choose("cbbDestTable", Customers);
    SaveStep("wizard-query-2-target");
    Click("btnNext");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("20261213.log"));
    SaveStep("wizard-query-3-summary");
    Click("btnNext");
    SaveStep("wizard-query-4-convert");
}

TEST_F(WizardScreenshots, EveryPageOfBothSetWizards)
{
    FillShop();
    // More tables of the shop: some already in the target, most to be created by the run.
    const QString orders = SourceTable("orders", "id int primary key, customer int, ordered datetime, total decimal(12,2)");
    SourceSql("insert into `" + orders + "` values (1, 1, '2026-11-30 10:15:00', 99.90), (2, 5, '2026-12-01 16:40:00', 245.00)");
    const QString products = SourceTable("products", "sku varchar(12), title varchar(60), price decimal(8,2), stock int");
    SourceSql("insert into `" + products + "` values ('BK-001', 'The Art of Computer Programming', 189.00, 4)");
    DestSql("create table " + products + " (sku char(12), title char(60), price numeric(10,2), stock numeric(6,0))");
    for (const char* name : {"suppliers", "invoices", "payments", "returns"})
        SourceSql("insert into `" + SourceTable(name, "id int, note varchar(40)") + "` values (1, 'first')");
    for (const QString& month : {QStringLiteral("sales_2026_10"), QStringLiteral("sales_2026_11"), QStringLiteral("sales_2026_12")}) {
        const QString table = SourceTable(month, "id int, item varchar(30), sold date, amount decimal(9,2)");
        SourceSql("insert into `" + table + "` values (1, 'gift card', '2026-12-01', 25.00), (2, 'notebook', '2026-12-02', 4.50)");
    }
    DestSql("create table " + Prefix + "sales_q4 (id numeric(8,0), item char(30), sold date, amount numeric(10,2))");

    NewWizard("TableSetToTableSet");
    Wizard->Host()->resize(820, 560);
    // Clearing the selection, filtering by Prefix and then selecting all is meant to leave only
    // this test's tables selected before the first picture.
    Click("btnSelectNone");
    Control<QLineEdit>("edtTableFilter")->setText(Prefix);
    Click("btnSelectAll");
    SaveStep("wizard-tables-1-source");
    Click("btnNext");
    SaveStep("wizard-tables-2-target");
    Click("btnNext");
    SaveStep("wizard-tables-3-map");
    auto* map = Control<TTypedGrid>("grdTables");
    // Finds the row whose source table is products. The last match wins, and row 0 is used if no
    // row matches.
    int productsRow = 0;
    for (int row = 0; row < map->RowCount(); ++row) {
        if (map->Text(row, "clmSourceTable") == products)
            productsRow = row;
    }
    // The handler must be registered before the signal is emitted, because the field-mapping
    // dialog is modal. It saves the dialog, then presses OK to close it.
    WhenModal("TMapFieldsDlg", [this](QWidget* dialog) {
        Save(*dialog, "wizard-tables-map-fields");
        dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    // Emits the grid's button signal directly, as if the Fields cell of the products row had been
    // clicked.
    Q_EMIT map->ButtonClicked(productsRow, map->ColumnIndex("clmFields"));
    Click("btnNext");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("20261213.log"));
    SaveStep("wizard-tables-4-summary");
    Click("btnNext");
    SaveStep("wizard-tables-5-convert");

    NewWizard("TableSetToTable");
    Wizard->Host()->resize(820, 560);
    Click("btnSelectNone");
    Control<QLineEdit>("edtTableFilter")->setText(Prefix + "sales_");
    Click("btnSelectAll");
    SaveStep("wizard-one-table-1-source-filtered");
    // The filter is cleared after the picture and before moving on.
    Control<QLineEdit>("edtTableFilter")->clear();
    Click("btnNext");
    Choose("cbbDestTable", Prefix + "sales_q4");
    SaveStep("wizard-one-table-2-target");
    Click("btnNext");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("20261213.log"));
    SaveStep("wizard-one-table-3-summary");
    Click("btnNext");
    SaveStep("wizard-one-table-4-convert");
    // The wizard is destroyed before the main window is built over the same Source and Dest.
    Wizard.reset();

    // The main window over the same shop: MariaDB on the left, the converted DBF folder beside it.
    TMainForm main(Source.get(), Dest.get());
    main.resize(1100, 700);
    main.show();
    main.Logon();
    main.SourceView()->FilterBox()->setText(Prefix);
    QTreeWidget* tree = main.SourceView()->Tree();
    // The search is recursive and exact, so the customers table is found at any depth of the tree.
    // The assertion ends the test if it is missing.
    const QList<QTreeWidgetItem*> found = tree->findItems(Customers, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    tree->setCurrentItem(found.first());
    main.ViewTableData(true);
    Save(main, "MainForm-mysql");
}

// The Convert page of a run stopped part way.
// Table To Table turned around: a folder's table into a new MySQL table, and "+" on its target page.
TEST_F(WizardScreenshots, TheTableWizardFromAFolderIntoMysql)
{
    DestSql("create table items (id numeric(6,0), name char(30), price numeric(8,2), added date)");
    DestSql("insert into items (id, name, price, added) values (1, 'Fountain pen', 24.5, '2026-03-01')");
    DestSql("insert into items (id, name, price, added) values (2, 'Notebook', 3.2, '2026-03-02')");
    // The two factories are swapped, so the DBF side becomes the source and MySQL becomes the
    // target.
    TDBGlobalStore::SourceDBFactory = Dest.get();
    TDBGlobalStore::DestDBFactory = Source.get();
    const QString target = Prefix + "items";
    // The MySQL table name, made from Prefix, is added to Created before the wizard runs.
    Created << target;
    NewWizard("TableToTable");
    Wizard->Host()->resize(820, 560);
    Choose("cbbSourceTable", "items");
    SaveStep("wizard-dbf-to-mysql-1-source");
    Click("btnNext");
    Control<QComboBox>("cbbDestTable")->setEditText(target);
    SaveStep("wizard-dbf-to-mysql-2-target");
    // Registered before the "+" click because the create-table dialog is modal. It is resized and
    // saved, then rejected, so no table is created from it.
    WhenModal(QStringLiteral("TCreateTableDlg"), [this](QWidget* dialog) {
        dialog->resize(760, 460);
        Save(*dialog, "wizard-dbf-to-mysql-2-create-table");
        static_cast<QDialog*>(dialog)->reject();
    });
    Control<QToolButton>("btnNewTable")->click();
    Click("btnNext");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("items.log"));
    SaveStep("wizard-dbf-to-mysql-3-summary");
    Click("btnNext");
    SaveStep("wizard-dbf-to-mysql-4-run");
}

// Copies 200000 rows, then stops the run part way through and captures the Convert page in its
// stopped state.
TEST_F(WizardScreenshots, AStoppedRun)
{
    const QString table = SourceTable("orders", "id int, customer varchar(40)");
    FillRows(table, 200000, "concat('customer ', seq)");
    DestSql("create table " + table + " (id numeric(8,0), customer char(40))");
    NewWizard("TableToTable");
    Wizard->Host()->resize(820, 560);
    Choose("cbbSourceTable", table);
    Click("btnNext");
    Choose("cbbLoadType", "Append");
    Click("btnNext");
    Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("20261213.log"));
    // Stopped at the first look past a fifth of the rows (a timer of its own came after the end).
    auto* bar = ControlOn<QProgressBar>(Wizard->ConvertPage(), "pbConvert");
    // The timer is parented to the host, so it is deleted with the wizard window. An interval of 0
    // makes it fire on every pass of the event loop while the conversion runs.
    auto* timer = new QTimer(Wizard->Host());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [this, timer, bar] {
        // The timer waits until the run is active and the bar has a maximum. For example, with a
        // maximum of 200000 it stops at the first value of 40000 or more.
        if (!Wizard->Running() || bar->maximum() <= 0 || bar->value() < bar->maximum() / 5)
            return;
        // The timer stops itself first, so Stop is clicked only once.
        timer->stop();
        ControlOn<QPushButton>(Wizard->ConvertPage(), "btnStop")->click();
    });
    timer->start();
    Click("btnNext");
    // After Next returns, the label must read "Stopped" and the bar must be short of its maximum,
    // which shows the run ended early.
    EXPECT_EQ(ControlOn<QLabel>(Wizard->ConvertPage(), "lblPercent")->text(), QStringLiteral("Stopped"));
    EXPECT_LT(bar->value(), bar->maximum());
    SaveStep("wizard-table-5-stopped");
}

} // namespace
