/*
 * Builds and drives the conversion wizard. A factory picks the subclass from the convert type's
 * options, and Build stacks the pages in a fixed order inside a modal host dialog, then creates
 * the session, view configuration, form mapper and save/load agent that work on those pages. Page
 * buttons are wired to Next, Back, Cancel and the Convert page's actions; Next validates the
 * current area's controller before moving on, while the Summary page's Next starts the run
 * instead. Every close goes through MayClose, so a running conversion is stopped first and the
 * host closes only after Run returns.
 */
#include "wizard/ConvertWizard.h"

#include "convert/ConvertSession.h"
#include "core/ConvertGlobalStore.h"
#include "core/DBGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "mainwindow/ViewDataForm.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "platform/Exception.h"
#include "widgets/UserDialogs.h"
#include "wizard/ConvertSessionViewConfiguration.h"
#include "wizard/DataConvertController.h"
#include "wizard/ExecuteController.h"
#include "wizard/RunSummary.h"
#include "wizard/SourceSetController.h"
#include "wizard/UIPackage.h"
#include "wizard/WizardPages.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

TWizardHost::TWizardHost(TConvertWizard& wizard)
    : FWizard(wizard)
    , FStack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("TWizardHost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FStack);
    resize(760, 560);
}

// Every close of the window, the title bar included, asks the wizard first; ignoring the event
// keeps the dialog open.
void TWizardHost::closeEvent(QCloseEvent* event)
{
    if (FWizard.MayClose())
        event->accept();
    else
        event->ignore();
}

// Escape and Cancel arrive here, so they pass the same running-conversion check as closeEvent.
void TWizardHost::reject()
{
    if (FWizard.MayClose())
        QDialog::reject();
}

std::unique_ptr<TConvertWizard> TConvertWizard::Create(const QString& convertType)
{
    // The options decide the subclass; Build runs only after construction so its virtual hooks
    // reach the subclass overrides, which a base constructor could not call.
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromConvertType(convertType);
    std::unique_ptr<TConvertWizard> wizard;
    // Kinds that are none of 1-to-1, N-to-1 or N-to-N have no page layout, so creation fails
    // before any widget exists.
    if (options->Is1To1())
        wizard = std::make_unique<T1To1Wizard>(std::move(options));
    else if (options->IsNTo1())
        wizard = std::make_unique<TNTo1Wizard>(std::move(options));
    else if (options->IsNToN())
        wizard = std::make_unique<TNToNWizard>(std::move(options));
    else
        throw TException(QStringLiteral("The wizard of ") + convertType + QStringLiteral(" is not available"));
    wizard->Build();
    return wizard;
}

TConvertWizard::TConvertWizard(std::unique_ptr<TConvertTypeOptions> options)
    : FConvertType(options->ConvertType)
    , FOptions(std::move(options))
{
}

TConvertWizard::~TConvertWizard()
{
    // The controllers reach into the pages; they go first.
    FAgent.reset();
    FMapper.reset();
    FConfiguration.reset();
    // Deleted last: its stack owns the page widgets, so the pages go with it. FHost is a QPointer,
    // so a host already destroyed yields null and the delete does nothing.
    delete FHost.data();
}

