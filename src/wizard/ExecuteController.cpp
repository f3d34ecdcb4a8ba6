/*
 * Runs the conversion from the wizard's execute page. T1ItemExecuteController builds a progress
 * view over the bar and labels, a GUI monitor over that view, and an outputer whose lines go to
 * the output memo. Run checks both connections, creates the executor once and reuses it, gives it
 * the session and outputer, and executes; Stop sets a flag and forwards the request while a run is
 * active. TNItemExecuteController adds a batch outputer, writing into a tables grid when the page
 * has one and to a second progress bar otherwise, and extends the stopped message with item
 * counts.
 */
#include "wizard/ExecuteController.h"

#include "convert/BatchOutputer.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "core/DBGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ConvertTypeOptions.h"
#include "platform/Exception.h"
#include "wizard/GridBatchOutputer.h"
#include "wizard/UIPackage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>

int TOutputProgressView::BarMaximum() const
{
    return FBar->maximum();
}

void TOutputProgressView::SetBarMaximum(int maximum)
{
    FBar->setMaximum(maximum);
}

void TOutputProgressView::SetBarPosition(int position)
{
    FBar->setValue(position);
}

QString TOutputProgressView::ProgressText() const
{
    return FNotify->text();
}

void TOutputProgressView::SetProgressText(const QString& text)
{
    FNotify->setText(text);
    FNotify->setToolTip(text);
}

void TOutputProgressView::SetPercentText(const QString& text)
{
    FPercent->setText(text);
}

void TOutputProgressView::SetMessageText(const QString& text)
{
    FMessage->setText(text);
    FMessage->setToolTip(text);
}

// E.g. a bar at 100 of 100 becomes 100 of 101, so it no longer reads as full.
void TOutputProgressView::ShowStopped(const QString& done)
{
    // A count that was not known beforehand made the bar's end the rows read: the rest is unknown.
    if (FBar->maximum() > 0 && FBar->value() >= FBar->maximum())
        FBar->setMaximum(FBar->value() + 1);
    // A busy bar (no count) stops moving and reads as not done.
    if (FBar->maximum() == 0) {
        FBar->setRange(0, 1);
        FBar->setValue(0);
    }
    SetPercentText(QStringLiteral("Stopped"));
    SetMessageText(done);
}

T1ItemExecuteController::T1ItemExecuteController() = default;
T1ItemExecuteController::~T1ItemExecuteController() = default;

// Throws when no session has been given to the page.
TConvertSession& T1ItemExecuteController::Session() const
{
    if (!RunSession)
        throw TException(QStringLiteral("The Convert page has no session"));
    return *RunSession;
}

TExecuteUIPackage& T1ItemExecuteController::Controls() const
{
    return TPartUIPackage::As<TExecuteUIPackage>(Package);
}

// Null when the executor is not a TConvertSessionExecutor, so the hooks that need one are skipped.
TConvertSessionExecutor* T1ItemExecuteController::Executor() const
{
    return dynamic_cast<TConvertSessionExecutor*>(FExecutor.get());
}

void T1ItemExecuteController::CreateView()
{
    TExecuteUIPackage& controls = Controls();
    FProgressView = std::make_unique<TOutputProgressView>(controls.pbConvert, controls.lblNotify, controls.lblPercent,
        controls.lblMessage);
    FMonitor = std::make_unique<TGUIProgressMonitor>(*FProgressView);
    FOutputer = std::make_unique<TProgressConvertOutputer>(*FMonitor);
    QPlainTextEdit* output = controls.memOutput;
    FOutputer->AppendToList = [output](const QString& line) { output->appendPlainText(line); };
    FOutputer->ClearList = [output] { output->clear(); };
}

// Each side needs a factory, a logon, and a successful EnsureConnected; the first failure ends the
// check with false.
bool T1ItemExecuteController::ConnectionsUsable()
{
    for (TDBObjectFactory* side : {TDBGlobalStore::SourceDBFactory, TDBGlobalStore::DestDBFactory}) {
        if (!side || !side->GetLogon() || !side->GetLogon()->EnsureConnected())
            return false;
    }
    return true;
}

