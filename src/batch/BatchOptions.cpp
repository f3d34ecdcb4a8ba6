// Batch files that run a saved session unattended.
#include "batch/BatchOptions.h"

#include "db/LogonOption.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace {
QString& ExeNameOverride()
{
    static QString path;
    return path;
}

#ifdef _WIN32
constexpr bool kShellScript = false;
#else
constexpr bool kShellScript = true;
#endif
} // namespace

QString TBatchOptions::ExeName()
{
    return ExeNameOverride().isEmpty() ? QCoreApplication::applicationFilePath() : ExeNameOverride();
}

void TBatchOptions::SetExeName(const QString& path)
{
    ExeNameOverride() = path;
}

QString TBatchOptions::ShellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString TBatchOptions::CommandLine() const
{
    if (kShellScript)
        return ShellQuote(ExeName()) + QStringLiteral("  ") + Kind + u'=' + ShellQuote(SessionFile)
            + QStringLiteral(" logfile=") + ShellQuote(LogFileName);
    return u'"' + ExeName() + QStringLiteral("\"  ") + Kind + QStringLiteral("=\"") + SessionFile
        + QStringLiteral("\" logfile=\"") + LogFileName + u'"';
}

bool TBatchOptions::Validate()
{
    if (SessionFile.isEmpty())
        ErrorMessage = QStringLiteral("Please enter sessoin file name.");
    else if (LogFileName.isEmpty())
        ErrorMessage = QStringLiteral("Please enter log file name.");
    else if (BatchFile.isEmpty())
        ErrorMessage = QStringLiteral("Please enter batch file name.");
    else
        return true;
    return false;
}

void TBatchOptions::Execute()
{
    QByteArray bytes;
    if (kShellScript)
        bytes = QStringLiteral("#!/bin/sh\n%1\n").arg(CommandLine()).toUtf8();
    else
        bytes = TTextConverter::ForCodePage(TSystemCodePage::Ansi()).Encode(CommandLine() + QStringLiteral("\r\n"));
    QSaveFile file(BatchFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TException(QStringLiteral("Can not write batch file \"%1\": %2").arg(BatchFile, file.errorString()));
    if (kShellScript) {
        const auto executable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        if (!QFile::setPermissions(BatchFile, QFile::permissions(BatchFile) | executable))
            throw TException(QStringLiteral("Can not make batch file \"%1\" executable").arg(BatchFile));
    }
}

bool TLogonBatchOptions::Validate()
{
    for (TLogonOption* option : {SourceLogonOption, DestLogonOption}) {
        if (option && !option->Validate()) {
            ErrorMessage = option->ErrorMessage;
            return false;
        }
    }
    return TBatchOptions::Validate();
}

void TLogonBatchOptions::Execute()
{
    if (SourceLogonOption)
        SourceLogonOption->SaveToIni(SessionFile, QStringLiteral("SourceDB"));
    if (DestLogonOption)
        DestLogonOption->SaveToIni(SessionFile, QStringLiteral("TargetDB"));
    TBatchOptions::Execute();
}
