#pragma once

#include "dbaccess/DBProvider.h"
#include "dbf/DBFTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDBFDirectConnector;
class TDBFData;
class TDBFDBase;

enum TDBFTableAction { taNone, taCreate, taDrop, taPack, taZap, taReindex, taAlter, taCreateIndex, taDropIndex };
enum TAlterOperation { aoNone, aoAddField, aoDropField, aoAlterField };
// BEGIN / START TRANSACTION, COMMIT / END, ROLLBACK written in a statement text.
enum class TDBFTransactionStatement { None, Start, Commit, Rollback };

// A statement the store carries out itself on the files:
//   CREATE TABLE name (definition)        DROP TABLE name
//   CREATE [UNIQUE] INDEX name ON table field | (fields)
//   DROP INDEX name ON table              REINDEX table
//   PACK [MEMO | DBF] table               ZAP table          TRUNCATE [TABLE] table
//   ALTER TABLE table ADD | DROP | ALTER [COLUMN] field [type [(length [, scale])]]
//       [NOT NULL | NULL | PRIMARY | UNIQUE | DEFAULT value | NEXTVALUE n | STEP n]
//   BEGIN | START TRANSACTION, COMMIT | END, ROLLBACK: the connection's transaction over the
//       tables' undo logs (a script may carry them)
// Every other statement goes to the query layer.
//
// - CREATE TABLE writes the table in the connection's "DBFFormat" (refused for dfAuto) and
//   registers it in that format, so it is read and written in the layout it was created with.
//   A name that is registered, or whose file is in the folder, is refused; so are names that
//   are not plain file names, field names that become equal once cut to the width a field
//   name has in the file, and N and F fields whose decimals leave no room for the decimal point.
//   A CREATE TABLE that fails removes the files it made.
// - DROP TABLE deletes the table's files with the table's own format (memo and index extension).
// - ZAP and TRUNCATE TABLE empty the table and its memo file; PACK removes deleted records and/or
//   unused memo blocks. The table's changes of a running transaction can no longer be undone
//   afterwards; the changes of other tables can.
// - The index statements need production index files, and ALTER TABLE needs a rebuild of the
//   table, which the store does not write yet: they fail naming the table and change nothing.
class TDBFDirectCommand : public TDBProviderCommand {
public:
    // The parsed statement, or nullptr when it is not one of the store's own.
    static std::unique_ptr<TDBFDirectCommand> Parse(TDBFDirectConnector& connector, const QString& text);

    std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) override;
    qint64 RowsAffected() const override { return 0; }

    TDBFTableAction TableAction() const { return FTableAction; }
    TDBFTransactionStatement TransactionStatement() const { return FTransactionStatement; }
    const QString& TableName() const { return FTableName; }
    const TTableMembers& Members() const { return FMembers; }
    bool PackMemo() const { return FPackMemo; }
    bool PackDbf() const { return FPackDbf; }
    TAlterOperation AlterOperation() const { return FAlterOperation; }
    const QString& IndexName() const { return FIndexName; }
    const QStringList& FieldNames() const { return FFieldNames; }

private:
    explicit TDBFDirectCommand(TDBFDirectConnector& connector);

    void CreateTable();
    void DropTable();
    void Maintain();
    void CreateIndex();
    TDBFData& RequireTable(const QString& messageFormat) const;
    void CheckTableName() const;
    void CheckFieldNames(const TDBFDBase& table) const;

    TDBFDirectConnector& FDBFConnection;
    QString FTableName;
    TDBFTableAction FTableAction = taNone;
    TDBFTransactionStatement FTransactionStatement = TDBFTransactionStatement::None;
    TTableMembers FMembers;
    bool FPackMemo = true;
    bool FPackDbf = true;
    TAlterOperation FAlterOperation = aoNone;
    TColumnInfo FAlterColumn;
    QString FIndexName;
    QStringList FFieldNames;
    // CREATE INDEX: fields named DESC (a tag is in one order; several fields take the first's).
    std::vector<bool> FDescending;

    friend class TDBFStatementParser;
};
