// The row loop with its stop rules.
#include "convert/IterativeConverter.h"

#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>

namespace {

TLogger& Log()
{
    return TLog::GlobalLogger();
}

constexpr int kLoggedErrorsPerItem = 5;

} // namespace

TIterativeConverter::TIterativeConverter() = default;
TIterativeConverter::~TIterativeConverter() = default;

QString TIterativeConverter::MessageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const TException*>(&error))
        return own->Message();
    return QString::fromUtf8(error.what());
}

void TIterativeConverter::Execute()
{
    FailureText.clear();
    // An item that fails before it starts must not report the counts of the item before.
    FStatus.RowsRead = FStatus.Processed = FStatus.ErrorCount = FStatus.NotConverted = 0;
    try {
        Init();
        StartConvert();
        Loop();
        EndConvert();
    } catch (const std::exception& error) {
        FailureText = MessageOf(error);
        RunDone(true);
        throw;
    } catch (...) {
        FailureText = QStringLiteral("unexpected failure");
        RunDone(true);
        throw;
    }
    RunDone(false);
}

void TIterativeConverter::RunDone(bool failed)
{
    try {
        Done(failed);
    } catch (const std::exception& error) {
        // Closing the reader must not hide what the item did; the item's own failure, if any, goes on.
        Log().Error(QStringLiteral("The item could not be finished cleanly: ") + MessageOf(error));
    }
}

void TIterativeConverter::StartConvert()
{
    FStopped = false;
    LoggedErrors = 0;
    CalcTotalRows();
    FStatus.Start();
    FLastPump = FStatus.StartTick;
}

void TIterativeConverter::EndConvert()
{
    if (!FStopped)
        FStatus.FixTotal();
    FStatus.End();
}

void TIterativeConverter::Loop()
{
    LoopCount = 0;
    // The step is kept as a plain pointer per row and named in CurrentStep once the loop is
    // left, whether it ended or a step raised.
    const char* step = "HasNext";
    CurrentStep = QLatin1String(step);
    const auto nameStep = qScopeGuard([&] { CurrentStep = QLatin1String(step); });
    while (HasNext() && !ShouldStop()) {
        step = "ConvertOneRecord";
        ConvertOneRecord();
        step = "DoAfterConvertOneRecord";
        DoAfterConvertOneRecord();
        step = "Next";
        Next();
        ++LoopCount;
    }
}

bool TIterativeConverter::ShouldStop()
{
    if (FStopped)
        return true;
    // 0 allows no failing row: the first one stops the item.
    if (ErrorsToAllow >= 0 && FStatus.ErrorCount > ErrorsToAllow) {
        FStatus.Message = QStringLiteral("Maximum error count (%1) exceeded. ").arg(ErrorsToAllow);
        Log().Info(FStatus.Message);
        FStatus.FireMessage();
        return true;
    }
    return !IsCountUnknown() && FStatus.TotalRows < RecNo();
}

void TIterativeConverter::DoAfterConvertOneRecord()
{
    // The row converter counts what it stored (Processed) itself.
    FStatus.FireProgress();
    LetOutsideIn();
}

void TIterativeConverter::LetOutsideIn()
{
    if (!FWindowMode) {
        if (TStopSignals::Requested() && !FStopped) {
            if (OnStopSignal)
                OnStopSignal();
            else
                Stop();
        }
        return;
    }
    const double now = TConvertStatus::Now();
    if (now - FLastPump < kPumpIntervalMs)
        return;
    FLastPump = now;
    QCoreApplication::processEvents();
}

void TIterativeConverter::ReportError(const QString& text, const std::exception& error)
{
    const QString message = MessageOf(error);
    FStatus.ErrorText = text + QStringLiteral("\r\n") + message;
    FStatus.FireError();
    if (LoggedErrors < kLoggedErrorsPerItem) {
        Log().Error(message);
        ++LoggedErrors;
    }
}

void TIterativeConverter::ReportRecordError(const QString& message)
{
    // The message names its row itself ("Row N: ..."), as on the command line: a reader's
    // position in front of it would give one failure two row numbers.
    FStatus.ErrorText = message;
    FStatus.FireError();
    Log().Error(message);
}