void TConvertWizard::Build()
{
    // The session comes from this factory near the end of Build; checking first fails before any
    // window is made.
    if (!TConvertGlobalStore::SessionObjectFactory)
        throw TException(QStringLiteral("No session object factory is published"));
    // The host must exist before any page, since AddPage puts each page in its stack.
    FHost = new TWizardHost(*this);
    AddSourcePages();
    // Pages are appended in step order: source, target, optional map, Summary, Convert; Back and
    // the step list both depend on this order.
    AddPage(CreateWizardPage(FOptions->IsNToN() ? QStringLiteral("DestSet") : QStringLiteral("Dest"), FOptions->DestType));
    FDestPage = FPages.back();
    AddMapPage();
    AddPage(CreateWizardPage(QStringLiteral("Summary"), FOptions->DestType));
    FSummaryPage = FPages.back();
    // The Summary's button starts the run: it says so.
    if (QPushButton* start = FSummaryPage->Button(QStringLiteral("btnNext")))
        start->setText(QObject::tr("Start"));
    AddPage(CreateWizardPage(QStringLiteral("Convert"), FOptions->Is1To1() ? QStringLiteral("Single") : QStringLiteral("Set")));
    FConvertPage = FPages.back();
    // Summary's Next gets its own handler here because the generic one connected in AddPage skips
    // this page.
    QObject::connect(FSummaryPage, &TWizardDlg::NextClicked, FHost, [this] { GuardSlot([this] { RunFromSummary(); }); });
    QObject::connect(FConvertPage->Button(QStringLiteral("btnStop")), &QPushButton::clicked, FHost, [this] { StopRun(); });
    QObject::connect(FConvertPage->Button(QStringLiteral("btnSaveConfig")), &QPushButton::clicked, FHost,
        [this] { GuardSlot([this] { SaveSession(); }); });
    QObject::connect(FConvertPage->Button(QStringLiteral("btnClose")), &QPushButton::clicked, FHost,
        [this] { GuardSlot([this] { CloseFromConvertPage(); }); });
    QObject::connect(FConvertPage->Button(QStringLiteral("btnView")), &QPushButton::clicked, FHost,
        [this] { GuardSlot([this] { ViewTarget(); }); });

    if (FOptions->IsNToN())
        FPackage = std::make_unique<TBatchConvertUIPackage>(*FOptions);
    else
        FPackage = std::make_unique<TConvertUIPackage>(*FOptions);
    PrepareExecutePage();
    AttachPackages();
    // The options move into the session here, leaving FOptions empty; everything that reads
    // FOptions must come before this line, while PrepareSession, which changes session settings,
    // must come after it.
    FSession = TConvertGlobalStore::SessionObjectFactory->NewSession(std::move(FOptions));
    FSession->Publish();
    PrepareSession();
    // Each object needs the one before it: the configuration takes session and package, the mapper
    // the configuration, the agent session and mapper.
    FConfiguration = std::make_unique<TConvertSessionViewConfiguration>(*FSession, *FPackage);
    FMapper = std::make_unique<TConvertSessionFormMapper>(*FConfiguration);
    FAgent = std::make_unique<TConvertSessionSaveLoadAgent>(*FSession, *FMapper);
    FAgent->DialogParent = FHost;
    FAgent->ShowInvalid = [this](TDataConvertController& controller) { ShowControllerPage(controller); };
    FillStepList();
    // Page i gets step index i; each step list has one entry per page in the same order, e.g. five
    // for the Tables To Tables wizard.
    for (std::size_t i = 0; i < FPages.size(); ++i)
        FPages[i]->SetSteps(FStepList, int(i));
}

void TConvertWizard::AddPage(TWizardDlg* page)
{
    FHost->Stack()->addWidget(page);
    FPages.push_back(page);
    QObject::connect(page, &TWizardDlg::BackClicked, FHost, [this] { GuardSlot([this] { Back(); }); });
    QObject::connect(page, &TWizardDlg::CancelClicked, FHost, [this] { Cancel(); });
    // Next of the source and target pages; the Summary page's Next runs (wired in Build).
    QObject::connect(page, &TWizardDlg::NextClicked, FHost, [this, page] {
        if (page != FSummaryPage)
            GuardSlot([this] { Next(); });
    });
}

TWizardDlg* TConvertWizard::CurrentPage() const
{
    // Null once the host is destroyed, or when the stack's current widget is not a wizard page.
    return FHost ? qobject_cast<TWizardDlg*>(FHost->Stack()->currentWidget()) : nullptr;
}

void TConvertWizard::ShowPage(TWizardDlg* page)
{
    FHost->Stack()->setCurrentWidget(page);
    FHost->setWindowTitle(page->StepName());
    FHost->show();
    FHost->raise();
}

