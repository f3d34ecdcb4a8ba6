// Batch files for saved sessions, with the logons stored in the session file.
#include "batch/LogonBatchFileCreator.h"

#include "db/LogonOption.h"
#include "platform/Exception.h"

#include <QFileInfo>

TLogonBatchOptions TLogonBatchFileCreator::NewOptions() const
{
    TLogonBatchOptions options;
    options.SourceLogonOption = SourceLogonOption;
    options.DestLogonOption = DestLogonOption;
    return options;
}

QString TLogonBatchFileCreator::BatchExtension()
{
#ifdef _WIN32
    return QStringLiteral(".bat");
#else
    return QStringLiteral(".sh");
#endif
}

QString TLogonBatchFileCreator::DerivedName(const QString& sessionFile, const QString& extension)
{
    const QFileInfo info(sessionFile);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? sessionFile : sessionFile.left(sessionFile.size() - suffix.size() - 1);
    return stem + extension;
}

QString TLogonBatchFileCreator::KindLabel(const TLogonOption& option, bool source)
{
    return option.GetKindName() + (source ? QStringLiteral(" (Source DB)") : QStringLiteral(" (Target DB)"));
}

QString TLogonBatchFileCreator::MaskedLogonText(TLogonOption& option)
{
    // The text is made with the password itself replaced, so no quote or "password=" inside the
    // password can leave a part of it visible.
    const QString password = option.Password;
    // No password (a DBF folder has none): nothing to mask, and no stars that read as one.
    if (password.isEmpty())
        return option.GetBatchParams();
    option.Password = QStringLiteral("******");
    QString text;
    try {
        text = option.GetBatchParams();
    } catch (...) {
        option.Password = password;
        throw;
    }
    option.Password = password;
    return text;
}

bool TLogonBatchFileCreator::Show()
{
    TLogonBatchOptions options = NewOptions();
    return Dialog && Dialog(options);
}

bool TLogonBatchFileCreator::ShowForSession(const QString& sessionFile)
{
    TLogonBatchOptions options = NewOptions();
    options.SessionFile = sessionFile;
    options.LogFileName = DerivedName(sessionFile, QStringLiteral(".log"));
    options.BatchFile = DerivedName(sessionFile, BatchExtension());
    if (Dialog)
        return Dialog(options);
    if (!options.Validate())
        throw TException(options.ErrorMessage);
    options.Execute();
    return true;
}
