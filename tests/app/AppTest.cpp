/*
 * Tests the application singleton: the application name taken from the program path, the error
 * raised before construction, the choice between command-line and window mode made by the
 * parameters, the error log beside the executable, the logon dialog after the main window, the
 * system info lines, the negated start-dialog setting, module startup and the typed accessors.
 * Each test that builds TFerroquill frees it at its end, so the next test starts with no instance.
 */
#include "app/AppSettings.h"
#include "app/Ferroquill.h"
#include "app/ModuleInit.h"
#include "common/ErrorOf.h"
#include "common/KindSetup.h"
#include "dbaccess/DBProvider.h"
#include "log/Log.h"
#include "mainwindow/WidgetTestUtil.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

namespace {

TEST(AppTest, AppNameRemovesTheFirstLowerCaseExe)
{
    // Only the first lower-case .exe is removed, wherever it stands. x.exe.exe keeps x.exe,
    // my.exetool becomes mytool, X.EXE stays as it is, and the folder part is dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Tools/Ferroquill.exe", "Ferroquill"}, {"X.EXE", "X.EXE"}, {"/opt/bin/x.exe.exe", "x.exe"},
        {"/usr/bin/ferroquill", "ferroquill"}, {"my.exetool", "mytool"}};
    for (const auto& [program, name] : cases)
        EXPECT_EQ(TApp::AppNameFromProgram(QString::fromLatin1(program)), QString::fromLatin1(name)) << program;
}

TEST(AppTest, InstanceBeforeConstructionRaises)
{
    // Relies on no earlier test having left an instance behind.
    ASSERT_FALSE(TApp::Exists());
    try {
        TApp::Instance();
        FAIL() << "no exception";
    } catch (const TException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The application has not started yet."));
    }
    // The mode query answers false instead of raising when no instance exists.
    EXPECT_FALSE(TApp::IsWindowMode());
}

TEST(AppTest, AnyParameterSelectsCommandLineModeWithoutWindow)
{
    RegisterKinds();
    // Even a parameter without = selects command-line mode.
    TFerroquill& app = TFerroquill::Instance(QStringLiteral("/usr/bin/ferroquill"), {QStringLiteral("nokey")});
    EXPECT_EQ(&TFerroquill::Instance(QString(), {}), &app); // later calls return the same object
    EXPECT_TRUE(app.IsCommandLineMode());
    // In this mode Run returns without opening any top-level window.
    app.Run();
    EXPECT_FALSE(app.WindowMode());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    app.HandleException(QStringLiteral("boom")); // logged only, no report in command-line mode
    // After Free, Exists is false again, which the later tests rely on.
    TFerroquill::Free();
    EXPECT_FALSE(TApp::Exists());
}

