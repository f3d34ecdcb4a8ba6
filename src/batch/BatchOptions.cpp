// Batch files that run a saved session unattended.
#include "batch/BatchOptions.h"

#include "db/LogonOption.h"
#include "platform/Exception.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Function-local static behind ExeName and SetExeName; while it is empty the running program's
// path is used, so setting an empty path undoes an override.
QString& ExeNameOverride()
{
    static QString path;
    return path;
}

#ifdef _WIN32
// Chooses between the sh script and the one-line .bat in both CommandLine and Execute.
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

// Inside single quotes sh takes every character literally, so each quote closes the run, adds an
// escaped quote and reopens: it's becomes 'it'\''s'.
QString TBatchOptions::ShellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Kind itself is never quoted. For sh, program /opt/f, session a.ini and log a.log give '/opt/f'
// session='a.ini' logfile='a.log'. The Windows form wraps each path in double quotes instead.
QString TBatchOptions::CommandLine() const
{
    if (kShellScript)
        return ShellQuote(ExeName()) + QStringLiteral("  ") + Kind + u'=' + ShellQuote(SessionFile)
            + QStringLiteral(" logfile=") + ShellQuote(LogFileName);
    return u'"' + ExeName() + QStringLiteral("\"  ") + Kind + QStringLiteral("=\"") + SessionFile
        + QStringLiteral("\" logfile=\"") + LogFileName + u'"';
}

// Every condition is evaluated when the array is built, but only the first failing one, in this
// order, is reported. An empty name is therefore reported as missing before the file-existence and
// same-file checks.
bool TBatchOptions::Validate()
{
    const struct {
        bool Fails;
        TFile File;
        QString Message;
    } checks[] = {
        {SessionFile.isEmpty(), TFile::Session, QStringLiteral("Please enter sessoin file name.")},
        {LogFileName.isEmpty(), TFile::Log, QStringLiteral("Please enter log file name.")},
        {BatchFile.isEmpty(), TFile::Batch, QStringLiteral("Please enter batch file name.")},
        {!QFileInfo(SessionFile).isFile(), TFile::Session,
            QStringLiteral("Session file \"%1\" does not exist; save the session first.").arg(SessionFile)},
        {SameFile(BatchFile, SessionFile), TFile::Batch,
            QStringLiteral("Batch file \"%1\" is the session file; choose another name.").arg(BatchFile)},
        {SameFile(LogFileName, SessionFile) || SameFile(LogFileName, BatchFile), TFile::Log,
            QStringLiteral("Log file \"%1\" is the session or the batch file; choose another name.").arg(LogFileName)},
    };
    for (const auto& check : checks) {
        if (check.Fails) {
            ErrorMessage = check.Message;
            FaultyFile = check.File;
            return false;
        }
    }
    // Success resets FaultyFile but leaves ErrorMessage as it was.
    FaultyFile = TFile::None;
    return true;
}

// Comparing absolute paths catches names that do not exist yet, such as a batch file still to be
// written. Canonical paths are compared only when both files exist, because Qt gives an empty
// canonical path for a missing file and two empty paths would match.
bool TBatchOptions::SameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.absoluteFilePath() == second.absoluteFilePath()
        || (first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath());
}

// The script is UTF-8 with a shebang line; the .bat is encoded in the ANSI code page and ends in
// CRLF.
void TBatchOptions::Execute()
{
    QByteArray bytes;
    if (kShellScript)
        bytes = QStringLiteral("#!/bin/sh\n%1\n").arg(CommandLine()).toUtf8();
    else
        bytes = TTextConverter::ForCodePage(TSystemCodePage::Ansi()).Encode(CommandLine() + QStringLiteral("\r\n"));
    // Its command line may be edited to hold a password: a new batch file is owner-only, and the
    // save keeps the mode of a file it replaces.
    TOwnerOnlyFile::CreateIfMissing(BatchFile);
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves any
    // earlier batch file as it was.
    QSaveFile file(BatchFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TException(QStringLiteral("Can not write batch file \"%1\": %2").arg(BatchFile, file.errorString()));
    // The execute bits mirror the read bits: mode 0640 gains 0100 and 0010, giving 0750.
    if (kShellScript) {
        // Executable by whoever may read it, and by nobody else.
        const QFile::Permissions mode = QFile::permissions(BatchFile);
        QFile::Permissions executable = QFile::ExeOwner;
        if (mode.testFlag(QFile::ReadGroup))
            executable |= QFile::ExeGroup;
        if (mode.testFlag(QFile::ReadOther))
            executable |= QFile::ExeOther;
        if (!QFile::setPermissions(BatchFile, mode | executable))
            throw TException(QStringLiteral("Can not make batch file \"%1\" executable").arg(BatchFile));
    }
}

// The logons are checked before the file names. A logon fault sets FaultyFile to None because it
// concerns none of the three names.
bool TLogonBatchOptions::Validate()
{
    for (TLogonOption* option : {SourceLogonOption, DestLogonOption}) {
        if (option && !option->Validate()) {
            ErrorMessage = option->ErrorMessage;
            FaultyFile = TFile::None;
            return false;
        }
    }
    return TBatchOptions::Validate();
}

// The logon sections go into the session file before the batch file is written, so a failed batch
// write still leaves them saved there.
void TLogonBatchOptions::Execute()
{
    if (SourceLogonOption)
        SourceLogonOption->SaveToIni(SessionFile, QStringLiteral("SourceDB"));
    if (DestLogonOption)
        DestLogonOption->SaveToIni(SessionFile, QStringLiteral("TargetDB"));
    TBatchOptions::Execute();
}
