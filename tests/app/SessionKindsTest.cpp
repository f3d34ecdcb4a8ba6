// The session kinds as every place reads them: each kind's extension, conversion type, recent
// list and filters agree between the table, the session factory, the main window's commands, the
// batch dialog's session chooser and the command line's help.
#include "app/CmdLineUsage.h"
#include "app/DBToDBSessionObjectFactory.h"
#include "batch/BatchOptions.h"
#include "batch/LogonBatchFileCreateDlg.h"
#include "mainwindow/ConvertKinds.h"
#include "options/ConvertTypeOptions.h"
#include "options/SessionKinds.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QToolButton>

namespace {

// Answers every chooser with nothing and keeps the filter it was offered.
class TFilterRecorder : public TUserDialogs {
public:
    static inline QString LastFilter;
    void ShowMessage(QWidget*, const QString&, TKind) override { }
    bool Confirm(QWidget*, const QString&) override { return false; }
    QString OpenFileName(QWidget*, const QString& filter, const QString&) override
    {
        LastFilter = filter;
        return {};
    }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    bool ChooseFont(QWidget*, QFont&) override { return false; }
};

TEST(SessionKindsTest, EveryKindRoundTripsThroughTheFactoryAndTheMainWindow)
{
    const auto factory = TDBToDBSessionObjectFactory::Create();
    QSet<QString> extensions;
    QSet<QString> types;
    QSet<QString> recentKeys;
    for (const TSessionKind& kind : SessionKinds()) {
        const QString extension = QString::fromLatin1(kind.Extension);
        const QString type = QString::fromLatin1(kind.ConvertType);
        SCOPED_TRACE(extension.toStdString());
        extensions << extension;
        types << type;
        recentKeys << QString::fromLatin1(kind.RecentKey);

        // extension -> type -> row, and the row's settings as the factory keeps them
        EXPECT_EQ(factory->ConvertTypeOfExtension(extension), type);
        EXPECT_EQ(&SessionKindOfType(type), &kind);
        EXPECT_TRUE(factory->IsSessionFile(QStringLiteral("/jobs/a") + extension));
        const TSessionFileSetting setting = factory->GetSessionFileSetting(type);
        EXPECT_EQ(setting.SubKey, QString::fromLatin1(kind.RecentKey));
        EXPECT_EQ(setting.Filter, QString::fromLatin1(kind.SaveFilter));
        EXPECT_EQ(setting.DefaultExt, extension.mid(1));
        EXPECT_EQ(setting.Section, QStringLiteral("Load"));

        // Both filters offer exactly the kind's own extension.
        for (const char* filter : {kind.SaveFilter, kind.OpenFilter}) {
            EXPECT_TRUE(QString::fromLatin1(filter).endsWith(QStringLiteral("(*%1)|*%1").arg(extension))) << filter;
        }

        // The main window has one pair of commands per kind, with the row's texts.
        int commands = 0;
        for (const TConvertKind& command : ConvertKinds()) {
            if (command.Type() != type)
                continue;
            ++commands;
            EXPECT_EQ(command.WizardCaption(), QString::fromLatin1(kind.Title));
            EXPECT_EQ(command.SessionCaption(), QString::fromLatin1(kind.Title) + QStringLiteral(" Session"));
            EXPECT_EQ(command.OpenFilter(), QString::fromLatin1(kind.OpenFilter));
            EXPECT_EQ(command.DefaultExt(), extension.mid(1));
        }
        EXPECT_EQ(commands, 1);
    }
    const qsizetype count = SessionKinds().size();
    EXPECT_EQ(extensions.size(), count);
    EXPECT_EQ(types.size(), count);
    EXPECT_EQ(recentKeys.size(), count);
    EXPECT_EQ(factory->Extensions.size(), count);
    EXPECT_EQ(factory->SessionFileSettings.size(), count);
    EXPECT_EQ(qsizetype(ConvertKinds().size()), count);
    EXPECT_FALSE(factory->IsSessionFile(QStringLiteral("a.ULQ")));
}

TEST(SessionKindsTest, BatchChooserAndHelpListEveryKind)
{
    TUserDialogs::SetCurrent(std::make_unique<TFilterRecorder>());
    TLogonBatchOptions options;
    TLogonBatchFileCreateDlg dialog(options);
    auto* session = dialog.findChild<TFileNameEdit*>(QStringLiteral("edtSessionFile"));
    ASSERT_NE(session, nullptr);
    session->BrowseButton()->click();
    TUserDialogs::SetCurrent(nullptr);

    EXPECT_EQ(TFilterRecorder::LastFilter, AnySessionFilter());
    EXPECT_EQ(AnySessionFilter(), QStringLiteral("Session files (*.uld *.ulq *.uls *.ula)|*.uld;*.ulq;*.uls;*.ula"));
    EXPECT_TRUE(TCmdLineUsage::Usage(QStringLiteral("ferroquill"))
                    .contains(QStringLiteral("  session         session file to run (.uld, .ulq, .uls, .ula); ")));
}

} // namespace
