/*
 * Runs SQL typed or loaded into an editor, either as a query whose streaming result fills a grid
 * or as a script whose affected-row counts go to an info panel. RunText guards against overlapping
 * runs and decides whether the query counts its rows. Execute applies defined values and looks up
 * edit keys, then hands OpenQuery or RunScript to RunBusy with a cancel path. ShowResult then
 * switches the stacked panel between grid and info. Grid edits close the streaming result before
 * posting through the result editor, and the grid reopens the statement to read further. FRunning,
 * FCloseRequested and FRunsElsewhere coordinate runs with closing, event pumping and cancel.
 */
#include "mainwindow/SqlForm.h"

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/StatementCanceller.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBProvider.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/DBScript.h"
#include "log/Log.h"
#include "mainwindow/BlobViewerForm.h"
#include "mainwindow/TextViewerForm.h"
#include "platform/BusyWork.h"
#include "platform/Exception.h"
#include "platform/MruList.h"
#include "platform/Settings.h"
#include "widgets/CsvExport.h"
#include "widgets/DBNavigator.h"
#include "widgets/GridFilterBar.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"
#include "widgets/SqlEdit.h"
#include "widgets/UserDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The settings key of the recent SQL files list, added to after a successful load or save.
const QString kSqlFileList = TSettingsStore::ProductKey(QStringLiteral("SqlFileList"));
// The shortest gap between non-forced event pumps while a statement runs on this thread: at most
// about fifty pumps per second.
constexpr qint64 kPumpIntervalMs = 20;

QString Seconds(qint64 ms)
{
    // Uses the shortest form, so 1500 ms gives "1.5" and 2000 ms gives "2".
    return QString::number(double(ms) / 1000.0, 'g', QLocale::FloatingPointShortest);
}

// "select * from <table>" (as View Table Data writes it): counting a whole table is a cheap
// statement of its own, unlike running any other statement a second time to count its result.
bool ReadsWholeTable(const QString& text)
{
    // Matches "select * from main.t;" but not a column list, a where clause or a join.
    static const QRegularExpression plain(QStringLiteral(R"(^\s*select\s+\*\s+from\s+[`"\w.]+\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return plain.match(text).hasMatch();
}

bool RunsAsQuery(const QString& text)
{
    // Only the leading word decides, in any case and after leading whitespace. Any other text goes
    // through the script.
    const QString start = text.trimmed().toLower();
    return start.startsWith(QStringLiteral("select")) || start.startsWith(QStringLiteral("pragma"));
}

// The elapsed time of the running Run, for the pump's pace.
QElapsedTimer& RunClock()
{
    // A single clock shared by every window. Each RunText restarts it, and PumpEvents and the
    // elapsed time read it.
    static QElapsedTimer clock;
    return clock;
}
} // namespace

TSqlForm::TSqlForm(QWidget* parent)
    : QWidget(parent)
    , FQuery(std::make_unique<TDBQuery>())
    , FScript(std::make_unique<TDBScript>())
{
    setObjectName(QStringLiteral("TSqlForm"));
    setWindowTitle(QStringLiteral("Query"));
    FTextViewer = new TTextViewerForm(this);
    FBlobViewer = new TBlobViewerForm(this);
    BuildToolBar();
    BuildPanels();
    // The query reads on demand and counts its rows.
    FQuery->SetProviderOption(QStringLiteral("FetchAll"), QStringLiteral("False"));
    FQuery->SetQueryRecCount(true);
    FQuery->SetParamCheck(false);
    // The script is bound to the same query object that the grid reads.
    FScript->SetDataSet(FQuery.get());
    resize(900, 600);
}

TSqlForm::~TSqlForm()
{
    // The model is detached before the members go. Members are destroyed in reverse order of
    // declaration, so the script and query are freed before the dictionary and connection they
    // use.
    CloseResult();
}

