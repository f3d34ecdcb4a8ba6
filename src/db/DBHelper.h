#pragma once

#include "platform/Object.h"

#include <QString>
#include <QStringList>

class TDBConnection;
class TDBQuery;
struct TSqlSyntax;

// The SQL dialect of a database kind: name quoting, string escaping, transaction batching,
// placeholders and type names. The base answers for a generic SQL database; each kind overrides
// what differs. Users create the helper of a connection's kind with TDBObjectFactory::CreateDBHelper.
class TDBHelper : public TObject {
public:
    virtual QString QuoteName(const QString& name) const;
    virtual QString EscapeString(const QString& text) const;
    virtual bool UseTransactions() const;
    virtual int GetCommitInterval() const;
    // INSERT ... that updates the row whose key exists. The values are given ready (placeholders
    // or literals). Only kinds with such a statement provide it.
    virtual QString BuildUpsertSql(const QString& schema, const QString& table, const QStringList& values,
        const QStringList& fields, const QString& keyField) const;
    virtual QString GetInsertParam(const QString& name, const QString& typeText) const;
    virtual QString GetUpdateParam(const QString& name, const QString& typeText) const;
    virtual QString GetDateKeyword() const;
    // Every kind says whether its SQL converts text to dates.
    virtual bool HasStringToDateFunction() const;
    virtual QString GetStringToDateFunction(const QString& fieldType) const;
    // A cheap statement that proves the connection alive; empty when the kind has none.
    virtual QString GetTestSql() const;
    virtual QString AddLimit(const QString& sql, int count) const;
    // The statement cut to its first count rows by the database, or sql itself when the kind
    // cannot cut it. The default cannot.
    virtual QString LimitRows(const QString& sql, int count) const;
    // Opens query on the first count rows of sql (0: the columns alone). A streaming result closed
    // early still makes the server send every row, so the database cuts the statement where it can;
    // a statement that cannot be cut (one the server refuses inside a sub-select, say) runs whole.
    void OpenFirstRows(TDBQuery& query, const QString& sql, int count) const;
    virtual QString QuoteTableName(const QString& name) const;
    virtual QString QuoteFieldName(const QString& name) const;
    virtual QString GetBlobTypeName() const;
    virtual QString GetClobTypeName() const;
    // Whether a query may count the rows of the statement before reading them.
    virtual bool UseQueryRecCount(TDBConnection* connection, const QString& sql) const;
    // How the kind's statements quote text and names, for finding ":name" placeholders.
    virtual const TSqlSyntax& SqlSyntax() const;
    // The code page in which the table stores its text, or -1 when it stores any character
    // (the default). Writers use it to find characters the table cannot hold.
    virtual int TableTextCodePage(TDBConnection* connection, const QString& schema, const QString& table) const;
    // The end of an item written to the table: what was written reaches the disk. The default does
    // nothing (a server's commit already did it).
    virtual void FlushTable(TDBConnection* connection, const QString& schema, const QString& table) const;
    // The table's next FlushTable is followed by VerifyTable (values as there), so the store may
    // start the check while the item's end goes on. The default does nothing.
    virtual void WillVerify(TDBConnection* connection, const QString& schema, const QString& table, bool values) const;
    // After FlushTable: reads the table's files again and checks them; returns what was checked
    // for the item's summary ("Verified: ..."), empty when the store has nothing to check. A fault
    // fails with its message.
    // values: the records appended since StartValueCheck are read back and compared as well.
    virtual QString VerifyTable(
        TDBConnection* connection, const QString& schema, const QString& table, bool values = false) const;
    // From now on the table keeps checksums of the values appended, for VerifyTable with values.
    virtual void StartValueCheck(TDBConnection* connection, const QString& schema, const QString& table) const;
    // Whether the tables the connection writes may grow past 2 GB, up to their format's limit;
    // the default (a server) has no such limit and does nothing.
    virtual void SetLargeFiles(TDBConnection* connection, bool largeFiles) const;
    // What writes into the connection's existing tables do with index tags of other programs
    // that cannot be kept current ("stop", "drop", "keep"); the default (a server) does nothing.
    virtual void SetForeignTags(TDBConnection* connection, const QString& foreignTags) const;
    // Whether reads on the connection run inside a consistent snapshot once StartSnapshot ran.
    // The default runs nothing and says false.
    virtual bool StartSnapshot(TDBConnection* connection) const;
    // Whether the named table is a view: counting its rows would evaluate it once more than
    // reading them.
    virtual bool IsView(TDBConnection* connection, const QString& schema, const QString& table) const;
    // The same, and the server's estimate of the table's rows in the same look-up (-1 when it has
    // none): cheap where counting scans the whole table. The default asks IsView and has none.
    virtual bool IsView(TDBConnection* connection, const QString& schema, const QString& table, qint64& estimatedRows) const;
    // Replace without emptying the table first: true when the kind writes the new rows beside the
    // old table under its name until EndReplace keeps them (swaps them in) or drops them; false
    // (the default) when the caller empties the table itself.
    virtual bool BeginReplace(TDBConnection* connection, const QString& schema, const QString& table) const;
    virtual void EndReplace(TDBConnection* connection, const QString& schema, const QString& table, bool keep) const;
    // The table the rows go into between BeginReplace and EndReplace: the table's own name where
    // the kind keeps the new rows beside the old ones under it, another table's otherwise.
    virtual QString ReplacingTableName(const QString& table) const { return table; }
    // The statement that loads rows into the table from a stream the connection feeds (see
    // TDBProviderSession::LoadStream), or an empty text when the kind cannot, or cannot undo such a
    // load of this table by a rollback. The stream is UTF-8: one row a line ended by a line feed,
    // its values in the order of fields parted by tabs; a backslash escapes a backslash (\\), tab
    // (\t), line feed (\n), carriage return (\r) and NUL (\0), and \N alone is NULL.
    virtual QString LoadStreamSql(TDBConnection* connection, const QString& qualifiedTable, const QStringList& fields) const
    {
        Q_UNUSED(connection);
        Q_UNUSED(qualifiedTable);
        Q_UNUSED(fields);
        return QString();
    }
    // Before rows are written into the table: a kind that keeps its tables as files refuses a
    // damaged one (or, with repair, mends it and returns the path of its report); the default (a
    // server) has nothing to check and returns an empty text.
    virtual QString PrepareForWrite(TDBConnection* connection, const QString& schema, const QString& table, bool repair) const;

    // A column of a table read for its values, as the select list names it: its quoted name,
    // or an expression of the same name where the kind's own text of the type loses digits.
    // single is set when the value arrives as a double that is truly of single precision.
    virtual QString SelectColumn(const QString& name, const QString& typeText, bool& single) const;

    // The quoted table, preceded by the quoted schema and "." when the schema is not blank.
    QString GetQualifiedName(const QString& schema, const QString& table) const;
    // The quoted names joined by ",".
    QString QuoteNameList(const QStringList& names) const;

    // The helper's class name ("TMysqlDBHelper"), for debug traces.
    QString ClassName() const;

protected:
    // Raises "This database kind cannot <operation>."; operation is plain words, not a method name.
    [[noreturn]] void NotProvided(const QString& operation) const;
};
