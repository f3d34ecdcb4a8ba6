// Resident memory of a result grid scrolled from the top of a large result to its end and back:
// the SQL window over a DBF folder runs a statement of N generated rows (default 10 000 000), the
// grid is moved to its last row and back to its first, and the process's resident size (VmRSS) is
// printed at each step with the rows the model holds.
//   QT_QPA_PLATFORM=offscreen build/bench/grid_memory_bench [rows]
#include "app/KindRegistration.h"
#include "dbaccess/DBConnection.h"
#include "mainwindow/SqlForm.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

namespace {
long ResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

void Report(const char* step, const TQueryModel& model, const QElapsedTimer& clock)
{
    std::printf("%-28s resident %4ld MB  rows held %6d  window from row %9lld  %6.1f s\n", step, ResidentMB(),
        model.HeldRows(), static_cast<long long>(model.FirstRow()), double(clock.elapsed()) / 1000.0);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 10000000LL;
    RegisterDBFKind();
    QTemporaryDir folder;
    TDBConnection source(QStringLiteral("DBF"));
    source.SetDatabase(folder.path());
    source.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
    source.SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
    source.Connect();
    QElapsedTimer clock;
    clock.start();
    TSqlForm form;
    form.resize(1000, 700);
    form.SetConnectionFrom(source);
    form.show();
    std::printf("started: resident %ld MB\n", ResidentMB());
    form.SetStatement(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                     "SELECT x AS id, 'customer ' || x AS name, x * 1.5 AS amount, "
                                     "'2026-01-01' AS since FROM c")
                          .arg(rows));
    form.Run();
    TPanDBGrid* grid = form.Grid();
    TQueryModel& model = *grid->QueryModel();
    QCoreApplication::processEvents();
    Report("opened", model, clock);
    // Down: page by page through the first window, then jumps to the end.
    QScrollBar* bar = grid->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
    }
    Report("paged down 200 pages", model, clock);
    grid->GoLast();
    QCoreApplication::processEvents();
    Report("at the last row", model, clock);
    for (int i = 0; i < 200; ++i) {
        bar->setValue(bar->value() - bar->pageStep());
        QCoreApplication::processEvents();
    }
    Report("paged up 200 pages", model, clock);
    grid->GoFirst();
    QCoreApplication::processEvents();
    Report("back at the first row", model, clock);
    std::printf("result rows %lld, last row read: %s\n", static_cast<long long>(model.ResultRows()),
        model.ReadError().isEmpty() ? "ok" : qPrintable(model.ReadError()));
    return 0;
}