void TSqlForm::BuildToolBar()
{
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("ToolBar2"));
    FToolBar->setOrientation(Qt::Vertical);
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Makes an action when none is given, uses the hint as its tooltip, and names the tool button
    // the toolbar creates for it.
    auto addButton = [this](const QString& name, const QString& hint, QStyle::StandardPixmap icon, QAction* action) {
        if (!action)
            action = new QAction(style()->standardIcon(icon), hint, this);
        action->setToolTip(hint);
        FToolBar->addAction(action);
        auto* button = qobject_cast<QToolButton*>(FToolBar->widgetForAction(action));
        button->setObjectName(name);
        return action;
    };
    auto* load = addButton(QStringLiteral("tbLoad"), QStringLiteral("Open Sql File"), QStyle::SP_DialogOpenButton, nullptr);
    auto* save = addButton(QStringLiteral("tbSave"), QStringLiteral("Save Sql"), QStyle::SP_DialogSaveButton, nullptr);
    auto* clear = new QAction(style()->standardIcon(QStyle::SP_DialogResetButton), QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("actClear"));
    addButton(QStringLiteral("tbClear"), QStringLiteral("Clear Text"), QStyle::SP_DialogResetButton, clear);
    auto* run = new QAction(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Run"), this);
    run->setObjectName(QStringLiteral("actRunSql"));
    run->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
    // The shortcut is added to the form itself with this context, so F8 and F5 run only while
    // focus is inside this window.
    run->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(run);
    addButton(QStringLiteral("tbRun"), QStringLiteral("Execute"), QStyle::SP_MediaPlay, run);
    auto* wrap = addButton(QStringLiteral("btnWrap"), QStringLiteral("Word Wrap"), QStyle::SP_ArrowForward, nullptr);
    auto* exportCsv = addButton(QStringLiteral("tbExportCsv"), QStringLiteral("Export the result to CSV"),
        QStyle::SP_FileIcon, nullptr);
    connect(exportCsv, &QAction::triggered, this, [this] { GuardSlot([this] { ExportResultCsv(this, *FGrid->QueryModel()); }); });
    wrap->setCheckable(true);
    connect(load, &QAction::triggered, this, [this] { GuardSlot([this] { LoadSql(); }); });
    connect(save, &QAction::triggered, this, [this] { GuardSlot([this] { SaveSql(); }); });
    connect(clear, &QAction::triggered, this, [this] { FEditor->clear(); });
    connect(run, &QAction::triggered, this, [this] { GuardSlot([this] { Run(); }); });
    connect(wrap, &QAction::toggled, this, [this](bool on) { FEditor->SetWordWrap(on); });
}

void TSqlForm::BuildPanels()
{
    FEditor = new TSqlEdit(this);
    FEditor->setObjectName(QStringLiteral("edtSql"));

    FGridPanel = new QWidget(this);
    FGridPanel->setObjectName(QStringLiteral("pnlGrid"));
    FNavigator = new TDBNavigator(FGridPanel);
    FNavigator->setObjectName(QStringLiteral("dbnvgr1"));
    FGrid = new TPanDBGrid(FGridPanel);
    FGrid->setObjectName(QStringLiteral("SqlGrid"));
    FNavigator->SetGrid(FGrid);
    FFilter = new TGridFilterBar(FGrid, FGridPanel);
    // Sorting or filtering from the grid always rewrites FShapeBase, the user's own statement, not
    // an already shaped one. The shape therefore does not stack on earlier shaping.
    FGrid->SetReshaper([this](const TResultShape& shape) { RunShaped(ShapedStatement(FShapeBase, shape)); });
    auto* gridLayout = new QVBoxLayout(FGridPanel);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(1);
    gridLayout->addWidget(FNavigator);
    gridLayout->addWidget(FFilter);
    gridLayout->addWidget(FGrid, 1);
    connect(FNavigator, &TDBNavigator::RefreshClicked, this, [this] {
        GuardSlot([this] {
            // Refresh does nothing before the first run or while a run is going.
            if (FLastText.isEmpty() || FRunning)
                return;
            // A sorted or filtered result stays so.
            if (!FGrid->Shape().IsPlain())
                RunShaped(ShapedStatement(FShapeBase, FGrid->Shape()));
            else
                RunText(FLastText);
        });
    });
    connect(FGrid, &TPanDBGrid::LongValueClicked, this, [this](const QString& text) {
        FTextViewer->SetText(text);
        FTextViewer->show();
        FTextViewer->raise();
    });
    connect(FGrid, &TPanDBGrid::BinaryValueClicked, this, [this](const QByteArray& bytes) {
        FBlobViewer->SetBytes(bytes);
        FBlobViewer->show();
        FBlobViewer->raise();
    });
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Font"), this, [this] { GuardSlot([this] { ChooseGridFont(); }); });
        menu.addAction(QStringLiteral("Copy"), this, [this] { GuardSlot([this] { CopyFromGrid(); }); })
            ->setToolTip(QStringLiteral("Copy From Grid"));
        auto* paste = menu.addAction(QStringLiteral("Paste"), this, [this] { GuardSlot([this] { PasteToGrid(); }); });
        paste->setToolTip(QStringLiteral("Paste To Grid"));
        // Paste is offered only when the current result accepts edits.
        paste->setEnabled(FGrid->QueryModel()->Editable());
        menu.addAction(QStringLiteral("Export to CSV..."), this,
            [this] { GuardSlot([this] { ExportResultCsv(this, *FGrid->QueryModel()); }); });
        menu.exec(FGrid->viewport()->mapToGlobal(at));
    });

    FInfoPanel = new QWidget(this);
    FInfoPanel->setObjectName(QStringLiteral("pnlInfo"));
    FInfo = new QPlainTextEdit(FInfoPanel);
    FInfo->setObjectName(QStringLiteral("memInfo"));
    FInfo->setReadOnly(true);
    FInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* infoLayout = new QVBoxLayout(FInfoPanel);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->addWidget(FInfo);

    // The info panel and the grid panel share this stack. Execute and ShowResult reach it through
    // each panel's parentWidget, so both must stay its children.
    auto* results = new QStackedWidget(this);
    results->addWidget(FInfoPanel);
    results->addWidget(FGridPanel);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(FEditor);
    splitter->addWidget(results);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setObjectName(QStringLiteral("SqlStatusBar"));
    FStatusBar->setSizeGripEnabled(false);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(FToolBar);
    body->addWidget(splitter, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->setSpacing(0);
    layout->addLayout(body, 1);
    layout->addWidget(FStatusBar);
}