TEST(AppTest, WindowModeOpensTheMainWindowAndLogsErrorsToTheExecutablesFolder)
{
    RegisterKinds();
    // With no parameters the app runs in window mode. The program name renamed.exe gives the
    // application name renamed, which the log folder below is built from.
    TFerroquill& app = TFerroquill::Instance(QStringLiteral("/opt/fq/renamed.exe"), {});
    EXPECT_FALSE(app.IsCommandLineMode());
    QString title;
    // Queued with zero delay, so it runs inside Run's event loop once the window is up; closing
    // all windows then ends Run.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                title = w->windowTitle();
        }
        EXPECT_TRUE(TApp::IsWindowMode());
        // Only error entries reach exception.log, each written as [error], a tab and the message.
        TLog::GlobalLogger().Info(QStringLiteral("not in the error log"));
        TLog::GlobalLogger().Error(QStringLiteral("window failure"));
        QApplication::closeAllWindows();
    });
    app.Run();
    EXPECT_EQ(title, QStringLiteral("Ferroquill"));
    QFile log(TAppFolders::ExecutableFolder(QStringLiteral("renamed")) + QStringLiteral("/exception.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("[error]\twindow failure\n"));
    EXPECT_FALSE(text.contains("not in the error log"));
    TFerroquill::Free();
}

TEST(AppTest, WindowModeAsksForTheLogonOfBothSidesOnceTheMainWindowIsShown)
{
    RegisterKinds();
    TFerroquill& app = TFerroquill::Instance(QStringLiteral("/opt/fq/ferroquill"), {});
    bool mainWindowShown = false;
    QStringList pages;
    WhenModal(QStringLiteral("TDBToDBLogonForm"), [&](QWidget* logon) {
        for (QWidget* w : QApplication::topLevelWidgets())
            mainWindowShown |= w->objectName() == u"MainForm" && w->isVisible();
        auto* tabs = logon->findChild<QTabWidget*>(QStringLiteral("pgcLogon"));
        // If the tab widget is missing, pages stays empty and the comparison below fails.
        for (int i = 0; tabs && i < tabs->count(); ++i)
            pages << tabs->tabText(i);
        // The user cancels: the window stays, not logged on, until it is closed.
        logon->findChild<QPushButton*>(QStringLiteral("btCancel"))->click();
        QTimer::singleShot(0, [] { QApplication::closeAllWindows(); });
    });
    app.Run();
    EXPECT_TRUE(mainWindowShown);
    // The source tab comes first, then the target tab.
    EXPECT_EQ(pages, (QStringList {QStringLiteral("MySQL (Source)"), QStringLiteral("DBF (Target)")}));
    TFerroquill::Free();
}

TEST(AppTest, SystemInfoNamesSystemLanguageAndDecimalSeparator)
{
    RegisterKinds();
    // A parameter keeps the run out of window mode.
    TFerroquill& app = TFerroquill::Instance(QStringLiteral("ferroquill"), {QStringLiteral("x=1")});
    QString info;
    app.GetSystemInfo(info);
    // Expects exactly three CRLF-separated lines; the first is only checked to be non-empty.
    const QStringList lines = info.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[0].isEmpty());
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("System Language: ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("System Decimal Separator: ")));
    TFerroquill::Free();
}

TEST(AppTest, NotShowLaunchHoldsTheNegatedFlag)
{
    const QString key = QStringLiteral("Software\\Tarnwell\\Ferroquill");
    // With the value removed, loading gives the default true and writes nothing back.
    TSettingsStore::OpenKey(key)->remove(QStringLiteral("NotShowLaunch"));
    TAppSettings::LoadShowStartTaskDialog();
    EXPECT_TRUE(TAppSettings::ShowStartTaskDialog);
    EXPECT_EQ(TSettingsStore::OpenKey(key)->value(QStringLiteral("NotShowLaunch")).toString(), QString());
    TAppSettings::ShowStartTaskDialog = false;
    TAppSettings::SaveShowStartTaskDialog();
    // The negated flag: ShowStartTaskDialog false is saved as -1.
    EXPECT_EQ(TSettingsStore::OpenKey(key)->value(QStringLiteral("NotShowLaunch")).toString(), QStringLiteral("-1"));
    TAppSettings::LoadShowStartTaskDialog();
    EXPECT_FALSE(TAppSettings::ShowStartTaskDialog);
    // A value that does not read as the flag falls back to showing the dialog.
    TSettingsStore::OpenKey(key)->setValue(QStringLiteral("NotShowLaunch"), QStringLiteral("garbage"));
    TAppSettings::LoadShowStartTaskDialog();
    EXPECT_TRUE(TAppSettings::ShowStartTaskDialog);
}

TEST(AppTest, ModuleStartupRegistersBothKinds)
{
    TModuleInit::Startup();
    for (const char* kind : {"Mysql", "DBF"})
        EXPECT_TRUE(TKindRegistry::IsKnown(QLatin1String(kind))) << kind;
    // The registry kind names and the provider names differ in letter case, for example Mysql
    // against MySQL.
    EXPECT_NE(TDBProviders::Create(QStringLiteral("MySQL")), nullptr);
    EXPECT_NE(TDBProviders::Create(QStringLiteral("DBF")), nullptr);
    TModuleInit::Shutdown();
}

} // namespace

namespace {

TEST(AppTest, TypedAccessorsReturnTheSingletonAndRaiseWithoutIt)
{
    RegisterKinds();
    // Before construction, both typed accessors raise the same message as TApp::Instance.
    EXPECT_EQ(ErrorOf([] { TConvertApp::ConvertInstance(); }), "The application has not started yet.");
    EXPECT_EQ(ErrorOf([] { TDBConvertApp::DBConvertInstance(); }), "The application has not started yet.");
    TFerroquill& app = TFerroquill::Instance(QStringLiteral("ferroquill"), {QStringLiteral("x=1")});
    EXPECT_EQ(&TConvertApp::ConvertInstance(), &app);
    EXPECT_EQ(&TDBConvertApp::DBConvertInstance(), &app);
    EXPECT_NE(app.SessionObjectFactory(), nullptr);
    EXPECT_NE(app.BatchFileCreator()->SourceLogonOption, nullptr);
    EXPECT_NE(app.BatchFileCreator()->DestLogonOption, nullptr);
    // The factories report Mysql and Dbf, spelled unlike the provider names.
    EXPECT_EQ(app.SourceDBFactory()->GetDBType(), "Mysql");
    EXPECT_EQ(app.DestDBFactory()->GetDBType(), "Dbf");
    QString info;
    // Nothing is connected, so the source info stays empty.
    app.SourceDBInfo(info);
    EXPECT_TRUE(info.isEmpty()) << "not connected";
    TFerroquill::Free();
    // After Free, the accessor raises again.
    EXPECT_EQ(ErrorOf([] { TConvertApp::ConvertInstance(); }), "The application has not started yet.");
}

} // namespace
