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
    if (CountUnknown)
        FView.SetBarMaximum(count + 1);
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
    const double remaining = count != 0 && Total != 0 ? elapsed / (double(count) / Total) - elapsed : 0;
    FView.SetProgressText(QString::number(count) + u' ' + UnitWord + QStringLiteral(" / ") + totalText + u' ' + UnitWord
        + QStringLiteral("    Elapsed: ") + FormatElapsed(elapsed) + QStringLiteral("    Remaining: ")
        + FormatElapsed(remaining));
}

void TGUIProgressMonitor::Finish(int count)
{
    SetPosition(count);
    if (CountUnknown)
        FView.SetBarMaximum(count);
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