void TSqlForm::SetDatabase(TDBObjectFactory* factory)
{
    // Only the settings of the factory's connection are copied. Its connection itself is not used
    // for reading.
    SetConnectionFrom(*factory->GetConnection());
}

void TSqlForm::SetConnectionFrom(const TDBConnection& source)
{
    // The result is closed and the query and script are detached before the dictionary is dropped
    // and the connection is replaced. Nothing then still refers to the old connection when the
    // assignment frees it.
    CloseResult();
    FQuery->SetConnection(nullptr);
    FScript->SetConnection(nullptr);
    FDictionary.reset();
    FConnection = CopyConnection(source);
    // A new dictionary is made for the new connection, and the result editor gets both.
    FDictionary = TDBObjectFactory::CreateDictionary(FConnection.get());
    FQuery->SetConnection(FConnection.get());
    FScript->SetConnection(FConnection.get());
    FResultEditor.SetDatabase(FConnection.get(), FDictionary.get());
}

void TSqlForm::SetStatement(const QString& text)
{
    FEditor->setPlainText(text);
    // Text set by the program is marked unmodified, so HasUnsavedText stays false until the user
    // types.
    FEditor->document()->setModified(false);
}

bool TSqlForm::HasUnsavedText() const
{
    // Edits that leave only whitespace do not count as unsaved.
    return FEditor->document()->isModified() && !FEditor->toPlainText().trimmed().isEmpty();
}

void TSqlForm::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TException(QStringLiteral("Can not open the Sql file \"") + fileName + QStringLiteral("\": ") + file.errorString());
    // The file is read as UTF-8 and replaces the whole editor text.
    FEditor->setPlainText(QString::fromUtf8(file.readAll()));
    FEditor->document()->setModified(false);
}

void TSqlForm::LoadSql()
{
    const QString fileName = TUserDialogs::Current().OpenFileName(this, kSqlFilter, QStringLiteral("sql"));
    if (fileName.isEmpty())
        return;
    LoadFile(fileName);
    // LoadFile throws on failure, so only a file that opened is added to the recent list.
    TMruList(kSqlFileList).Add(fileName);
}

void TSqlForm::SaveText(const QString& fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed or
    // short write leaves any old file as it was.
    QSaveFile file(fileName);
    const QByteArray bytes = FEditor->toPlainText().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TException(QStringLiteral("Can not save the Sql file \"") + fileName + QStringLiteral("\": ") + file.errorString());
    FEditor->document()->setModified(false);
}

void TSqlForm::SaveSql()
{
    // An empty editor saves nothing and opens no dialog.
    if (FEditor->toPlainText().isEmpty())
        return;
    const QString fileName = TUserDialogs::Current().SaveFileName(this, kSqlFilter, QStringLiteral("sql"));
    if (fileName.isEmpty())
        return;
    SaveText(fileName);
    TMruList(kSqlFileList).Add(fileName);
    TUserDialogs::Current().ShowMessage(this, QStringLiteral("Sql File \"") + fileName + QStringLiteral("\" Saved"),
        TUserDialogs::TKind::Information);
}

