// The per-item result outputers of sessions of many items.
#include "convert/BatchOutputer.h"

#include "convert/ConvertStatus.h"
#include "convert/ProgressMonitor.h"

TProgressBatchOutputer::TProgressBatchOutputer(TGUIProgressMonitor& monitor)
    : FMonitor(monitor)
{
    // Each item advances the bar by one.
    FMonitor.SetStep(1);
}

void TProgressBatchOutputer::Reset()
{
    FMonitor.Reset();
    // The session's elapsed time is measured from here.
    FMonitor.StartTick = TConvertStatus::Now();
    FItemName.clear();
    FDestName.clear();
    FRecords = 0;
    FDone = 0;
}

void TProgressBatchOutputer::SetItemCount(int count)
{
    FMonitor.SetTotal(count);
}

void TProgressBatchOutputer::BeginItem(const QString& name)
{
    FItemName = name;
    FDestName.clear();
    FRecords = 0;
}

void TProgressBatchOutputer::SetResult(const QString& state)
{
    // Every state but exactly "Failed" counts the item as done.
    if (state != QLatin1String("Failed"))
        ++FDone;
}

void TProgressBatchOutputer::SetDestName(const QString& name)
{
    FDestName = name;
    // The bar moves only when both names are known, and it shows the items already done: after
    // three done, the fourth item's SetDestName shows 3.
    if (!FItemName.isEmpty() && !FDestName.isEmpty())
        FMonitor.Progress(FDone);
}

void TProgressBatchOutputer::SetTotalRecords(int count)
{
    FMonitor.AppendProgressText(QStringLiteral("Total Records: %1").arg(count));
}

void TProgressBatchOutputer::ShowMessage(const QString& text)
{
    FMonitor.ShowMessage(text);
}
