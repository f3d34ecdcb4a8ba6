#pragma once

#include "dbaccess/DBProvider.h"
#include "dbfstore/SqliteHandle.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class TDBFData;
class TDBFDatabase;
class TDBFTokenStream;
struct TDBFColumn;
struct TDBFInsertPlan;
struct TDBFUpdatePlan;
struct TVirtualValue;

// The SQL engine of the store: an in-memory SQLite database in which every registered table is
// a virtual table whose callbacks read and write records through the table object. A table is
// declared to SQLite the first time a statement names it, so connecting reads no table file.
//
// Prepared statements are kept by their text and handed out again, so a statement that its
// caller prepares anew for every row (as the converter does for tables with memo fields) is
// compiled once. SQLite's own database holds nothing but the declarations, and it is kept in one
// open transaction, which spares every statement starting and ending one of its own.
//
// SQLite's work for a new declaration grows with the number of tables declared before, so a
// run over thousands of tables keeps only the last few dozen declared: the ones declared
// longest ago are dropped again (they are declared anew should a statement name them later).
//
// The row insert of the converter, INSERT INTO table (fields) VALUES (:parameters) with one
// parameter per field, does not go through SQLite: its values reach the table exactly as SQLite
// would hand them over, without the cost of running a statement per row. So does its keyed
// update, UPDATE table SET field = :parameter, ... WHERE key = :parameter (TDBFUpdateCommand),
// and its read of a whole table, SELECT field, ... FROM table, whose records are read in file
// order with the records, values and failures of a scan through SQLite.
class TDBFQueryLayer {
public:
    explicit TDBFQueryLayer(TDBFDatabase& database);
    ~TDBFQueryLayer();
    TDBFQueryLayer(const TDBFQueryLayer&) = delete;
    TDBFQueryLayer& operator=(const TDBFQueryLayer&) = delete;

    TDBFDatabase& Database() const { return FDatabase; }
    sqlite3* Handle() const { return FDb.get(); }

    // A command for one statement (anything but the store's own statements).
    std::unique_ptr<TDBProviderCommand> Prepare(const TDBStatement& statement);

    // The plan of a plain row insert for the statement (kept by its text), or nullptr when SQLite
    // has to run it.
    std::shared_ptr<const TDBFInsertPlan> InsertPlan(const TDBStatement& statement);
    // The same for a plain keyed update.
    std::shared_ptr<const TDBFUpdatePlan> UpdatePlan(const TDBStatement& statement);
    // Changes whenever a table goes away: plans made before may name a table that is gone.
    quint64 TableGeneration() const { return FTableGeneration; }
    // A command that has SQLite run the statement.
    std::unique_ptr<TDBProviderCommand> EngineCommand(const TDBStatement& statement);
    // The number SQLite makes of a text it compares with a number field (an integer or a double,
    // by its own parsing); false when the text stays text.
    bool TextAsNumber(QStringView text, TVirtualValue& number);

    // A compiled statement for the text, from the cache when one is free. Tables the statement
    // names are declared to SQLite on the way.
    TSqliteStatement Acquire(const QString& text);
    // Gives a statement back for reuse (reset, bindings cleared).
    void Release(const QString& text, TSqliteStatement statement);
    // A result of the table read by the store itself opens and closes: while one is open the table
    // is in use, as while SQLite reads it.
    void ScanOpened(const TDBFData& data) { ++FOpenScans[&data]; }
    void ScanClosed(const TDBFData& data)
    {
        if (--FOpenScans[&data] <= 0)
            FOpenScans.erase(&data);
    }
    // Removes the table from SQLite. Fails while a result of it is being read.
    void Undeclare(TDBFData& data);
    // The registered table behind a virtual table name, or nullptr.
    TDBFData* DeclaredTable(const QString& sqliteName) const;

    // A failure inside a callback, kept with its exact message for the statement to raise.
    void SetPendingError(const QString& message) { FPendingError = message; }
    void ClearPendingError() { FPendingError.clear(); }
    // Raises the pending failure, or SQLite's message for the result code.
    [[noreturn]] void RaiseError(int resultCode);
    // The same with SQLite's message read before (later calls may have replaced it).
    [[noreturn]] void RaiseError(int resultCode, const QString& engineMessage);

    // For the module's xCreate: the table being declared.
    TDBFData* PendingDeclaration() const { return FPendingDeclaration; }
    // For the module: a virtual table object came to exist / went away. SQLite may hold several
    // objects of one table at once (it connects again after a schema reload and disconnects the
    // old ones later), so a name is forgotten only when its last object goes.
    void Remember(const QString& sqliteName, TDBFData* data);
    void Forget(const QString& sqliteName);

private:
    void Declare(TDBFData& data, const QString& sqliteName);
    // After a statement failed to compile: declares the first registered table the text names
    // that SQLite does not know yet; false when there is none. Tables whose declaration fails
    // are skipped; the first such failure is kept in declareFailure.
    bool DeclareNamedTable(const QString& text, std::exception_ptr& declareFailure);
    // Whether SQLite has a table of the name (declared, or kept in its schema).
    bool KnowsTable(const QString& sqliteName) const;
    void Exec(const QString& sql);
    void DropCache();
    // Opens SQLite's transaction again when an error ended it.
    void KeepTransaction();
    // Drops the tables declared longest ago once many are declared and no statement runs.
    void ForgetOldDeclarations();

    TDBFDatabase& FDatabase;
    TSqliteDb FDb; // closed in the destructor, after the statements and before the other members
    // Free compiled statements by text; FCacheOrder holds the texts, oldest first.
    std::unordered_map<QString, std::vector<TSqliteStatement>> FCache;
    QStringList FCacheOrder;
    int FCachedCount = 0;
    // Virtual table names declared to SQLite and the tables behind them.
    std::map<QString, TDBFData*> FDeclared;
    // The names of Declare in the order of their declaration (some may be gone since).
    std::deque<QString> FDeclarationOrder;
    // Live virtual table objects by name.
    std::map<QString, int> FConnections;
    std::map<const TDBFData*, int> FOpenScans;
    TDBFData* FPendingDeclaration = nullptr;
    QString FPendingError;
    // Insert plans by statement text (nullptr: not a plain row insert).
    QHash<QString, std::shared_ptr<const TDBFInsertPlan>> FInsertPlans;
    QHash<QString, std::shared_ptr<const TDBFUpdatePlan>> FUpdatePlans;
    TSqliteStatement FEcho; // SELECT ?1, for TextAsNumber
    quint64 FTableGeneration = 0;
};

// For the statements the store runs without SQLite, read the way SQLite reads them:
// A name, quoted or a bare word that is no SQL keyword.
bool DBFTakeSqlName(TDBFTokenStream& tokens, QString& name);
// The field SQLite finds by the name (ASCII letters without regard to case), or -1.
int DBFFieldOfSqlName(const std::vector<TDBFColumn>& columns, const QString& name);
// The value a bound parameter reaches the table with; false when only SQLite can tell.
bool DBFBoundValue(const TDBParam* param, TVirtualValue& out);