void TSqlForm::CopyFromGrid()
{
    // The wait cursor is restored both when CopyText throws and when it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString text;
    try {
        text = FGrid->CopyText();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TSqlForm::ChooseGridFont()
{
    QFont font = FGrid->font();
    if (TUserDialogs::Current().ChooseFont(this, font))
        FGrid->setFont(font);
}

void TSqlForm::InfoLine(const QString& line)
{
    FInfo->appendPlainText(line);
}

void TSqlForm::SetInfoError(bool error)
{
    // Red text doubles as the error flag that ShowResult reads.
    QPalette colours = FInfo->palette();
    colours.setColor(QPalette::Text, error ? Qt::red : Qt::black);
    FInfo->setPalette(colours);
}

void TSqlForm::CloseResult()
{
    // The model is detached before the query closes, so the grid never reads a closed query.
    FGrid->QueryModel()->SetQuery(nullptr);
    if (FQuery)
        FQuery->Close();
}

void TSqlForm::Run()
{
    const QString selected = FEditor->SelectedText();
    // A selection runs on its own; otherwise the whole text runs.
    RunText(selected.isEmpty() ? FEditor->toPlainText() : selected);
}

void TSqlForm::RunText(const QString& text)
{
    // Events pumped during a run can trigger Run again, and this makes that second call do
    // nothing.
    if (FRunning)
        return;
    if (!FConnection)
        throw TException(QStringLiteral("The Sql window has no database"));
    const QPointer<TSqlForm> self(this);
    // A run the user starts drops any sort or filter. A shaped run keeps it.
    if (!FShaping)
        FGrid->ForgetShape();
    FRunning = true;
    FLastText = text;
    FStatusBar->clearMessage();
    FInfo->setPlainText(QStringLiteral("Executing..."));
    SetInfoError(false);
    RunClock().start();
    FLastPumpMs = 0;
    CloseResult();
    try {
        if (!FConnection->IsConnected())
            FConnection->Connect();
        // Counting a server's result would run the statement a second time: its rows are
        // counted as they are read instead.
        FQuery->SetQueryRecCount(FDictionary->UseQueryRecCount(text) && (!IsServerConnection() || ReadsWholeTable(text)));
        Execute(text);
    } catch (...) {
        // On failure the cursor is reset and FRunning cleared, so the next Run is not blocked.
        FEditor->viewport()->unsetCursor();
        FRunning = false;
        throw;
    }
    FRunning = false;
    const qint64 elapsed = RunClock().elapsed();
    // A close asked for during the run was ignored then, and it is carried out now instead of
    // showing the result.
    if (FCloseRequested) {
        // The user closed the window during the run: it closes now that the run has returned.
        FCloseRequested = false;
        close();
        return;
    }
    ShowResult(elapsed);
    Q_EMIT RunFinished();
}

void TSqlForm::Execute(const QString& text)
{
    TLog::GlobalLogger().Debug(text);
    FEditor->viewport()->setCursor(Qt::WaitCursor);
    SetInfoError(false);
    qobject_cast<QStackedWidget*>(FInfoPanel->parentWidget())->setCurrentWidget(FInfoPanel);
    // Defined values are substituted before anything else sees the text.
    const QString statement = FDefinedValues.Apply(text);
    FRanStatement = statement;
    // Only a run the user starts sets the base that later sorting and filtering rewrite.
    if (!FShaping)
        FShapeBase = statement;
    const bool asQuery = RunsAsQuery(statement);
    if (asQuery)
        LookUpEditKeys(statement);
    // The statement runs on a worker while the window shows a busy sign with Cancel; Cancel ends
    // it on the server (KILL QUERY) instead of waiting for its end.
    QStringList errors;
    TStatementCanceller canceller;
    const bool elsewhere = BusyWorkRunsElsewhere();
    FRunsElsewhere = elsewhere;
    // Captures by reference and may run on the worker, so it reports into errors and touches no
    // widget.
    const auto work = [&] {
        if (elsewhere)
            canceller.Watch(*FConnection);
        if (asQuery)
            OpenQuery(statement, errors);
        else
            RunScript(statement, errors);
    };
    try {
        RunBusy(QStringLiteral("Running the statement..."), work, [&] {
            // Cancel both ends a server statement and asks a script to stop.
            canceller.Cancel();
            FScript->BreakExec();
        });
    } catch (...) {
        FRunsElsewhere = false;
        FEditor->viewport()->unsetCursor();
        throw;
    }
    FRunsElsewhere = false;
    if (canceller.Cancelled()) {
        // A cancel replaces whatever errors it caused with one message, and no affected count is
        // reported.
        errors.clear();
        errors << QStringLiteral("Cancelled: the statement was ended on the server.");
        FAffected = 0;
    }
    for (const QString& error : errors)
        InfoLine(error);
    if (!errors.isEmpty())
        SetInfoError(true);
    if (!asQuery && !errors.isEmpty() && FConnection->ProviderName() == QStringLiteral("DBF"))
        ReopenDBFConnection();
    FEditor->viewport()->unsetCursor();
}

// Runs on the busy worker when there is one: it touches no widget, errors go to errors.
void TSqlForm::OpenQuery(const QString& text, QStringList& errors)
{
    if (text.trimmed().toLower().startsWith(QStringLiteral("pragma")))
        FQuery->SetQueryRecCount(false);
    FQuery->SetSQL(text);
    try {
        FQuery->Open();
    } catch (const TDBException& error) {
        if (error.Kind() == TDBFailureKind::InvalidExpression) {
            // An invalid-expression failure is retried once. If it fails again, the exception
            // leaves the work and reaches RunText's handler, not the error list.
            FQuery->Open(); // a second failure goes to the window's error handler
            return;
        }
        errors << error.Message();
    } catch (const TException& error) {
        errors << error.Message();
    }
}

void TSqlForm::PumpEvents(bool force)
{
    // A worker runs the statement while the busy sign keeps the events flowing.
    if (FRunsElsewhere)
        return;
    const qint64 now = RunClock().elapsed();
    // Without force, a pump at 0 ms is followed by the next no sooner than 20 ms later.
    if (!force && now - FLastPumpMs < kPumpIntervalMs)
        return;
    FLastPumpMs = now;
    QCoreApplication::processEvents();
    // A close asked for during a pump stops the script after its current statement.
    if (FCloseRequested)
        FScript->BreakExec();
}

void TSqlForm::RunScript(const QString& text, QStringList& errors)
{
    qint64 total = 0;
    FScript->SetSQL(text);
    FScript->SetAfterStatement([this, &total](const QString&, qint64 rowsAffected, bool returnedRows) {
        // Statements that return rows or affect nothing only pump events.
        if (returnedRows || rowsAffected <= 0) {
            PumpEvents(false);
            return;
        }
        const qint64 before = total;
        total += rowsAffected;
        // The label changes only when the total crosses a thousand. From 1900, adding 250 gives
        // 2150, and "Executing... 2000 Affected" shows. The pump is forced so the new text paints.
        // On the worker the label is left alone.
        if (!FRunsElsewhere && total / 1000 != before / 1000) {
            FInfo->setPlainText(QStringLiteral("Executing... ") + QString::number(total / 1000 * 1000) + QStringLiteral(" Affected"));
            PumpEvents(true);
        } else {
            PumpEvents(false);
        }
    });
    FScript->SetOnError([&errors](const QString&, const TException& error) {
        // Each error is followed by an empty line, and the script aborts at the first one.
        errors << error.Message() << QString();
        return TScriptErrorAction::Abort;
    });
    FScript->Execute();
    // Both callbacks capture total and errors by reference, so they are cleared before those
    // locals go out of scope.
    FScript->SetAfterStatement(nullptr);
    FScript->SetOnError(nullptr);
    FAffected = total;
}

bool TSqlForm::IsServerConnection() const
{
    // Only the DBF store counts a result without running its statement on a server again.
    return FConnection && FConnection->ProviderName() != QStringLiteral("DBF");
}

void TSqlForm::ReopenDBFConnection()
{
    // Disconnecting and connecting again resets the DBF connection after a failed script.
    FConnection->Disconnect();
    FConnection->Connect();
}

void TSqlForm::ShowResult(qint64 elapsedMs)
{
    // The "Executing..." line goes.
    QTextCursor cursor(FInfo->document()->firstBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (FQuery->Active()) {
        qobject_cast<QStackedWidget*>(FGridPanel->parentWidget())->setCurrentWidget(FGridPanel);
        FGrid->QueryModel()->SetQuery(FQuery.get());
        FGrid->QueryModel()->SetReopen([this] { ReopenResult(); });
        FGrid->FitColumns();
        OfferEditing();
        QString status;
        if (FQuery->QueryRecCount()) {
            try {
                status = QString::number(FQuery->RecordCount()) + QStringLiteral(" record(s)  ");
            } catch (const TException&) {
                // If counting fails, counting is turned off and the status shows only the time.
                FQuery->SetQueryRecCount(false);
            }
        }
        FStatusBar->showMessage(status + Seconds(elapsedMs) + QStringLiteral(" second(s)"));
        return;
    }
    qobject_cast<QStackedWidget*>(FInfoPanel->parentWidget())->setCurrentWidget(FInfoPanel);
    // After an error the message stands alone: a count of 0 under it would read as a result.
    if (FInfo->palette().color(QPalette::Text) == Qt::red) {
        FAffected = 0;
        return;
    }
    InfoLine(QString::number(FAffected) + QStringLiteral(" Affected"));
    InfoLine(Seconds(elapsedMs) + QStringLiteral(" seconds. "));
    FAffected = 0;
}

// The key columns come from the database before the result opens: once it streams, the window's
// connection runs nothing else until the result is read to its end or closed. Without them the
// result is shown read-only.
void TSqlForm::LookUpEditKeys(const QString& statement)
{
    try {
        FResultEditor.LookUpKeys(statement);
    } catch (const TException& error) {
        // An empty statement clears the editor's schema, table and keys, so the result stays
        // read-only.
        FResultEditor.LookUpKeys(QString());
        TLog::GlobalLogger().Debug(QStringLiteral("The result is shown read-only, its key columns are not known: ") + error.Message());
    }
}

// Edits are offered only for a result of one table with a key among its columns.
void TSqlForm::OfferEditing()
{
    TQueryModel* model = FGrid->QueryModel();
    const bool editable = FResultEditor.Prepare(model->ColumnNames());
    // The cell writer is installed only when editing is allowed. Edit triggers and the navigator
    // follow the same decision.
    if (editable)
        model->SetCellWriter([this](int row, int column, const QVariant& value) { PostCell(row, column, value); });
    FGrid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
    FNavigator->SetEditable(editable);
}

// The result streams on the window's connection: it is closed before the edit can run there;
// rows not held are read later from the statement run again.
void TSqlForm::PostCell(int row, int column, const QVariant& value)
{
    TQueryModel* model = FGrid->QueryModel();
    // The model lets go of the query before it closes, which frees the connection for the update's
    // transaction.
    model->DetachQuery();
    FQuery->Close();
    FResultEditor.Post(*model, row, column, value);
}

// Runs the shown statement again for the grid, which reads forward to the rows it needs. Its
// count was taken when it first ran.
void TSqlForm::ReopenResult()
{
    FQuery->Close();
    // The reopen skips counting, because the count from the first run still holds. The setting is
    // restored on both paths.
    const bool count = FQuery->QueryRecCount();
    FQuery->SetQueryRecCount(false);
    try {
        FQuery->Open();
    } catch (...) {
        FQuery->SetQueryRecCount(count);
        throw;
    }
    FQuery->SetQueryRecCount(count);
}

void TSqlForm::PasteToGrid()
{
    const QModelIndex current = FGrid->currentIndex();
    // Pastes the clipboard text into the current cell as an edit. Nothing happens when no cell is
    // current.
    if (current.isValid())
        FGrid->QueryModel()->setData(current, QApplication::clipboard()->text(), Qt::EditRole);
}

void TSqlForm::RunShaped(const QString& statement)
{
    if (FRunning)
        return;
    // FShaping is set only for this RunText and restored even if it throws.
    const QScopedValueRollback<bool> shaping(FShaping, true);
    RunText(statement);
}

void TSqlForm::Stop()
{
    if (FRunning)
        FScript->BreakExec();
}

void TSqlForm::closeEvent(QCloseEvent* event)
{
    if (FRunning) {
        // Closing means Stop; the window closes when the run returns.
        event->ignore();
        FCloseRequested = true;
        Stop();
        return;
    }
    // The result is closed before the window goes, so the query no longer holds its connection.
    CloseResult();
    event->accept();
}

void TSqlForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each time the window is shown, focus goes to the editor.
    FEditor->setFocus();
}

void TSqlForm::ShowResultModal()
{
    // The window becomes top-level and keeps its parent. It is deleted when closed, and it blocks
    // the rest of the application.
    setParent(parentWidget(), Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Hidden during the run, so the window appears only with its result.
    hide();
    const QPointer<TSqlForm> self(this);
    GuardSlot([this] { Run(); });
    // If the window was destroyed during the run, there is nothing left to show.
    if (!self)
        return;
    QEventLoop loop;
    // The loop ends when the window is destroyed, which happens after it is closed because of
    // WA_DeleteOnClose.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}
