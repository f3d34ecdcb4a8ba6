/*
 * Runs busy work on a worker thread while a nested event loop keeps the window program's events
 * flowing. The loop polls every 15 ms until the work ends, and a failure of the work is carried
 * back and raised again on the calling thread.
 */
#include "widgets/BusyDialog.h"

#include "platform/BusyWork.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace {
constexpr int kShowAfterMs = 300;
constexpr int kPollMs = 15;

void RunInWorker(const QString& what, const std::function<void()>& work, const std::function<void()>& cancel)
{
    QProgressDialog busy(what, QStringLiteral("Cancel"), 0, 0, QApplication::activeWindow());
    busy.setObjectName(QStringLiteral("dlgBusy"));
    busy.setWindowTitle(QStringLiteral("Please wait"));
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setMinimumDuration(kShowAfterMs);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    // Cancel only calls the cancel callback; the loop still waits for the work itself to end.
    bool cancelled = false;
    bool ended = false;
    QObject::connect(&busy, &QProgressDialog::canceled, &busy, [&] {
        // Closing the window once the work has ended says "canceled" too.
        if (cancelled || ended)
            return;
        cancelled = true;
        if (cancel)
            cancel();
    });
    std::atomic<bool> done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Set after failure is stored, so failure is read only once done is seen and the thread is
        // joined.
        done = true;
    });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done)
            loop.quit();
    });
    poll.start(kPollMs);
    busy.setValue(0);
    loop.exec();
    worker.join();
    ended = true;
    // The cursor is restored and the window closed before a failure is rethrown.
    QApplication::restoreOverrideCursor();
    busy.close();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace

void InstallWindowBusyRunner()
{
    SetBusyRunner(RunInWorker);
}
