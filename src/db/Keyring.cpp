/*
 * Reads, stores and removes secrets in the desktop keyring through QtKeychain, running each
 * asynchronous job inside a local event loop with a shared timeout. Job results land in a shared
 * answer that can outlive the wait. Get returns nothing for a missing entry and raises on any
 * other error; Remove also accepts a missing entry. Answers checks once per process, over the
 * session bus, whether a keyring service is present or can be started.
 */
#include "db/Keyring.h"

#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <qt6keychain/keychain.h>

namespace {
int& TimeoutMs()
{
    // Starts at kRunTimeoutMs and is changed through SetAnswerTimeoutMs; each job started after
    // the change waits the new time.
    static int timeout = TKeyring::kRunTimeoutMs;
    return timeout;
}

// What a job said; shared with the job's handler, which may run after a wait that gave up.
struct TJobAnswer {
    bool Finished = false;
    QKeychain::Error Error = QKeychain::NoError;
    QString ErrorText;
    QString Text;
    // Non-null only while RunJob is waiting, so a handler that runs late never quits a loop that
    // has already gone.
    QEventLoop* Loop = nullptr;
};

// Starts the job and waits for its answer, at most TimeoutMs(). A job that answered is deleted
// here; one that did not deletes itself when it finishes (its handler then only fills the shared
// answer).
std::shared_ptr<TJobAnswer> RunJob(QKeychain::Job* job)
{
    auto answer = std::make_shared<TJobAnswer>();
    // With no application object there is no event loop to wait on, so the job is deleted
    // unstarted and an error answer is returned.
    if (!QCoreApplication::instance()) {
        delete job;
        answer->Finished = true;
        answer->Error = QKeychain::OtherError;
        answer->ErrorText = QStringLiteral("the keyring is asked before the program has started");
        return answer;
    }
    // The job is kept alive here so that its result can still be read after it finishes;
    // auto-delete is turned back on only if the wait gives up.
    job->setAutoDelete(false);
    // Never a copy in a plain file in place of the keyring.
    job->setInsecureFallback(false);
    // The handler runs in the job's context, so the connection ends when the job is deleted.
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* finished) {
        answer->Finished = true;
        answer->Error = finished->error();
        answer->ErrorText = finished->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
            answer->Text = read->textData();
        if (answer->Loop)
            answer->Loop->quit();
    });
    QEventLoop loop;
    answer->Loop = &loop;
    QTimer::singleShot(TimeoutMs(), &loop, &QEventLoop::quit);
    job->start();
    // A job that finished during start is not waited on. User input is held back during the wait,
    // so the user cannot act on the window mid-call.
    if (!answer->Finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    answer->Loop = nullptr;
    if (answer->Finished) {
        delete job;
        return answer;
    }
    job->setAutoDelete(true);
    answer->Error = QKeychain::OtherError;
    answer->ErrorText =
        QStringLiteral("no answer within %1 seconds (is the keyring locked, or is there no session bus?)").arg(TimeoutMs() / 1000);
    return answer;
}

[[noreturn]] void Fail(const QString& what, const QString& account, const TJobAnswer& answer)
{
    throw TException(QStringLiteral("The desktop keyring cannot %1 the entry \"%2\": %3")
                         .arg(what, account, answer.ErrorText.isEmpty() ? QStringLiteral("no reason given") : answer.ErrorText));
}
} // namespace

std::optional<QString> TKeyring::Get(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    const auto answer = RunJob(job);
    // A missing entry is an answer, not a failure.
    if (answer->Error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (answer->Error != QKeychain::NoError)
        Fail(QStringLiteral("read"), account, *answer);
    return answer->Text;
}

void TKeyring::Put(const QString& service, const QString& account, const QString& secret)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    const auto answer = RunJob(job);
    if (answer->Error != QKeychain::NoError)
        Fail(QStringLiteral("store"), account, *answer);
}

void TKeyring::Remove(const QString& service, const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    const auto answer = RunJob(job);
    // Removing an entry that does not exist counts as success.
    if (answer->Error != QKeychain::NoError && answer->Error != QKeychain::EntryNotFound)
        Fail(QStringLiteral("remove"), account, *answer);
}

int TKeyring::AnswerTimeoutMs()
{
    return TimeoutMs();
}

void TKeyring::SetAnswerTimeoutMs(int milliseconds)
{
    TimeoutMs() = milliseconds;
}

bool TKeyring::Answers()
{
    // The check runs once, and its result is kept for the rest of the process.
    static const bool answers = [] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
        if (!names)
            return false;
        const QStringList activatable = names->activatableServiceNames().value();
        // True when any of these services is already registered on the bus or can be started on
        // demand.
        for (const char* service : {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"}) {
            const QString name = QLatin1String(service);
            if (names->isServiceRegistered(name).value() || activatable.contains(name))
                return true;
        }
        return false;
    }();
    return answers;
}