void TConvertWizard::Open()
{
    ShowPage(FPages.front());
}

void TConvertWizard::Start()
{
    // Modal before it is first shown: exec() cannot make an open window modal any more.
    FHost->setWindowModality(Qt::ApplicationModal);
    Open();
    // Blocks until the host closes.
    FHost->exec();
}

void TConvertWizard::OpenSession(const QString& file)
{
    TLog::GlobalLogger().Debug(QStringLiteral("Load session file: ") + file);
    // The agent fills the session and the pages from the file before the Summary text is built
    // from them.
    FAgent->Load(file);
    FillSummary();
    ShowPage(FSummaryPage);
}

void TConvertWizard::LoadSession(const QString& file)
{
    // As in Start, modality is set before the first show, which happens inside OpenSession.
    FHost->setWindowModality(Qt::ApplicationModal);
    OpenSession(file);
    ShowAfterLoad();
}

void TConvertWizard::ShowAfterLoad()
{
    FillSummary();
    ShowPage(FSummaryPage);
    FHost->exec();
}

void TConvertWizard::Next()
{
    TWizardDlg* page = CurrentPage();
    // Only the source, target and map pages move forward here; the Summary and Convert pages are
    // not handled.
    if (page == FSourcePage) {
        TDataConvertController& source = FConfiguration->Controller(TArea::Source);
        // A set source controller decides its own step through NextFromPage; other sources only
        // validate.
        auto* set = dynamic_cast<TNItemSourceSetController*>(&source);
        if (set ? set->NextFromPage() : source.Validate())
            ShowPage(FDestPage);
    } else if (page == FDestPage) {
        // Virtual: the base goes to Summary, the Tables To Tables wizard goes to the map page.
        DestinationNext();
    } else if (page == FMapPage) {
        if (FConfiguration->Controller(TArea::ItemMap).Validate()) {
            FillSummary();
            ShowPage(FSummaryPage);
        }
    }
}

void TConvertWizard::DestinationNext()
{
    // Both Dest and FieldMap must pass; a failed Dest check skips the FieldMap check.
    if (!FConfiguration->Controller(TArea::Dest).Validate() || !FConfiguration->Controller(TArea::FieldMap).Validate())
        return;
    // Saving before FillSummary makes the summary text describe the field map just entered.
    FConfiguration->Controller(TArea::FieldMap).SaveAndNotify();
    FillSummary();
    ShowPage(FSummaryPage);
}

void TConvertWizard::Back()
{
    TWizardDlg* page = CurrentPage();
    // Starts at 1, so the first page, or a page not in the list, has no Back target.
    for (std::size_t i = 1; i < FPages.size(); ++i) {
        if (FPages[i] == page) {
            ShowPage(FPages[i - 1]);
            return;
        }
    }
}

void TConvertWizard::Cancel()
{
    // Goes through closeEvent, so a running conversion gets the stop question instead of closing
    // at once.
    FHost->close();
}

bool TConvertWizard::Running() const
{
    // False until the configuration exists, so closing during Build never asks about a run.
    return FConfiguration && ExecuteController().Running();
}

bool TConvertWizard::MayClose()
{
    if (!Running())
        return true;
    // A pending stop-then-close, or a question already open, refuses the close without asking
    // again.
    if (FCloseAfterRun || FCloseAsked)
        return false;
    // Closing during a run means Stop; the wizard closes when the run has returned. The run goes
    // on while the question is open (a box that waited would hold the run's events).
    FCloseAsked = true;
    // The answer comes later; if the host was destroyed meanwhile, the callback does nothing.
    const QPointer<QWidget> host(FHost);
    TUserDialogs::Current().ConfirmLater(FHost,
        QStringLiteral("A conversion is running. Stop it and close the window? The rows written so far stay in the target."),
        [this, host](bool yes) {
            if (!host)
                return;
            FCloseAsked = false;
            if (yes)
                CloseStoppingRun();
        });
    return false;
}

