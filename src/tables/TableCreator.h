#pragma once

#include "core/NameValueList.h"
#include "core/TableInfo.h"
#include "platform/Object.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBHelper;
class TSqlExecutor;

// Turns a table description into the statements that create the table in one database kind
// (CREATE TABLE, then one CREATE INDEX per secondary index, kept aside) and runs them through an
// SQL executor. It also owns the naming rules of new tables, columns and indexes. Each kind's
// subclass fills in the dialect; the kind's creator is made by Create.
class TTableCreator : public TObject {
public:
    TTableCreator();
    ~TTableCreator() override;
    TTableCreator(const TTableCreator&) = delete;
    TTableCreator& operator=(const TTableCreator&) = delete;

    // The creator of a database kind ("Mysql", "DBF" or a provider name), without an SQL executor yet.
    static std::unique_ptr<TTableCreator> Create(const QString& kind);

    // Slots in order.
    virtual void BeforeExecute();
    virtual void AfterExecute();
    virtual std::unique_ptr<TDBHelper> CreateDBHelper() const = 0;
    virtual QString GetSqlTableName() const;
    virtual QString GetTypeText(const QString& type) const;
    // What a column of the type text becomes in the store, for people to read before creating
    // ("N(6,2)", "M, memo"); empty where the kind keeps the type text as it is.
    virtual QString StoredFieldText(const QString& type) const;
    // The type a typed type text stands for: the list's entry it names exactly (letter case aside),
    // or a type the kind takes as it is, or (where the kind maps them) a MySQL type's mapped
    // type; empty when the kind knows no such type.
    virtual QString AcceptedFieldType(const QString& typed) const;
    virtual QString GetDefaultClause() const = 0;
    virtual QString GetAutoIncrementClause() const = 0;
    virtual QString GetTableSuffix() const;
    virtual bool IndexNamesPerTable() const;
    virtual void FillDataTypes() = 0;
    virtual void FillLargeObjectTypes() = 0;
    virtual int MaxTableNameLength() const;
    virtual int MaxFieldNameLength() const;
    virtual QString AdjustName(const QString& name) const;
    virtual bool SupportsAutoIncrement() const;
    virtual bool SupportsDefault() const;
    virtual bool SupportsNotNull() const;
    virtual bool SupportsIndexes() const;
    // The field a type text becomes, as the column map beside a new table shows it (the default:
    // the type text, no width or decimals of its own).
    struct TCreatedField {
        QString Type;
        QString Width;
        QString Decimals;
    };
    virtual TCreatedField DescribeCreatedField(const QString& typeText) const;
    // The file a table of this name is stored in, for the files written beside it; empty where
    // the kind keeps no table files of its own (a server).
    virtual QString TableFilePath(const QString& tableName) const;
    // The index files of their own beside a created table (Clipper's, one per tag), for the column
    // map: the file's name, its tag and key expression. None where indexes live in the table's
    // files or the database.
    struct TIndexFile {
        QString File;
        QString Tag;
        QString Expression;
    };
    virtual std::vector<TIndexFile> IndexFilesOf(const QString& tableName) const;

    void SetSqlExecutor(TSqlExecutor* executor) { FSqlExecutor = executor; }
    TSqlExecutor* SqlExecutor() const { return FSqlExecutor; }
    void SetTableInfo(TTableInfo* info) { FTableInfo = info; }
    TTableInfo* TableInfo() const { return FTableInfo; }

    void BuildStatements();
    // Creates the table, then its indexes; false only when the executor says so.
    bool Execute();
    // Creates the table; its indexes wait for RunDeferredStatements.
    void CreateTableOnly();
    // Runs the index statements in order; the list is empty afterwards, also after a failure.
    void RunDeferredStatements();
    QString GetSqlText() const;

    QString NormalizeTableName(const QString& name) const;
    QString NormalizeFieldName(const QString& name) const;
    // Normalises the description's table and field names, numbering names that would collide;
    // every name-keyed list and every index follows. The result pairs each column as it was
    // named with the name it has now, in column order.
    TNameValueList NormalizeNames();

    QString CheckTableName(const QString& name) const;
    QString CheckFieldName(const QString& name) const;
    QString CheckIndexName(const QString& name) const;
    // An index name as the kind keeps it: refused characters replaced, cut to the kind's length
    // and numbered while one of used has it.
    QString ProposeIndexName(const QString& name, const QStringList& used) const;
    // Every statement the last creation ran, in order; and the index statements among them that
    // failed, each with its reason ("statement: reason").
    const QStringList& RunStatements() const { return FRunStatements; }
    const QStringList& FailedStatements() const { return FFailedStatements; }

    const QString& Sql() const { return FSql; }
    const QStringList& DeferredStatements() const { return FDeferredStatements; }
    const QString& DefaultFieldType() const { return FDefaultFieldType; }
    const QStringList& DataTypes() const { return FDataTypes; }
    const QStringList& LargeObjectTypes() const { return FLargeObjectTypes; }
    bool FormatSwitched() const { return FFormatSwitched; }
    const TFieldInfo& FieldInfo() const { return FFieldInfo; }
    TDBHelper& DBHelper() const { return *FDBHelper; }

protected:
    // The kind's lists and helper; each concrete kind calls it once from its constructor, where
    // the kind's slots are in place.
    void Construct();

    // Cuts a name to at most maxLength of the kind's units (characters; bytes for DBF).
    virtual QString FitName(const QString& name, int maxLength) const;
    // The characters a typed name may not hold, in the order the check message lists them.
    virtual QStringList RefusedChars() const;
    // False for a kind whose store cannot build secondary indexes yet: they are skipped and
    // reported once per table instead of failing one by one.
    virtual bool SupportsIndexStatements() const;

    // Longest index name the kind keeps (its field name length unless it says otherwise).
    virtual int MaxIndexNameLength() const;
    // Runs one index statement after the table is made; a kind may report an index it cannot
    // build instead of failing the table.
    virtual void RunDeferredStatement(const QString& sql);

    void DeriveNotNulls();
    void BuildCreateTable();
    void BuildIndexStatements();
    bool RunStatement(const QString& sql);

    QString FSql;
    QStringList FDeferredStatements;
    QStringList FSkippedIndexes;
    QStringList FRunStatements;
    QStringList FFailedStatements;
    QStringList FQuoteChars, FRemovedChars, FReplacedChars, FWideReplacedChars;
    QString FDefaultFieldType;
    QStringList FDataTypes;
    QStringList FLargeObjectTypes;
    bool FFormatSwitched = false;
    TFieldInfo FFieldInfo;

private:
    QString NormalizeName(const QString& name, bool field) const;
    QString CheckName(const QString& name, int maxLength, const QString& what) const;
    QString UniqueIndexName(const QString& name, const QStringList& used) const;
    // Runs the statements between BeforeExecute and AfterExecute; AfterExecute also runs when a
    // statement fails, so a switched connection is always switched back.
    bool RunSwitched(bool withIndexes);
    void LogSkippedIndexes() const;
    TTableInfo& Info() const;

    TTableInfo* FTableInfo = nullptr;
    TSqlExecutor* FSqlExecutor = nullptr;
    std::unique_ptr<TDBHelper> FDBHelper;
};
