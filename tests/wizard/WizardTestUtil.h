#pragma once

// A wizard driven as a user drives it: controls found by their names on the current page,
// buttons clicked, modal dialogs answered; on a MariaDB source and a DBF target folder.

#include "convert/EngineTestUtil.h"
#include "mainwindow/WidgetTestUtil.h"

#include "core/ConvertGlobalStore.h"
#include "mainwindow/CreateTableDlg.h"
#include "widgets/TypedGrid.h"
#include "wizard/ConvertWizard.h"
#include "wizard/LastSchemas.h"
#include "wizard/WizardDlg.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <functional>

class WizardMysqlTest : public EngineMysqlTest {
protected:
    void SetUp() override
    {
        EngineMysqlTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Prefix = QStringLiteral("wz%1_").arg(getpid());
        TConvertGlobalStore::SessionObjectFactory = Factory.get();
        TRecordingDialogs::Install();
        TCreateTableDlg::Register();
        // Each test's wizards start at the logon's database.
        TLastSchemas::Source.clear();
        TLastSchemas::Dest.clear();
    }
    void TearDown() override
    {
        Wizard.reset();
        TConvertGlobalStore::SessionObjectFactory = nullptr;
        EngineMysqlTest::TearDown();
    }

    TConvertWizard& NewWizard(const QString& convertType)
    {
        Wizard = TConvertWizard::Create(convertType);
        Wizard->Open();
        return *Wizard;
    }
    TWizardDlg* Page() const { return Wizard->CurrentPage(); }
    // Runs action at the first moment the window gets in during the run.
    void DuringTheRun(std::function<void()> action)
    {
        auto* timer = new QTimer(Wizard->Host());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, action] {
            if (!Wizard->Running())
                return;
            timer->stop();
            action();
        });
        timer->start();
    }
    template <class T> T* Control(const QString& name) const
    {
        T* control = Page()->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString() << " on " << Page()->objectName().toStdString();
        return control;
    }
    template <class T> T* ControlOn(TWizardDlg* page, const QString& name) const { return page->findChild<T*>(name); }
    void Click(const QString& button) { Control<QPushButton>(button)->click(); }
    void Choose(const QString& combo, const QString& text)
    {
        QComboBox* box = Control<QComboBox>(combo);
        const int index = box->findText(text, Qt::MatchFixedString);
        ASSERT_GE(index, 0) << text.toStdString() << " not in " << combo.toStdString();
        box->setCurrentIndex(index);
    }
    QString Output() const { return ControlOn<QPlainTextEdit>(Wizard->ConvertPage(), "memOutput")->toPlainText(); }
    // Saves the session through the Save Session dialog under file.
    void SaveSessionAs(const QString& file)
    {
        WhenModal(QStringLiteral("TSessionSaveDlg"), [file](QWidget* dialog) {
            dialog->findChild<QWidget*>(QStringLiteral("edtSessionFile"))->findChild<QLineEdit*>()->setText(file);
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        Click(QStringLiteral("btnSaveConfig"));
    }

    std::unique_ptr<TConvertWizard> Wizard;
};