void TConvertWizard::CloseStoppingRun()
{
    if (!Running()) {
        if (FHost)
            FHost->close();
        return;
    }
    // RunFromSummary sees this flag once Run returns and closes the host then.
    FCloseAfterRun = true;
    StopRun();
}

void TConvertWizard::FillSummary()
{
    auto* memo = FSummaryPage->findChild<QPlainTextEdit*>(QStringLiteral("memSummary"));
    TDBObjectFactory* dest = TDBGlobalStore::DestDBFactory;
    if (memo)
        memo->setPlainText(DescribeRun(*FSession, dest && dest->GetLogon() ? dest->GetLogon()->GetLogonOption() : nullptr));
}

void TConvertWizard::ShowControllerPage(TDataConvertController& controller)
{
    if (controller.Package && controller.Package->Form)
        ShowPage(static_cast<TWizardDlg*>(controller.Package->Form));
}

T1ItemExecuteController& TConvertWizard::ExecuteController() const
{
    // dynamic_cast on a reference throws std::bad_cast when the Execute controller has another
    // type.
    return dynamic_cast<T1ItemExecuteController&>(FConfiguration->Controller(TArea::Execute));
}

QString TConvertWizard::CountTargetRows(const QString& schema, const QString& table)
{
    TDBObjectFactory* side = TDBGlobalStore::DestDBFactory;
    // With no destination connection there is no count; the empty result lets callers skip the
    // question.
    if (!side || !side->GetConnection())
        return QString();
    try {
        TDBQuery query(side->GetConnection());
        query.SetParamCheck(false);
        query.SetSQL(side->GetDictionary()->GetCountSql(schema, table));
        query.Open();
        // The count is the text of the first column of the dictionary's count statement.
        return query.AsText(0);
    } catch (const std::exception& error) {
        // A table that is not there yet loses nothing.
        TLog::GlobalLogger().Debug(QStringLiteral("Counting the rows of ") + table + QStringLiteral(": ")
            + QString::fromUtf8(error.what()));
        return QString();
    }
}

bool TConvertWizard::ConfirmReplace()
{
    if (FSession->ConvertTypeOptions->IsNToN())
        return ConfirmBatchReplace();
    auto* dest = dynamic_cast<TTableDestOptions*>(&FSession->DestSetOptions->Dest());
    // Only a table destination whose load type is Replace, compared case-insensitively, needs a
    // question.
    if (!dest || dest->Table->LoadType.compare(TLoadTypes::Replace, Qt::CaseInsensitive) != 0)
        return true;
    const QString table = dest->Table->DestTable.trimmed();
    const QString rows = CountTargetRows(dest->Schema->DestSchema, table);
    // An uncounted table, e.g. one not created yet, counts as nothing to delete.
    if (rows.isEmpty())
        return true;
    return TUserDialogs::Current().Confirm(FHost, QStringLiteral("Load type Replace deletes all ") + rows
            + QStringLiteral(" rows of the target table \"") + table + QStringLiteral("\" before converting. Continue?"));
}

bool TConvertWizard::ConfirmBatchReplace()
{
    auto* destSet = dynamic_cast<TNItemDestSetOptions*>(FSession->DestSetOptions);
    auto* contain = destSet ? dynamic_cast<TSchemaContainOptions*>(&destSet->Contain()) : nullptr;
    auto* map = dynamic_cast<TNToNItemMapOptions*>(FSession->ItemMapOptions);
    if (!contain || !map || contain->Batch->LoadType.compare(TLoadTypes::Replace, Qt::CaseInsensitive) != 0)
        return true;
    QStringList emptied;
    for (const TItemMapItem& item : map->Items) {
        // Excluded items and tables still to be created hold no rows to delete.
        if (!item.Include || item.DestItem.compare(TItemMapItem::ToBeCreated, Qt::CaseInsensitive) == 0)
            continue;
        const QString rows = CountTargetRows(contain->Schema->DestSchema, item.DestItem);
        // Only known non-zero counts are listed: with A at 120 rows and B at 0, the message names
        // only 'A (120 rows)'; if none remain, the run starts unasked.
        if (!rows.isEmpty() && rows != u"0")
            emptied << item.DestItem + QStringLiteral(" (") + rows + QStringLiteral(" rows)");
    }
    if (emptied.isEmpty())
        return true;
    return TUserDialogs::Current().Confirm(FHost, QStringLiteral("Import type Replace deletes all rows of the target tables ")
            + emptied.join(QStringLiteral(", ")) + QStringLiteral(" before converting. Continue?"));
}

