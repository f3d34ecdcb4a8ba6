// Counters and events of the item being converted.
#include "convert/ConvertStatus.h"

#include <chrono>

double TConvertStatus::Now()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TConvertStatus::Start()
{
    Processed = 0;
    ErrorCount = 0;
    Message.clear();
    ErrorText.clear();
    StartTick = Now();
    Fire(OnStart);
}

void TConvertStatus::End()
{
    EndTick = Now();
    Fire(OnEnd);
}

void TConvertStatus::FixTotal()
{
    if (Processed != TotalRows && ErrorCount == 0)
        TotalRows = Processed;
}

double TConvertStatus::Elapsed() const
{
    return Now() - StartTick;
}
