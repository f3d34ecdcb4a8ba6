// Progress texts and the rules by which a progress bar is redrawn.
#include "convert/ProgressMonitor.h"

#include "convert/ConvertStatus.h"

#include <algorithm>
#include <cmath>

QString FormatElapsed(double milliseconds)
{
    // Rounding the whole time first carries 59.6 s into the next minute instead of showing ":60".
    const qint64 total = qint64(std::nearbyint(std::max(0.0, milliseconds) / 1000.0)); // ties to even
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total % 3600 / 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

void TGUIProgressMonitor::SetTotal(int count)
{
    CountUnknown = count == -1;
    FView.SetBarMaximum(CountUnknown ? 0 : count);
    Total = count;
}

void TGUIProgressMonitor::SetPosition(int count)
{
    // Without a count the bar stays busy: a bar at count of count + 1 read as all but done from
    // the first row on.
    if (CountUnknown)
        return;
    FView.SetBarPosition(std::clamp(count, 0, std::max(0, FView.BarMaximum())));
}

void TGUIProgressMonitor::ShowPercent(int count)
{
    double percent = std::nearbyint(double(count) * 100.0 / Total);
    // Rounding never makes rows still missing read as all of them.
    if (count < Total)
        percent = std::min(percent, 99.0);
    FView.SetPercentText(QStringLiteral("%1 %").arg(percent, 0, 'f', 0));
}

void TGUIProgressMonitor::Progress(int count)
{
    if (count % Step() != 0)
        return;
    SetPosition(count);
    QString totalText;
    if (Total <= 0) {
        totalText = QStringLiteral("> ") + QString::number(count);
    } else {
        ShowPercent(count);
        totalText = QString::number(Total);
    }
    const double elapsed = TConvertStatus::Now() - StartTick;
    QString text = QString::number(count) + u' ' + UnitWord + QStringLiteral(" / ") + totalText + u' ' + UnitWord
        + QStringLiteral("    Elapsed: ") + FormatElapsed(elapsed);
    // No time left is named without a count to measure it by.
    if (Total > 0) {
        const double remaining = count != 0 ? elapsed / (double(count) / Total) - elapsed : 0;
        text += QStringLiteral("    Remaining: ") + (count != 0 ? FormatElapsed(remaining) : QStringLiteral("--:--:--"));
    }
    FView.SetProgressText(text);
}

void TGUIProgressMonitor::Finish(int count)
{
    // The end is known now: the bar is full.
    if (CountUnknown)
        FView.SetBarMaximum(count);
    FView.SetBarPosition(std::clamp(count, 0, std::max(0, FView.BarMaximum())));
    if (Total > 0)
        ShowPercent(count);
}

void TGUIProgressMonitor::Reset()
{
    FView.SetBarPosition(0);
    FView.SetProgressText(QString());
    FView.SetPercentText(QString());
    FView.SetMessageText(QString());
}

void TGUIProgressMonitor::AppendProgressText(const QString& text)
{
    FView.SetProgressText(FView.ProgressText() + QStringLiteral("    ") + text);
}
