// Counters and events of the item being converted.
#include "convert/ConvertStatus.h"

#include <chrono>

// Milliseconds as a double from the steady clock; only the difference between two readings means
// anything, as in Elapsed or EndTick minus StartTick.
double TConvertStatus::Now()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TConvertStatus::Start()
{
    // Every counter and text left by the previous item is cleared before OnStart fires, so
    // listeners see zeros; TotalRows and the two descriptions are kept as they were set.
    RowsRead = 0;
    Processed = 0;
    ErrorCount = 0;
    NotConverted = 0;
    Substituted = 0;
    SubstitutedPlaces.clear();
    Rounded = 0;
    RoundedPlaces.clear();
    Verified.clear();
    Kept.clear();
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
    // Only an error-free run corrects the total: TotalRows 100 with Processed 97 and no errors
    // becomes 97, and an unknown -1 becomes Processed too; with one error it stays 100.
    if (Processed != TotalRows && ErrorCount == 0)
        TotalRows = Processed;
}

QString TConvertStatus::SubstitutionText() const
{
    if (Substituted <= 0)
        return QString();
    QString text = (Substituted == 1 ? QStringLiteral("1 value holds") : QStringLiteral("%1 values hold").arg(Substituted))
        + QStringLiteral(" \"?\" for characters the code page of the target cannot hold");
    if (SubstitutedPlaces.isEmpty())
        return text + u'.';
    text += QStringLiteral(": ") + SubstitutedPlaces.join(QStringLiteral("; "));
    // The places list holds only the first few values, so a larger count ends with "; ...":
    // Substituted 7 with 5 places ends "; ...", while 2 with 2 places ends with ".".
    return text + (Substituted > SubstitutedPlaces.size() ? QStringLiteral("; ...") : QStringLiteral("."));
}

double TConvertStatus::Elapsed() const
{
    // Measured against the clock now, not EndTick, so the value keeps growing after End.
    return Now() - StartTick;
}

QString TConvertStatus::RoundingText() const
{
    if (Rounded <= 0)
        return QString();
    QString text = (Rounded == 1 ? QStringLiteral("1 value is") : QStringLiteral("%1 values are").arg(Rounded))
        + QStringLiteral(" rounded to what their fields keep");
    if (RoundedPlaces.isEmpty())
        return text + u'.';
    text += QStringLiteral(": ") + RoundedPlaces.join(QStringLiteral("; "));
    // Same rule as SubstitutionText: "; ..." only when more values were rounded than places were
    // kept.
    return text + (Rounded > RoundedPlaces.size() ? QStringLiteral("; ...") : QStringLiteral("."));
}
