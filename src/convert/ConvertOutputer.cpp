// The line outputers of a session run: log file and execute page.
#include "convert/ConvertOutputer.h"

#include "convert/ConvertStatus.h"
#include "convert/ProgressMonitor.h"
#include "log/Log.h"

TOutputer::TOutputer() = default;

TOutputer::~TOutputer() = default;

void TOutputer::WriteLine(const QString& text)
{
    // With no file name there is nowhere to write, so the line is dropped and any open appender is
    // left as it is.
    if (FileName.isEmpty())
        return;
    // One appender for the run's lines, its file kept open; made again when the name changes.
    if (!FFileAppender || FFileAppender->FileName() != FileName)
        FFileAppender = std::make_unique<TFileLogAppender>(FileName);
    FFileAppender->Append(text);
}

void TOutputer::WriteError(const QString& what, const QString& message)
{
    // An empty step name gives only the message line. A failed step with a reason gives two lines,
    // the step first.
    if (!what.isEmpty())
        WriteLine(what);
    WriteLine(message);
}

void TConvertOutputer::Attach()
{
    // Status must be set before this call, because it is dereferenced unchecked. Each handler it
    // held is replaced, and each lambda captures this, so the handlers must be cleared before the
    // outputer goes away.
    Status->OnError = [this](TConvertStatus&) { ShowError(); };
    Status->OnMessage = [this](TConvertStatus&) { ShowMessage(); };
    Status->OnStart = [this](TConvertStatus&) { ItemStarted(); };
    Status->OnEnd = [this](TConvertStatus&) { ItemEnded(); };
    Status->OnProgress = [this](TConvertStatus&) { ItemProgress(); };
}

// ---- TLogConvertOutputer

void TLogConvertOutputer::ShowError()
{
    WriteLine(Status->ErrorText);
}

void TLogConvertOutputer::ShowMessage()
{
    WriteLine(Status->Message);
}

void TLogConvertOutputer::ItemEnded()
{
    // Descriptions are written as a pair or not at all. If either one is empty, neither is
    // written.
    if (!Status->SourceDescription.isEmpty() && !Status->DestDescription.isEmpty()) {
        WriteLine(Status->SourceDescription);
        WriteLine(Status->DestDescription);
    }
    // For example, Processed 250 and ErrorCount 3 give "250 records    Elapsed: " plus the elapsed
    // text, then ".  3 rows can not convert.".
    QString line = QString::number(Status->Processed) + QStringLiteral(" records    Elapsed: ") + FormatElapsed(Status->Elapsed());
    if (Status->ErrorCount > 0)
        line += QStringLiteral(".  %1 rows can not convert.").arg(Status->ErrorCount);
    WriteLine(line);
    // Each trailing line is written only when its count is above zero or its text is non-empty,
    // always in this order.
    if (Status->Substituted > 0)
        WriteLine(Status->SubstitutionText());
    if (Status->Rounded > 0)
        WriteLine(Status->RoundingText());
    if (!Status->Verified.isEmpty())
        WriteLine(Status->Verified);
    if (!Status->Kept.isEmpty())
        WriteLine(Status->Kept);
}

// ---- TProgressConvertOutputer

int TProgressConvertOutputer::StepFor(int totalRows)
{
    // For example, 50 rows give 1 and 250 give (250+99)/100 = 3. At 10000 rows both formulas give
    // 100, so the step runs from 1 to 100. Zero or negative totals give 1.
    if (totalRows < 100)
        return 1;
    if (totalRows <= 10000)
        return (totalRows + 99) / 100;
    return 100;
}

void TProgressConvertOutputer::Clear()
{
    // ClearList may be unset, and then only the monitor is reset.
    if (ClearList)
        ClearList();
    Monitor.Reset();
}

void TProgressConvertOutputer::WriteLine(const QString& text)
{
    // The list gets the line first. The base then writes it to the file only when FileName is set.
    if (AppendToList)
        AppendToList(text);
    TOutputer::WriteLine(text);
}

void TProgressConvertOutputer::ShowError()
{
    // Messages get no line of their own here; ItemEnded shows Status->Message on the monitor
    // instead.
    WriteLine(Status->ErrorText);
}

void TProgressConvertOutputer::ItemStarted()
{
    // The start tick and the total are set before the step is chosen and progress is put back to 0
    // for the new item.
    Monitor.StartTick = TConvertStatus::Now();
    Monitor.SetTotal(Status->TotalRows);
    Monitor.SetStep(StepFor(Status->TotalRows));
    Monitor.Progress(0);
}

void TProgressConvertOutputer::ItemProgress()
{
    Monitor.Progress(Status->Processed);
}

void TProgressConvertOutputer::ItemEnded()
{
    // The total is set again from the status as it stands at the end of the item, not only from
    // the value seen in ItemStarted.
    Monitor.SetTotal(Status->TotalRows);
    Monitor.Finish(Status->Processed);
    QString text = QString::number(Status->Processed) + QStringLiteral(" records,    Elapsed: ") + FormatElapsed(Status->Elapsed());
    if (!Status->SourceDescription.isEmpty() && !Status->DestDescription.isEmpty())
        text += QStringLiteral(".    ") + Status->SourceDescription + QStringLiteral(",    ") + Status->DestDescription;
    // The separator is always appended, so the text ends with ".    " even when there are no
    // errors.
    text += QStringLiteral(".    ");
    if (Status->ErrorCount > 0)
        text += QStringLiteral("%1 rows can not convert.").arg(Status->ErrorCount);
    Monitor.ShowProgressText(text);
    WriteLine(text);
    if (Status->Substituted > 0)
        WriteLine(Status->SubstitutionText());
    if (Status->Rounded > 0)
        WriteLine(Status->RoundingText());
    if (!Status->Verified.isEmpty())
        WriteLine(Status->Verified);
    if (!Status->Kept.isEmpty())
        WriteLine(Status->Kept);
    QString message;
    // With both an error text and a message, the monitor shows "Error, please see log.    "
    // followed by the message. With neither, nothing is shown.
    if (!Status->ErrorText.isEmpty())
        message = QStringLiteral("Error, please see log.    ");
    message += Status->Message;
    if (!message.isEmpty())
        Monitor.ShowMessage(message);
}
