#pragma once

// Posts edits of a result grid to the database. Only a result read from one table that carries
// a unique one-column key among its columns can be edited, and an edit must change exactly one
// row of that table: any other count is rolled back and reported.

#include <QString>
#include <QStringList>
#include <QVariant>

class TDBConnection;
class TDBDictionary;
class TQueryModel;

class TResultEditor {
public:
    void SetDatabase(TDBConnection* connection, TDBDictionary* dictionary);

    // Looks up the key columns of the table the statement reads. It asks the database, so it runs
    // before the statement's result opens: a streaming result holds the connection until its end.
    void LookUpKeys(const QString& statement);
    // Decides for the columns of the result whether edits may be posted (keys looked up before).
    bool Prepare(const QStringList& columns);
    // Both steps at once, for a connection that holds no open result.
    bool Prepare(const QString& statement, const QStringList& columns);
    bool Editable() const { return !FKey.isEmpty(); }
    const QString& TableName() const { return FTable; }
    const QString& KeyColumn() const { return FKey; }

    // Writes one cell of the model's row (the connection must hold no open result). Raises with
    // a message naming table, column and row when the edit does not change exactly one row.
    void Post(const TQueryModel& model, int row, int column, const QVariant& value);

    // The table a statement reads when it reads exactly one, without joins, unions or grouping.
    static QString SingleTable(const QString& statement);

private:
    TDBConnection* FConnection = nullptr;
    TDBDictionary* FDictionary = nullptr;
    QString FSchema;
    QString FTable;
    QString FKey;
    QStringList FKeys;
};
