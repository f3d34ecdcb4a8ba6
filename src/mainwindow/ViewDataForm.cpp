/*
 * Shows the rows of one statement in a dialog. Open copies the caller's connection, keeps the
 * statement in FSql and runs it. Sorting and filtering from the grid (SetReshaper) and Refresh run
 * ShapedStatement built from FSql again. RunStatement detaches the grid's model, opens the query
 * on the busy worker with a canceller that can kill it, and attaches the query to the model only
 * on success. ShowCount writes the count label whenever the model gains rows or resets.
 */
#include "mainwindow/ViewDataForm.h"

#include "db/StatementCanceller.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mainwindow/BlobViewerForm.h"
#include "mainwindow/TextViewerForm.h"
#include "platform/BusyWork.h"
#include "platform/Exception.h"
#include "widgets/CsvExport.h"
#include "widgets/DBNavigator.h"
#include "widgets/GridFilterBar.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"
#include "widgets/UserDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The interval at which the kill is repeated after Cancel, until the work ends.
constexpr int kKillAgainMs = 150;
} // namespace

TViewDataForm::TViewDataForm(QWidget* parent)
    : QDialog(parent)
    , FQuery(std::make_unique<TDBQuery>())
    , FNavigator(new TDBNavigator(this))
    , FCount(new QLabel(this))
    , FGrid(new TPanDBGrid(this))
    , FFilter(new TGridFilterBar(FGrid, this))
{
    setObjectName(QStringLiteral("TViewDataForm"));
    setWindowTitle(QStringLiteral("View Data"));
    FNavigator->setObjectName(QStringLiteral("dbnvgr1"));
    FNavigator->SetGrid(FGrid);
    FCount->setObjectName(QStringLiteral("txtCount"));
    FGrid->setObjectName(QStringLiteral("grdData"));
    auto* exportCsv = new QPushButton(QStringLiteral("Export CSV..."), this);
    exportCsv->setObjectName(QStringLiteral("btnExportCsv"));
    exportCsv->setAutoDefault(false);
    connect(exportCsv, &QPushButton::clicked, this, [this] { GuardSlot([this] { ExportResultCsv(this, *FGrid->QueryModel()); }); });
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(FNavigator, 1);
    top->addWidget(FCount);
    top->addSpacing(12);
    top->addWidget(exportCsv);
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FFilter);
    layout->addWidget(FGrid, 1);
    // Shapes are always applied to the caller's FSql and never to the last shaped statement, so
    // one sort or filter does not stack on another.
    FGrid->SetReshaper([this](const TResultShape& shape) { RunStatement(ShapedStatement(FSql, shape)); });
    connect(FNavigator, &TDBNavigator::RefreshClicked, this,
        [this] { GuardSlot([this] { RunStatement(ShapedStatement(FSql, FGrid->Shape())); }); });
    connect(FGrid, &TPanDBGrid::LongValueClicked, this, [this](const QString& text) {
        auto* viewer = new TTextViewerForm(this);
        // Each viewer deletes itself when closed. show rather than exec lets several viewers be
        // open beside the grid.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->SetText(text);
        viewer->show();
    });
    connect(FGrid, &TPanDBGrid::BinaryValueClicked, this, [this](const QByteArray& bytes) {
        auto* viewer = new TBlobViewerForm(this);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->SetBytes(bytes);
        viewer->show();
    });
    TQueryModel* model = FGrid->QueryModel();
    // The count label follows rows fetched later in batches, as well as resets.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TViewDataForm::ShowCount);
    connect(model, &QAbstractItemModel::modelReset, this, &TViewDataForm::ShowCount);
    // With fetching of all rows off, the query reads rows in batches of 50 as the grid needs them.
    FQuery->SetProviderOption(QStringLiteral("FetchAll"), QStringLiteral("False"));
    FQuery->SetFetchRows(50);
    FQuery->SetParamCheck(false);
    resize(820, 520);
}

