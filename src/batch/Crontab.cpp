// The crontab program run with QProcess; its failures turned into messages naming it.
#include "batch/Crontab.h"

#include "platform/Exception.h"

#include <QProcess>

namespace {
// Used separately for starting and for finishing, so one call can wait about twice this long
// before it raises.
constexpr int kTimeoutMs = 15000;

// A function-local static holds the path SetProgram sets, and every Run shares it. An empty value
// means "crontab" is looked up on PATH.
QString& ProgramOverride()
{
    static QString path;
    return path;
}

struct TRunResult {
    QString Call;
    int ExitCode = 0;
    QByteArray Out;
    QString Err;
};

// Starts the program and writes the input to its standard input. It then closes that channel,
// because "crontab -" reads until end of input and would otherwise wait until the timeout. A
// failed start, a timeout or a crash raises. Otherwise the exit code comes back for the caller to
// judge.
TRunResult Run(const QStringList& arguments, const QByteArray& input)
{
    const QString program = TCrontab::Program();
    const QString call = program + u' ' + arguments.join(u' ');
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(kTimeoutMs))
        throw TException(QStringLiteral("Can not run \"%1\": %2. Scheduled tasks need the cron package installed.")
                             .arg(call, process.errorString()));
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kTimeoutMs)) {
        // Kill, then wait once more, so the process has ended before the QProcess object goes out
        // of scope.
        process.kill();
        process.waitForFinished();
        throw TException(QStringLiteral("\"%1\" did not finish within %2 seconds.").arg(call).arg(kTimeoutMs / 1000));
    }
    TRunResult result;
    result.Call = call;
    result.Out = process.readAllStandardOutput();
    // Standard error is trimmed, so a message that is only a line break counts as empty and
    // becomes "no message" in Failure.
    result.Err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        throw TException(QStringLiteral("\"%1\" crashed.").arg(call));
    result.ExitCode = process.exitCode();
    return result;
}

QString Failure(const TRunResult& result)
{
    return QStringLiteral("\"%1\" failed with exit code %2: %3")
        .arg(result.Call)
        .arg(result.ExitCode)
        .arg(result.Err.isEmpty() ? QStringLiteral("no message") : result.Err);
}
} // namespace

QString TCrontab::Program()
{
    return ProgramOverride().isEmpty() ? QStringLiteral("crontab") : ProgramOverride();
}

void TCrontab::SetProgram(const QString& path)
{
    ProgramOverride() = path;
}

QByteArray TCrontab::Read()
{
    // "-l" writes the table to standard output and needs no input.
    const TRunResult result = Run({QStringLiteral("-l")}, {});
    if (result.ExitCode == 0)
        return result.Out;
    // A user who never had a table: "no crontab for <user>".
    if (result.Err.contains(QStringLiteral("no crontab for"), Qt::CaseInsensitive))
        return {};
    throw TException(Failure(result));
}

void TCrontab::Write(const QByteArray& text)
{
    // "-" makes crontab read the whole new table from standard input.
    const TRunResult result = Run({QStringLiteral("-")}, text);
    if (result.ExitCode != 0)
        throw TException(Failure(result));
}