bool T1ItemExecuteController::Run()
{
    if (!ConnectionsUsable()) {
        Controls().memOutput->appendPlainText(QStringLiteral("Can not connect to the databases; nothing converted."));
        return false;
    }
    TConvertSession& session = Session();
    // The executor is created on the first run only and reused on later runs.
    if (!FExecutor) {
        FExecutor = session.Factory().CreateExecutor(session.FileName);
        // The wizard is a window: the run lets the window in between rows, so Stop reaches it.
        if (TConvertSessionExecutor* executor = Executor())
            executor->WindowModeProbe = [] { return true; };
    }
    FExecutor->SetSession(&session);
    FExecutor->SetOutputer(FOutputer.get());
    if (TConvertSessionExecutor* executor = Executor())
        PrepareExecutor(*executor);
    FOutputer->FileName = session.MiscOptions->LogFile;
    FOutputer->Clear();
    FOutputer->WriteLine(QStringLiteral("Converting..."));
    FRunning = true;
    FStopRequested = false;
    // The scope guard clears FRunning even if Execute throws, so Stop acts only during a run.
    const auto end = qScopeGuard([this] { FRunning = false; });
    FExecutor->Execute();
    // The stopped message shows only when Stop was asked for during this run.
    if (FStopRequested) {
        if (TConvertSessionExecutor* executor = Executor())
            ShowStopped(*executor);
    }
    return true;
}

void T1ItemExecuteController::Stop()
{
    if (FRunning && FExecutor) {
        FStopRequested = true;
        FExecutor->Stop();
    }
}

void T1ItemExecuteController::ShowStopped(const TConvertSessionExecutor& executor)
{
    FProgressView->ShowStopped(QStringLiteral("Stopped: %1 records written; the rest was not converted.").arg(executor.TotalRecords()));
}

TNItemExecuteController::TNItemExecuteController() = default;
TNItemExecuteController::~TNItemExecuteController() = default;

// A page with a tables grid reports each item in its rows; otherwise a second set of bar and
// labels shows the progress over the items.
void TNItemExecuteController::CreateView()
{
    T1ItemExecuteController::CreateView();
    auto& controls = TPartUIPackage::As<TBatchExecuteUIPackage>(Package);
    if (controls.grdTables) {
        const auto& columns = controls.ItemColumns;
        FBatchOutputer = std::make_unique<TGridBatchOutputer>(
            *controls.grdTables, TGridBatchOutputer::TColumns {columns.Item, columns.Result, columns.Rows, columns.Dest});
        return;
    }
    FBatchView = std::make_unique<TOutputProgressView>(controls.pbBatch, controls.lblBatchNotify, controls.lblBatchPercent,
        controls.lblBatchMessage);
    FBatchMonitor = std::make_unique<TGUIProgressMonitor>(*FBatchView);
    FBatchOutputer = std::make_unique<TProgressBatchOutputer>(*FBatchMonitor);
}

// The batch monitor exists only without a tables grid, so only then does it get the unit word.
void TNItemExecuteController::PrepareExecutor(TConvertSessionExecutor& executor)
{
    // The bar over the items counts in the set's word ("tables").
    if (FBatchMonitor)
        FBatchMonitor->UnitWord = TConvertTypeOptions::ItemKindWord(Session().ConvertTypeOptions->SourceType);
    executor.SetBatchOutputer(FBatchOutputer.get());
}

// In bar mode the batch labels read, e.g., "Stopped: 3 of 5 tables done, 1200 records written."
void TNItemExecuteController::ShowStopped(const TConvertSessionExecutor& executor)
{
    T1ItemExecuteController::ShowStopped(executor);
    if (!FBatchView)
        return;
    const QString word = TConvertTypeOptions::ItemKindWord(Session().ConvertTypeOptions->SourceType);
    const QString done = QStringLiteral("Stopped: %1 of %2 %3 done, %4 records written.")
                             .arg(executor.SucceededItems().size())
                             .arg(executor.ItemCount())
                             .arg(word)
                             .arg(executor.TotalRecords());
    // The line of the run's total would read as a finished run.
    FBatchView->SetProgressText(done);
    FBatchView->ShowStopped(done);
}