TViewDataForm::~TViewDataForm()
{
    // Members are destroyed after this body, so the model drops its pointer here, before FQuery is
    // deleted.
    FGrid->QueryModel()->SetQuery(nullptr);
}

void TViewDataForm::Open(const TDBConnection& source, const QString& sql)
{
    // The model and the query let go of the old connection before the assignment below destroys
    // it.
    FGrid->QueryModel()->SetQuery(nullptr);
    FQuery->SetConnection(nullptr);
    FConnection = CopyConnection(source);
    FQuery->SetConnection(FConnection.get());
    FSql = sql;
    // A new statement starts with none of the previous one's sorting or filtering.
    FGrid->ForgetShape();
    RunStatement(sql);
}

// The count runs before the rows stream: once they do, the connection takes no other statement
// until they are read to the end. Both run on the busy worker; the window stays responsive.
bool TViewDataForm::RunStatement(const QString& sql)
{
    // The model is detached before the query closes, so the grid never reads a closed query.
    FGrid->QueryModel()->SetQuery(nullptr);
    FQuery->Close();
    FCancelled = false;
    TStatementCanceller canceller;
    // The canceller watches the connection only when BusyWorkRunsElsewhere reports true.
    const bool elsewhere = BusyWorkRunsElsewhere();
    const auto work = [&] {
        try {
            if (!FConnection->IsConnected())
                FConnection->Connect();
            if (elsewhere)
                canceller.Watch(*FConnection);
            // The record count is turned on for this open only (see the reset after RunBusy).
            FQuery->SetQueryRecCount(true);
            FQuery->SetSQL(sql);
            FQuery->Open();
        } catch (const TException&) {
            // The server ends a killed statement with an error of its own: the cancel is the news.
            if (!canceller.Cancelled())
                throw;
        }
    };
    // The count and the rows are two statements: once cancelled, the kill is repeated until the
    // work has ended, so that the second does not start a long run of its own.
    QTimer killAgain;
    killAgain.setInterval(kKillAgainMs);
    connect(&killAgain, &QTimer::timeout, this, [&] { canceller.Cancel(); });
    try {
        // The last argument runs on Cancel: it kills the statement once, then starts the timer
        // that repeats the kill every 150 ms.
        RunBusy(QStringLiteral("Reading the rows..."), work, [&] {
            canceller.Cancel();
            killAgain.start();
        });
    } catch (...) {
        FQuery->SetQueryRecCount(false);
        ShowCount();
        throw;
    }
    FQuery->SetQueryRecCount(false); // a reopening reads rows only
    // On a cancel, the query is closed and the model stays detached. The label then reports the
    // cancel instead of a count.
    if (canceller.Cancelled()) {
        FQuery->Close();
        FCancelled = true;
        ShowCount();
        return false;
    }
    FGrid->QueryModel()->SetQuery(FQuery.get());
    // A reopen closes and opens the same query. The record count is already off, so it reads rows
    // only.
    FGrid->QueryModel()->SetReopen([this] {
        FQuery->Close();
        FQuery->Open();
    });
    FGrid->FitColumns();
    ShowCount();
    return true;
}

void TViewDataForm::ShowCount()
{
    const TQueryModel& model = *FGrid->QueryModel();
    // The cancel message comes first. With no columns nothing is open and the label is blank.
    // Otherwise a known count reads, for example, "120 Records", and an unknown one "50+ Records"
    // after a first batch of 50.
    if (FCancelled)
        FCount->setText(QStringLiteral("Cancelled: no rows read (Refresh reads them)"));
    else if (model.columnCount() == 0)
        FCount->clear();
    else if (model.RowCountKnown())
        FCount->setText(QString::number(model.ResultRows()) + QStringLiteral(" Records"));
    else
        FCount->setText(QString::number(model.ResultRows()) + QStringLiteral("+ Records"));
}

QString TViewDataForm::CountText() const
{
    return FCount->text();
}
