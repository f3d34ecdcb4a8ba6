// "Save & Make Batch File" in window mode: the wizard's saved session goes on to the "Create Batch
// File" dialog of the application; the batch file it writes runs under sh against the MariaDB of
// scripts/test, logs on from the session file alone and fills the DBF table.
#include "WizardTestUtil.h"

#include "app/Ferroquill.h"
#include "batch/LogonBatchFileCreateDlg.h"
#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "widgets/FileNameEdit.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>

namespace {

class WizardBatchFileTest : public WizardMysqlTest {
protected:
    void TearDown() override
    {
        Wizard.reset();
        TLogonBatchFileCreateDlg::SetFileOpener({});
        TBatchOptions::SetExeName({});
        TFerroquill::Free();
        WizardMysqlTest::TearDown();
    }
    // The window-mode application, its creator on the logons the test made (as the logon windows
    // would), the stores pointing at the test's factories again.
    TFerroquill& StartApp()
    {
        TFerroquill& app = TFerroquill::Instance(QStringLiteral("ferroquill"), {});
        TDBGlobalStore::SourceDBFactory = Source.get();
        TDBGlobalStore::DestDBFactory = Dest.get();
        TConvertGlobalStore::SessionObjectFactory = Factory.get();
        app.BatchFileCreator()->SourceLogonOption = Source->GetLogon()->GetLogonOption();
        app.BatchFileCreator()->DestLogonOption = Dest->GetLogon()->GetLogonOption();
        TLogonBatchFileCreateDlg::Register(*app.BatchFileCreator());
        TLogonBatchFileCreateDlg::SetFileOpener([this](const QString& file) { Opened << file; });
        TBatchOptions::SetExeName(QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill"));
        return app;
    }
    // The rows of a DBF table of the data folder as python3-dbfread reads them: "id name" each.
    QString RowsByDbfread(const QString& table)
    {
        QString file;
        for (QDirIterator it(DataFolder(), QDir::Files); it.hasNext();) {
            const QString path = it.next();
            if (QFileInfo(path).fileName().compare(table + ".dbf", Qt::CaseInsensitive) == 0)
                file = path;
        }
        QProcess python;
        python.start("/usr/bin/python3", {"-c",
            "import sys\nfrom dbfread import DBF\n"
            "rows = []\n"
            "for r in DBF(sys.argv[1], encoding='cp1252'):\n"
            "    r = {k.lower(): v for k, v in r.items()}\n"
            "    rows.append('%d %s' % (r['id'], r['name'].strip()))\n"
            "sys.stdout.buffer.write('|'.join(rows).encode('utf-8'))\n",
            file});
        EXPECT_TRUE(python.waitForFinished(60000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QString::fromUtf8(python.readAllStandardOutput());
    }
    QStringList Opened;
};

TEST_F(WizardBatchFileTest, SaveAndMakeBatchFileWritesABatchFileThatRunsUnderSh)
{
    const QString table = SourceTable("nightly", "id int, name varchar(30)");
    FillRows(table, 25, "concat('Zoë Peña ', seq)");
    DestSql("create table " + table + " (id numeric(6,0), name char(30))");
    StartApp();
    NewWizard("TableToTable");
    Choose("cbbSourceTable", table);
    Click("btnNext");
    // Replace: the batch run's rows are the only ones afterwards.
    Choose("cbbLoadType", "Replace");
    Click("btnNext");
    Click("btnNext");
    ASSERT_EQ(Page()->objectName(), "TOutputDlg");
    ASSERT_TRUE(Output().contains("Total Convert Records: 25")) << Output().toStdString();

    const QString folder = Dir.filePath("Night Jobs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString session = folder + "/people's run.uld";
    const QString batch = folder + "/people's run.sh";
    const QString log = folder + "/people's run.log";
    QStringList shown;
    WhenModal(QStringLiteral("TSessionSaveDlg"), [&](QWidget* dialog) {
        WhenModal(QStringLiteral("TLogonBatchFileCreateDlg"), [&](QWidget* create) {
            for (const char* name : {"edtSessionFile", "edtLogFile", "edtBatchFile"})
                shown << create->findChild<TFileNameEdit*>(name)->FileName();
            shown << create->findChild<QLabel*>("lblSourceDBOptionString")->text();
            // The folder has no password: no stars stand in for one.
            EXPECT_FALSE(create->findChild<QLabel*>("lblDestDBOptionString")->text().contains("*"))
                << create->findChild<QLabel*>("lblDestDBOptionString")->text().toStdString();
            create->findChild<QPushButton*>("btnOK")->click();
        });
        // A new session is offered a name after its table.
        const QString offered = dialog->findChild<TFileNameEdit*>("edtSessionFile")->FileName();
        EXPECT_TRUE(offered.endsWith("/" + table + ".uld")) << offered.toStdString();
        dialog->findChild<TFileNameEdit*>("edtSessionFile")->SetFileName(session);
        dialog->findChild<QPushButton*>("btnSaveBatch")->click();
    });
    Click("btnSaveConfig");
    ASSERT_EQ(shown.size(), 4) << "the dialog opened for the saved session";
    EXPECT_EQ(shown.mid(0, 3), QStringList({session, log, batch}));
    EXPECT_FALSE(shown[3].contains(MysqlTestServer().Password));
    EXPECT_TRUE(TRecordingDialogs::Messages.contains("File " + batch + " Created."))
        << TRecordingDialogs::Messages.join("; ").toStdString();
    EXPECT_TRUE(Opened.isEmpty()) << "the batch file is never opened: a desktop may run it";
    EXPECT_FALSE(QFileInfo::exists(session + ".bak")) << "a new session leaves no backup of its placeholder";
    Wizard.reset();

    // Nothing but the batch file: the logons come from the session file.
    QProcess run;
    run.start("/bin/sh", {batch});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray logText = logFile.readAll();
    EXPECT_TRUE(logText.contains("] 25 records    Elapsed: ")) << logText.toStdString();
    EXPECT_TRUE(logText.contains("] Total Convert Records: 25\n"));
    QStringList expected;
    for (int id = 1; id <= 25; ++id)
        expected << QStringLiteral("%1 Zoë Peña %1").arg(id);
    EXPECT_EQ(RowsByDbfread(table), expected.join(u'|'));
}

} // namespace
