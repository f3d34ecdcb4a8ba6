// Renders every window of the SQL window family and the Create Table dialog with realistic
// content into a folder (offscreen, QWidget::grab), for people to look at.
#include "common/SaveWindowPicture.h"
#include "db/DBTestUtil.h"

#include "app/DBToDBSessionObjectFactory.h"
#include "core/ConvertGlobalStore.h"
#include "core/DBGlobalStore.h"
#include "core/TableInfo.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "mainwindow/BlobViewerForm.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/DBInfoDlg.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/DBToDBLogonForm.h"
#include "mainwindow/LogViewerForm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MysqlLogonForm.h"
#include "mainwindow/SqlForm.h"
#include "mainwindow/SqlMessageForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "mainwindow/TextViewerForm.h"
#include "mainwindow/ViewDataForm.h"
#include "platform/MruList.h"
#include "tables/TableCreator.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GridFilterBar.h"
#include "widgets/PanDBGrid.h"
#include "widgets/TypedGrid.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>

namespace {
// Output folder for every picture, set once in main from the first argument before any Save or
// SaveGrab call.
QString Folder;

// Used for top-level forms and dialogs; menus are captured through SaveGrab instead.
void Save(QWidget& window, const QString& name)
{
    SaveWindowPicture(window, Folder, name);
}

// A popup window as it shows (menus are windows of their own).
void SaveGrab(QWidget& window, const QString& name)
{
    // The path is the folder, a slash, the name and ".png": with Folder "screenshots" and name
    // "MainForm-menu-file" it is "screenshots/MainForm-menu-file.png".
    const QString file = Folder + u'/' + name + QStringLiteral(".png");
    // grab() renders the widget into a pixmap. A failed write is reported on stderr and the run
    // goes on; each written path is printed on stdout, so the output lists every picture made.
    if (!window.grab().save(file))
        std::fprintf(stderr, "Can not write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

// A menu of a window, opened over it.
void SaveMenu(QWidget& window, QMenu& menu, const QString& name)
{
    // Emitting aboutToShow by hand first runs any slot connected to it, so entries filled on
    // demand are present before the popup is laid out.
    Q_EMIT menu.aboutToShow();
    // The popup is placed 40 by 30 pixels in from the window's top-left corner, mapped to screen
    // coordinates.
    menu.popup(window.mapToGlobal(QPoint(40, 30)));
    // Processing events lets the popup show and paint before it is grabbed.
    QCoreApplication::processEvents();
    SaveGrab(menu, name);
    // Hiding the menu keeps it out of the next capture of the same window.
    menu.hide();
}

// A DBF connection to a folder of Visual FoxPro tables.
void ConnectFolder(TDBConnection& db, const QString& folder)
{
    // The folder itself is the database. Both provider options are set before Connect, so the
    // connection opens with them.
    db.SetDatabase(folder);
    db.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
    db.SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
    db.Connect();
}

// Creates customers and inserts 240 rows. Names repeat every 12 rows and cities every 6. The
// date's year digits run 10 to 24, its month 01 to 09 and its day 10 to 19, so every value is a
// valid date. Each note is two lines joined by char(13) and char(10); odd rows say "north" and
// even rows "south".
void FillShop(TDBConnection& db)
{
    db.ExecSQL(QStringLiteral("create table customers (id numeric(6,0), name char(30), city char(20), since date, notes memo)"));
    const char* const names[] = {"Ada Lovelace", "Brendan Eich", "Claude Shannon", "Dorothy Vaughan", "Edsger Dijkstra",
        "Frances Allen", "Grace Hopper", "Hedy Lamarr", "Ivan Sutherland", "Joan Clarke", "Ken Thompson", "Lynn Conway"};
    const char* const cities[] = {"London", "Pittsburgh", "Petoskey", "Kansas City", "Rotterdam", "Peru NY"};
    for (int i = 0; i < 240; ++i)
        db.ExecSQL(QStringLiteral("insert into customers values (%1, '%2', '%3', '20%4-0%5-1%6', 'Account opened by the %7 desk' || char(13) || char(10) || 'Prefers e-mail')")
                       .arg(i + 1)
                       .arg(QString::fromLatin1(names[i % 12]))
                       .arg(QString::fromLatin1(cities[i % 6]))
                       .arg(10 + i % 15)
                       .arg(1 + i % 9)
                       .arg(i % 10)
                       .arg(i % 2 ? QStringLiteral("north") : QStringLiteral("south")));
}
} // namespace

// Each window is built inside its own block, so it is destroyed before the next one is made. The
// shared DBF folder and connection live for the whole run.
int main(int argc, char** argv)
{
    // This must be set before QApplication is constructed, because the platform plugin is chosen
    // then; it lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The recent lists and logons the pictures fill go to a settings folder of their own.
    QTemporaryDir settings;
    // Set before QApplication as well. The temporary directory is declared first, so it outlives
    // the application and every form and is removed when main returns.
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    // These two names decide where QSettings keeps its values, so they are set before any form is
    // created.
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell"));
    QCoreApplication::setApplicationName(QStringLiteral("Ferroquill"));
    // The first command-line argument names the folder; without one, "screenshots" under the
    // working directory is used. mkpath also creates missing parent folders and succeeds if the
    // folder already exists.
    Folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(Folder);
    RegisterKinds();
    // The DBF tables live in this folder until main returns. Its path is shown again later in the
    // DBF logon form.
    QTemporaryDir data;
    TDBObjectFactory factory(QStringLiteral("DBF"));
    // Used directly by ViewDataForm and the table-creating code below, while SqlForm reaches the
    // data through the factory.
    TDBConnection& db = *factory.GetConnection();
    ConnectFolder(db, data.path());
    FillShop(db);

    {
        // One form gives four pictures. The script run third changes the table: it deletes the ten
        // rows with id 231 to 240, so every later view of customers starts from at most 230 rows.
        TSqlForm form;
        form.resize(1000, 640);
        form.SetDatabase(&factory);
        form.SetStatement(QStringLiteral("-- customers who joined after 2015\nselect id, name, city, since, notes\n"
                                         "  from customers\n where since > '2015-01-01' /* by join date */\n order by since desc, id"));
        form.Run();
        Save(form, QStringLiteral("SqlForm-result"));
        // Sorted by a column title click (twice: descending) and filtered.
        form.Grid()->SortBy(1);
        form.Grid()->SortBy(1);
        // The filter text takes effect only when Apply is called.
        form.FilterBar()->Edit()->setText(QStringLiteral("city <> 'London'"));
        form.FilterBar()->Apply();
        Save(form, QStringLiteral("SqlForm-result-sorted-filtered"));
        // DEFINE and the && references go into the text unchanged. The two statements are
        // separated by semicolons and run as one script.
        form.SetStatement(QStringLiteral("DEFINE town=London\nupdate customers set city = 'Greater &&town' where city = '&&town';\n"
                                         "delete from customers where id > 230;"));
        form.Run();
        Save(form, QStringLiteral("SqlForm-script"));
        // customers has no column named sales, so this run fails and the form shows its error
        // state.
        form.SetStatement(QStringLiteral("select name, sales from customers"));
        form.Run();
        Save(form, QStringLiteral("SqlForm-error"));
    }
    {
        TViewDataForm view;
        // Opened on the connection itself, not through the factory.
        view.Open(db, QStringLiteral("select * from customers"));
        Save(view, QStringLiteral("ViewDataForm"));
        view.Grid()->SortBy(3);
        // Moving to the last row after sorting shows the grid scrolled to its end.
        view.Grid()->GoLast();
        Save(view, QStringLiteral("ViewDataForm-sorted-last"));
    }
    {
        // A picture cell and a cell of other bytes, as the grid's double-click opens them.
        QImage image(240, 120, QImage::Format_RGB32);
        // Red runs from 40 to 239 across the width (x=239 gives 40+199). Green runs from 90 to 209
        // down the height, and blue falls from 200 to 81. Every channel stays within 0 to 255.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(40 + x * 200 / 240, 90 + y, 200 - x / 2));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Sans"), 18, QFont::Bold));
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Ferroquill"));
        // Painting must be ended before the image is encoded.
        painter.end();
        QByteArray png;
        // The buffer writes the encoded PNG straight into png, so the viewer is given real PNG
        // bytes rather than a file.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        TBlobViewerForm blob;
        blob.SetBytes(png);
        Save(blob, QStringLiteral("BlobViewerForm-png"));
        // The explicit length is needed because the literal holds zero bytes; without it the array
        // would stop at the first \x00.
        QByteArray bytes("FQ\x01\x00record 17\x00\xff\xfe customer=Ada Lovelace; city=London\r\n", 52);
        // Appends 64 bytes of i*7, keeping the low eight bits: i=40 gives 280, stored as 24.
        for (int i = 0; i < 64; ++i)
            bytes += char(i * 7);
        blob.SetBytes(bytes);
        Save(blob, QStringLiteral("BlobViewerForm-bytes"));
    }
    {
        TTextViewerForm text;
        text.SetText(QStringLiteral("Account opened by the north desk.\nCredit limit raised in 2019 after review;\n"
                                    "contact prefers e-mail, never before 10:00.\n\n{\"segment\": \"retail\", \"tier\": 2}"));
        Save(text, QStringLiteral("TextViewerForm"));
    }
    {
        TLogViewerForm log;
        QString lines;
        // The first arg, padded to two digits with '0', runs 10 to 39; the row counts run 1000 to
        // 30000. A single error line closes the log.
        for (int i = 0; i < 30; ++i)
            lines += QStringLiteral("2026-12-13 05:%1:07 [Info] Table \"customers\": %2 rows copied to customers.dbf\n")
                         .arg(10 + i, 2, 10, QLatin1Char('0'))
                         .arg(1000 * (i + 1));
        lines += QStringLiteral("2026-12-13 05:41:12 [Error] Row 31877, column \"since\": value \"2019-02-30\" is no date\n");
        log.SetText(lines);
        Save(log, QStringLiteral("LogViewerForm"));
    }
    // Declared outside the block, so the raw pointer the dialog gets from get() never outlives the
    // creator.
    const auto creator = TTableCreator::Create(QStringLiteral("Mysql"));
    {
        // Grids and their cells are found by object name, with rows counted from 0: row 0 is id
        // and row 2 is city, in the order the fields were added.
        TCreateTableDlg dlg;
        dlg.SetTableCreator(creator.get());
        TNameValueList fields;
        fields.Add(QStringLiteral("id"), QStringLiteral("int"));
        fields.Add(QStringLiteral("customer_name"), QStringLiteral("varchar(60)"));
        fields.Add(QStringLiteral("city"), QStringLiteral("varchar(40)"));
        fields.Add(QStringLiteral("joined"), QStringLiteral("date"));
        fields.Add(QStringLiteral("notes"), QStringLiteral("text"));
        dlg.FillFromFields(QStringLiteral("customers"), fields);
        auto* columns = dlg.findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
        columns->SetChecked(0, QStringLiteral("clmNotNull"), true);
        columns->SetChecked(0, QStringLiteral("clmPK"), true);
        columns->SetChecked(0, QStringLiteral("clmAutoInc"), true);
        columns->SetText(2, QStringLiteral("clmDefaultValue"), QStringLiteral("'London'"));
        auto* indexes = dlg.findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
        // The index grid starts empty here; InsertRow adds the row that index 0 refers to below.
        dlg.InsertRow(indexes);
        indexes->SetText(0, QStringLiteral("clmIndexName"), QStringLiteral("ix_city"));
        indexes->SetText(0, QStringLiteral("clmColumns"), QStringLiteral("city,joined"));
        indexes->SetText(0, QStringLiteral("clmIndexType"), QStringLiteral("NON_UNIQUE"));
        Save(dlg, QStringLiteral("CreateTableDlg-columns"));
        // ViewSql fills the synSql editor, and its text is then handed to the message form, so the
        // SQL shown there is the dialog's own.
        dlg.ViewSql();
        Save(dlg, QStringLiteral("CreateTableDlg-sql"));
        TSqlMessageForm& message = *dlg.SqlMessageForm();
        message.SetMessage(QStringLiteral("Table created."), false);
        message.SetSql(dlg.findChild<QPlainTextEdit*>(QStringLiteral("synSql"))->toPlainText());
        Save(message, QStringLiteral("SqlMessageForm"));
    }
    {
        // The creator is declared before the dialog, and locals are destroyed in reverse order, so
        // the dialog goes first and never holds a dangling creator.
        const auto dbfCreator = TTableCreator::Create(QStringLiteral("DBF"));
        TCreateTableDlg dlg;
        dlg.SetTableCreator(dbfCreator.get());
        // The dictionary comes from the DBF factory used throughout the run.
        dlg.SetDictionary(factory.GetDictionary());
        TTableInfo info;
        info.TableName = QStringLiteral("customers");
        info.FieldNames = {QStringLiteral("id"), QStringLiteral("customer_name"), QStringLiteral("customer_city")};
        // A field of a type letter the program does not read, as another program's file may have.
        info.SkippedFields.Add(QStringLiteral("SEVEN"), QStringLiteral("type letter 7, skipped"));
        // View-only is set before the table info is filled in.
        dlg.SetViewOnly(true);
        dlg.FillFromTableInfo(info);
        Save(dlg, QStringLiteral("CreateTableDlg-dbf-viewonly"));
    }
    {
        // Each type beside the field a Visual FoxPro file gets for it.
        const auto dbfCreator = TTableCreator::Create(QStringLiteral("DBF"));
        TCreateTableDlg dlg;
        dlg.SetTableCreator(dbfCreator.get());
        dlg.SetDictionary(factory.GetDictionary());
        TNameValueList fields;
        fields.Add(QStringLiteral("id"), QStringLiteral("Integer"));
        fields.Add(QStringLiteral("name"), QStringLiteral("Varchar(60)"));
        fields.Add(QStringLiteral("balance"), QStringLiteral("Numeric(10,2)"));
        fields.Add(QStringLiteral("joined"), QStringLiteral("Date"));
        fields.Add(QStringLiteral("notes"), QStringLiteral("Memo"));
        fields.Add(QStringLiteral("active"), QStringLiteral("Logical"));
        fields.Add(QStringLiteral("typo"), QStringLiteral("Varchr(9)"));
        dlg.FillFromFields(QStringLiteral("customers"), fields);
        // Row 0 is the id field.
        dlg.findChild<TTypedGrid*>(QStringLiteral("grdColumns"))->SetChecked(0, QStringLiteral("clmPK"), true);
        Save(dlg, QStringLiteral("CreateTableDlg-dbf-fields"));
    }
    {
        // "+" for a MySQL table with indexes: names fitted to a tag's 10 characters, columns named
        // by their fields, the index on a memo left out and said so.
        const auto dbfCreator = TTableCreator::Create(QStringLiteral("DBF"));
        TCreateTableDlg dlg;
        dlg.SetTableCreator(dbfCreator.get());
        dlg.SetDictionary(factory.GetDictionary());
        TTableInfo info;
        info.TableName = QStringLiteral("film");
        // Each pair is added to FieldNames in order and to FieldTypes by name.
        const std::pair<const char*, const char*> fields[] = {{"film_id", "Integer"}, {"title", "Varchar(128)"},
            {"description", "Memo"}, {"language_identifier", "Integer"}, {"rating", "Varchar(5)"}};
        for (const auto& [name, type] : fields) {
            info.FieldNames << QLatin1String(name);
            info.FieldTypes.Add(QLatin1String(name), QLatin1String(type));
        }
        info.PrimaryKeys.Add(QStringLiteral("film_id"), QStringLiteral("-1"));
        // Five indexes are given, but only idx_title_rating_unique gets an IndexTypes entry. The
        // others carry no type.
        info.IndexColumns.Add(QStringLiteral("idx_title"), QStringLiteral("title"));
        info.IndexColumns.Add(QStringLiteral("idx_fk_language_identifier"), QStringLiteral("language_identifier"));
        info.IndexColumns.Add(QStringLiteral("idx_title_rating_composite"), QStringLiteral("title,rating"));
        info.IndexColumns.Add(QStringLiteral("idx_title_rating_unique"), QStringLiteral("rating,title"));
        info.IndexTypes.Add(QStringLiteral("idx_title_rating_unique"), QStringLiteral("UNIQUE"));
        info.IndexColumns.Add(QStringLiteral("idx_description"), QStringLiteral("description"));
        dlg.FillFromTableInfo(info);
        Save(dlg, QStringLiteral("CreateTableDlg-dbf-proposal-columns"));
        // Page 1 of pcTable is its second tab, where the proposed indexes are shown.
        dlg.findChild<QTabWidget*>(QStringLiteral("pcTable"))->setCurrentIndex(1);
        Save(dlg, QStringLiteral("CreateTableDlg-dbf-proposal-indexes"));
        TSqlMessageForm& message = *dlg.SqlMessageForm();
        message.SetMessage(QStringLiteral("Table created.\r\nIndex not created: create index idx_title_ on film "
                                          "([title],[rating]): Cannot create index idx_title_ on table film.dbf: the "
                                          "field title (type C, nullable) is nullable: a key over several fields "
                                          "needs its value"),
            true);
        // This SQL text is set directly here, not read from the dialog.
        message.SetSql(QStringLiteral("create table film (...);\r\ncreate index idx_title on film ([title]);\r\n"
                                      "create index idx_fk_lan on film ([language_i]);\r\n"
                                      "create index idx_title_ on film ([title],[rating]);\r\n"
                                      "create unique index idx_titl_1 on film ([rating],[title]);"));
        Save(message, QStringLiteral("SqlMessageForm-index-failed"));
    }
    {
        // The logon windows as a user fills them in; no logon, so no recent entry is written.
        TMysqlLogonForm mysql;
        // Each control is found by object name and filled the way a user would type.
        mysql.findChild<QLineEdit*>(QStringLiteral("edServer"))->setText(QStringLiteral("db.shop.example"));
        mysql.findChild<QLineEdit*>(QStringLiteral("edUsername"))->setText(QStringLiteral("reporting"));
        mysql.findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("secret"));
        mysql.findChild<QCheckBox*>(QStringLiteral("chkSavePassword"))->setChecked(true);
        mysql.findChild<QComboBox*>(QStringLiteral("cbbDatabase"))->setEditText(QStringLiteral("shop"));
        Save(mysql, QStringLiteral("MysqlLogonForm"));
        // The SSH fields are filled before pcLogon is switched to its second page.
        mysql.findChild<QCheckBox*>(QStringLiteral("chkUseSSH"))->setChecked(true);
        mysql.findChild<QLineEdit*>(QStringLiteral("edSSHHost"))->setText(QStringLiteral("gateway.shop.example"));
        mysql.findChild<QLineEdit*>(QStringLiteral("edSSHUserName"))->setText(QStringLiteral("tunnel"));
        mysql.findChild<QLineEdit*>(QStringLiteral("edSSHPassword"))->setText(QStringLiteral("secret"));
        mysql.findChild<QTabWidget*>(QStringLiteral("pcLogon"))->setCurrentIndex(1);
        Save(mysql, QStringLiteral("MysqlLogonForm-ssh"));

        TDBFLogonForm dbf;
        // The path is the real data folder, so the picture shows an existing folder.
        dbf.findChild<TFileNameEdit*>(QStringLiteral("edtDbfPath"))->SetFileName(data.path());
        dbf.findChild<QComboBox*>(QStringLiteral("cbbDBFFormat"))->setCurrentText(QStringLiteral("VisualFoxPro"));
        Save(dbf, QStringLiteral("DBFLogonForm"));
    }
    {
        // The main window over two folders: the shop's as the source, an empty target's.
        QTemporaryDir targetData;
        TDBObjectFactory target(QStringLiteral("DBF"));
        TDBConnection& targetDb = *target.GetConnection();
        ConnectFolder(targetDb, targetData.path());
        // The target gets one table. The source then gets products plus five tables from the loop,
        // each made by putting the name into %1, for example "create table suppliers (id
        // numeric(8,0), note char(40))".
        targetDb.ExecSQL(QStringLiteral("create table orders (id numeric(8,0), customer numeric(6,0), placed date)"));
        db.ExecSQL(QStringLiteral("create table products (id numeric(6,0), title char(40), price numeric(10,2))"));
        for (const char* table : {"suppliers", "invoices", "invoice_lines", "stock_moves", "price_history"})
            db.ExecSQL(QStringLiteral("create table %1 (id numeric(8,0), note char(40))").arg(QLatin1String(table)));
        // Saved once before Logon, so the first picture shows the window with neither side
        // connected.
        TMainForm main(&factory, &target);
        main.resize(1100, 700);
        Save(main, QStringLiteral("MainForm-logged-off"));
        main.Logon();
        QTreeWidget* tree = main.SourceView()->Tree();
        // This walks three levels down from the first top-level item, so it relies on Logon having
        // filled the tree at least that deep.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0)->child(0));
        main.OpenQueryWindow(false);
        main.ViewTableData(true);
        Save(main, QStringLiteral("MainForm"));
        SaveMenu(main, *main.findChild<QMenu*>(QStringLiteral("mnuFile")), QStringLiteral("MainForm-menu-file"));
        SaveMenu(main, *main.findChild<QMenu*>(QStringLiteral("mnuWindow")), QStringLiteral("MainForm-menu-window"));
        SaveMenu(main, *main.findChild<QMenu*>(QStringLiteral("mnuHelp")), QStringLiteral("MainForm-menu-help"));
        SaveMenu(main, *main.SourceView()->ContextMenu(), QStringLiteral("MainForm-menu-tree"));
        // "inv" is the start of two source tables created above, invoices and invoice_lines.
        main.SourceView()->FilterBox()->setText(QStringLiteral("inv"));
        // The action is found by object name and triggered as a menu click would.
        main.Action(QStringLiteral("actWindowTileVertical"))->trigger();
        Save(main, QStringLiteral("MainForm-filtered-tiled"));

        // The lines Database Information gives for a server and a folder.
        TDBInfoDlg info(QStringLiteral("DB Type: Mysql\r\nVersion: 10.11.6-MariaDB-0+deb12u1\r\nServer: 127.0.0.1:3306\r\n"
                                       "User: shop\r\nDatabase: shop\r\nCharacter set: utf8mb4\r\nTables: 12"),
            QStringLiteral("DB Type: DBF\r\nVersion: Ferroquill DBF store 1.0\r\nFolder: /srv/dbf/shop\r\n"
                           "Format: VisualFoxPro\r\nTables: 12"),
            &main);
        Save(info, QStringLiteral("DBInfoDlg"));

        // The two-sided logon: the MySQL side still to log on, the DBF folder connected.
        TMysqlLogonForm::Register();
        TDBFLogonForm::Register();
        TDBObjectFactory mysql(QStringLiteral("Mysql"));
        {
            // The inner block destroys this form before the reversed one is built.
            TDBToDBLogonForm logon(*mysql.GetLogon(), *target.GetLogon(), &main);
            Save(logon, QStringLiteral("DBToDBLogonForm"));
            // Page 1 of the logon is its second page, the target side.
            logon.Pages()->setCurrentIndex(1);
            Save(logon, QStringLiteral("DBToDBLogonForm-target"));
        }
        // Turned around: the DBF folder is the source, the MySQL logon the target.
        TDBGlobalStore::SourceDBFactory = &target;
        TDBGlobalStore::DestDBFactory = &mysql;
        const auto unpublishSides = qScopeGuard([] {
            TDBGlobalStore::SourceDBFactory = nullptr;
            TDBGlobalStore::DestDBFactory = nullptr;
        });
        TDBToDBLogonForm back(*target.GetLogon(), *mysql.GetLogon(), &main);
        Save(back, QStringLiteral("DBToDBLogonForm-dbf-to-mysql"));
        back.Pages()->setCurrentIndex(1);
        Save(back, QStringLiteral("DBToDBLogonForm-dbf-to-mysql-target"));
    }
    {
        const auto sessions = TDBToDBSessionObjectFactory::Create();
        // Same pattern: the global points at the session factory only while it exists, and the
        // guard clears it when the block ends.
        TConvertGlobalStore::SessionObjectFactory = sessions.get();
        const auto unpublish = qScopeGuard([] { TConvertGlobalStore::SessionObjectFactory = nullptr; });
        const QString documents = QDir::homePath() + QStringLiteral("/Documents/Ferroquill/");
        // Each pass builds a fresh TMruList on the TableToTable key and adds one path, giving
        // three recent entries. The files need not exist.
        for (const char* file : {"nightly_customers.uld", "orders_2026.uld", "archive.uld"})
            TMruList(sessions->RecentSessionsKey(QStringLiteral("TableToTable"))).Add(documents + QLatin1String(file));
        TStartTaskDlg start;
        const QStringList directions {QStringLiteral("MySQL \u2192 DBF"), QStringLiteral("DBF \u2192 MySQL")};
        // The second argument picks which direction is current. The call with 0 is made again
        // before the recent menu, so that capture shows the first direction.
        start.SetDirections(directions, 0);
        Save(start, QStringLiteral("StartTaskDlg"));
        start.SetDirections(directions, 1);
        Save(start, QStringLiteral("StartTaskDlg-dbf-to-mysql"));
        start.SetDirections(directions, 0);
        // As in SaveMenu, aboutToShow is emitted by hand. The popup is placed 20 pixels below the
        // top-left of its button rather than of the window.
        QMenu* recent = start.RecentMenu(QStringLiteral("TableToTable"));
        Q_EMIT recent->aboutToShow();
        recent->popup(start.findChild<QWidget*>(QStringLiteral("btnRecentTableToTable"))->mapToGlobal(QPoint(0, 20)));
        QCoreApplication::processEvents();
        SaveGrab(*recent, QStringLiteral("StartTaskDlg-recent"));
        recent->hide();
    }
    return 0;
}