void TConvertWizard::SetRunningState(bool running)
{
    // While running, Back, Close, Save and View are disabled and only Stop is enabled; after the
    // run the states swap.
    for (const QString& name : {QStringLiteral("btnBack"), QStringLiteral("btnClose"), QStringLiteral("btnSaveConfig"),
             QStringLiteral("btnView")})
        FConvertPage->Button(name)->setEnabled(!running);
    FConvertPage->Button(QStringLiteral("btnStop"))->setEnabled(running);
}

void TConvertWizard::RunFromSummary()
{
    // Every page is checked as its Next checks it; the first that fails is shown.
    if (TDataConvertController* invalid = FMapper->ValidateAll()) {
        ShowControllerPage(*invalid);
        return;
    }
    if (!ConfirmReplace())
        return;
    // Pages are written into the session only once validation and the Replace confirmation have
    // both passed.
    FMapper->SaveAll();
    ShowPage(FConvertPage);
    SetRunningState(true);
    // Run can return after the host is gone; the guarded pointer tells whether the Convert page
    // can still be touched.
    QPointer<TWizardHost> host = FHost;
    try {
        ExecuteController().Run();
    } catch (...) {
        if (host)
            AfterRun();
        throw;
    }
    if (!host)
        return;
    AfterRun();
    // A close asked for during the run is carried out now that Run has returned.
    if (FCloseAfterRun) {
        FCloseAfterRun = false;
        FHost->close();
    }
}

void TConvertWizard::AfterRun()
{
    SetRunningState(false);
    if (FTitleBeforeStop)
        QGuiApplication::setApplicationDisplayName(*std::exchange(FTitleBeforeStop, std::nullopt));
    // The item map re-reads after each run so tables the run created show up.
    FConfiguration->Controller(TArea::ItemMap).RefreshAfterRun();
    if (RunEnded)
        RunEnded();
}

void TConvertWizard::StopRun()
{
    if (!Running())
        return;
    ExecuteController().Stop();
    // Only the first Stop of a run saves the title; a second would otherwise save the marked title
    // as the original.
    if (!FTitleBeforeStop)
        FTitleBeforeStop = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("FerroquillConvert Stop"));
}

void TConvertWizard::SaveSession()
{
    FAgent->Save();
}

void TConvertWizard::CloseFromConvertPage()
{
    // The host closes only when SaveIfChanged answers true; otherwise the Convert page stays open.
    if (FAgent->SaveIfChanged())
        FHost->close();
}

void TConvertWizard::ViewTarget()
{
    TDBObjectFactory* side = TDBGlobalStore::DestDBFactory;
    if (!side || !side->GetConnection())
        return;
    const auto& dest = FSession->DestSetOptions->Dest();
    auto* table = dynamic_cast<const TTableDestOptions*>(&dest);
    // Only a table destination has rows to show; other destinations do nothing.
    if (!table)
        return;
    auto* viewer = new TViewDataForm(FHost);
    // The viewer is parented to the host and deletes itself when closed, so each View opens a new
    // window.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->Open(*side->GetConnection(), side->GetDictionary()->GetSelectSql(table->Schema->DestSchema, table->Table->DestTable));
    viewer->show();
}

T1To1Wizard::T1To1Wizard(std::unique_ptr<TConvertTypeOptions> options)
    : TConvertWizard(std::move(options))
{
}

