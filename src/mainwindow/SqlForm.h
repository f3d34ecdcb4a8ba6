#pragma once

// The SQL window: an editor, a run of its text as a query (a result grid) or as a script
// (affected counts), and the files of SQL text. It reads through a connection of its own, so an
// open result never holds the connection the rest of the program uses. In the window program a
// statement runs on a worker while a busy sign offers Cancel (which ends it on the server);
// without one it runs here and pumps events. Closing the window while a run is going stops the
// run and the window closes once the run has returned.

#include "mainwindow/DefinedValuesParser.h"
#include "mainwindow/ResultEditor.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolBar;
class QToolButton;
class TDBConnection;
class TDBDictionary;
class TDBNavigator;
class TDBObjectFactory;
class TDBQuery;
class TDBScript;
class TGridFilterBar;
class TPanDBGrid;
class TSqlEdit;
class TTextViewerForm;
class TBlobViewerForm;

class TSqlForm : public QWidget {
    Q_OBJECT
public:
    static inline const QString kSqlFilter = QStringLiteral("Sql file (*.sql)|*.sql");

    explicit TSqlForm(QWidget* parent = nullptr);
    ~TSqlForm() override;

    // Reads through a new connection with the settings of the factory's connection.
    void SetDatabase(TDBObjectFactory* factory);
    // The same from a connection's settings (the dictionary kind follows its provider).
    void SetConnectionFrom(const TDBConnection& source);
    void SetStatement(const QString& text);
    void LoadFile(const QString& fileName);
    void Run();
    // Shows the window on its own, runs its text and waits until it is closed; it is freed then.
    void ShowResultModal();

    bool IsRunning() const { return FRunning; }
    // Text typed into the editor and not saved to a file since (a statement set by the program
    // or loaded from a file is not).
    bool HasUnsavedText() const;
    // Asks the running script to stop after its current statement.
    void Stop();
    TDBConnection* Connection() const { return FConnection.get(); }
    TPanDBGrid* Grid() const { return FGrid; }
    TGridFilterBar* FilterBar() const { return FFilter; }
    TTextViewerForm* TextViewer() const { return FTextViewer; }
    TBlobViewerForm* BlobViewer() const { return FBlobViewer; }

Q_SIGNALS:
    void RunFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolBar();
    void BuildPanels();
    void LoadSql();
    void SaveSql();
    void CopyFromGrid();
    void ChooseGridFont();
    void InfoLine(const QString& line);
    void SetInfoError(bool error);
    void RunText(const QString& text);
    void Execute(const QString& text);
    void OpenQuery(const QString& text, QStringList& errors);
    void RunScript(const QString& text, QStringList& errors);
    bool IsServerConnection() const;
    void ShowResult(qint64 elapsedMs);
    void CloseResult();
    void PumpEvents(bool force);
    void ReopenDBFConnection();
    void SaveText(const QString& fileName);
    void LookUpEditKeys(const QString& statement);
    void OfferEditing();
    void PostCell(int row, int column, const QVariant& value);
    void ReopenResult();
    void PasteToGrid();
    // Runs the last query again sorted and filtered by the database.
    void RunShaped(const QString& statement);

    std::unique_ptr<TDBConnection> FConnection;
    std::unique_ptr<TDBDictionary> FDictionary;
    std::unique_ptr<TDBQuery> FQuery;
    std::unique_ptr<TDBScript> FScript;
    TDefinedValuesParser FDefinedValues;
    TResultEditor FResultEditor;
    QString FRanStatement; // the last statement as it ran (definitions applied)
    QString FShapeBase; // the last statement the user ran, before sorting and filtering
    bool FShaping = false;

    QToolBar* FToolBar = nullptr;
    TSqlEdit* FEditor = nullptr;
    QWidget* FGridPanel = nullptr;
    TDBNavigator* FNavigator = nullptr;
    TPanDBGrid* FGrid = nullptr;
    TGridFilterBar* FFilter = nullptr;
    QWidget* FInfoPanel = nullptr;
    QPlainTextEdit* FInfo = nullptr;
    QStatusBar* FStatusBar = nullptr;
    TTextViewerForm* FTextViewer = nullptr;
    TBlobViewerForm* FBlobViewer = nullptr;

    bool FRunning = false;
    bool FCloseRequested = false;
    bool FRunsElsewhere = false; // the running statement is on the busy worker
    qint64 FLastPumpMs = 0;
    qint64 FAffected = 0;
    QString FLastText;
};
