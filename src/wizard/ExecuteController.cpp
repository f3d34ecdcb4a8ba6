#include "wizard/ExecuteController.h"

#include "core/SessionObjectFactory.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "options/ConvertRowsSelectOptions.h"
#include "platform/Exception.h"
#include "wizard/UIPackage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

int TOutputProgressView::BarMaximum() const
{
    return FPackage.pbConvert->maximum();
}

void TOutputProgressView::SetBarMaximum(int maximum)
{
    FPackage.pbConvert->setMaximum(maximum);
}

void TOutputProgressView::SetBarPosition(int position)
{
    FPackage.pbConvert->setValue(position);
}

QString TOutputProgressView::ProgressText() const
{
    return FPackage.lblNotify->text();
}

void TOutputProgressView::SetProgressText(const QString& text)
{
    FPackage.lblNotify->setText(text);
    FPackage.lblNotify->setToolTip(text);
}

void TOutputProgressView::SetPercentText(const QString& text)
{
    FPackage.lblPercent->setText(text);
}

void TOutputProgressView::SetMessageText(const QString& text)
{
    FPackage.lblMessage->setText(text);
    FPackage.lblMessage->setToolTip(text);
}

T1ItemExecuteController::T1ItemExecuteController() = default;
T1ItemExecuteController::~T1ItemExecuteController() = default;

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

TConvertSessionExecutor* T1ItemExecuteController::Executor() const
{
    return dynamic_cast<TConvertSessionExecutor*>(FExecutor.get());
}

void T1ItemExecuteController::CreateView()
{
    TExecuteUIPackage& controls = Controls();
    FProgressView = std::make_unique<TOutputProgressView>(controls);
    FMonitor = std::make_unique<TGUIProgressMonitor>(*FProgressView);
    FOutputer = std::make_unique<TProgressConvertOutputer>(*FMonitor);
    QPlainTextEdit* output = controls.memOutput;
    FOutputer->AppendToList = [output](const QString& line) { output->appendPlainText(line); };
    FOutputer->ClearList = [output] { output->clear(); };
}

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
    if (!FExecutor) {
        FExecutor = session.Factory().CreateExecutor(session.FileName);
        // The wizard is a window: the run lets the window in between rows, so Stop reaches it.
        if (TConvertSessionExecutor* executor = Executor())
            executor->WindowModeProbe = [] { return true; };
    }
    FExecutor->SetSession(&session);
    FExecutor->SetOutputer(FOutputer.get());
    FOutputer->FileName = session.MiscOptions->LogFile;
    FOutputer->Clear();
    FOutputer->WriteLine(QStringLiteral("Converting..."));
    FRunning = true;
    struct TRunEnd {
        bool& Running;
        ~TRunEnd() { Running = false; }
    } end {FRunning};
    FExecutor->Execute();
    return true;
}

void T1ItemExecuteController::Stop()
{
    if (FRunning && FExecutor)
        FExecutor->Stop();
}