void T1To1Wizard::AddSourcePages()
{
    // The page kind is the item type of the source type, unlike set wizards, which use the source
    // type itself.
    AddPage(CreateWizardPage(QStringLiteral("Source"), TConvertTypeOptions::ItemTypeOf(FOptions->SourceType)));
    FSourcePage = FPages.back();
    // The first page of a one-item wizard has nowhere to go back to.
    FSourcePage->Button(QStringLiteral("btnBack"))->hide();
}

void T1To1Wizard::FillStepList()
{
    // Four steps, one per page: source, target, Summary, Convert.
    FStepList.Clear();
    FStepList.Add(QStringLiteral("Source"), QStringLiteral("Open Source"));
    FStepList.Add(QStringLiteral("Target"), QStringLiteral("Set Target"));
    FStepList.Add(QStringLiteral("Summary"), QStringLiteral("Summary"));
    FStepList.Add(QStringLiteral("Convert"), QStringLiteral("Convert Data"));
}

void TConvertWizard::AttachPackages()
{
    // Field map shares the target page; rows selection, misc and preview sit on Summary; the item
    // map falls back to the target page when there is no map page.
    FPackage->Part(TArea::Source)->Attach(FSourcePage);
    FPackage->Part(TArea::Dest)->Attach(FDestPage);
    FPackage->Part(TArea::FieldMap)->Attach(FDestPage);
    FPackage->Part(TArea::ItemMap)->Attach(FMapPage ? FMapPage : FDestPage);
    FPackage->Part(TArea::RowsSelect)->Attach(FSummaryPage);
    FPackage->Part(TArea::Misc)->Attach(FSummaryPage);
    FPackage->Part(TArea::Preview)->Attach(FSummaryPage);
    FPackage->Part(TArea::Execute)->Attach(FConvertPage);
}

namespace {

void FillSetStepList(TNameValueList& steps, bool withMap)
{
    steps.Clear();
    steps.Add(QStringLiteral("Open Source"), QStringLiteral("Open Source Set"));
    // With a map page there are five steps, without it four, matching the pages each wizard adds.
    if (withMap) {
        steps.Add(QStringLiteral("Target"), QStringLiteral("Set Target Set"));
        steps.Add(QStringLiteral("Map"), QStringLiteral("Map Items"));
    } else {
        steps.Add(QStringLiteral("Target"), QStringLiteral("Set Target"));
    }
    steps.Add(QStringLiteral("Summary"), QStringLiteral("Summary"));
    steps.Add(QStringLiteral("Convert"), QStringLiteral("Convert Data"));
}

} // namespace

void TSetWizard::AddSourcePages()
{
    AddPage(CreateWizardPage(QStringLiteral("SourceSet"), FOptions->SourceType));
    FSourcePage = FPages.back();
}

TNTo1Wizard::TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> options)
    : TSetWizard(std::move(options))
{
}

void TNTo1Wizard::FillStepList()
{
    FillSetStepList(FStepList, false);
}

void TNTo1Wizard::PrepareSession()
{
    // Every table goes into the one destination, through the writer the first table prepared.
    FSession->DestSetOptions->Dest().InSet = true;
}

TNToNWizard::TNToNWizard(std::unique_ptr<TConvertTypeOptions> options)
    : TSetWizard(std::move(options))
{
}

void TNToNWizard::AddMapPage()
{
    // Build calls this right after the target page, so the map page lands between it and Summary.
    AddPage(CreateWizardPage(QStringLiteral("Map"), FOptions->DestType));
    FMapPage = FPages.back();
}

void TNToNWizard::FillStepList()
{
    FillSetStepList(FStepList, true);
}

void TNToNWizard::PrepareExecutePage()
{
    FConvertPage->Button(QStringLiteral("btnView"))->setText(QObject::tr("View Last"));
}

void TNToNWizard::DestinationNext()
{
    // Unlike the base, only Dest is validated and saved, and the next page is the map rather than
    // Summary.
    if (!FConfiguration->Controller(TArea::Dest).Validate())
        return;
    FConfiguration->Controller(TArea::Dest).SaveSessionOptions();
    ShowPage(FMapPage);
}
