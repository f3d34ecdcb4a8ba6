#pragma once

#include "dbf/DBFTypes.h"
#include "tables/TableCreator.h"

class TDBConnection;

// The table creator of the DBF folder: field types finished for the connection's table format,
// names that fit the bytes other programs read (10, 31 in dBase VII), and a connection on "dfAuto" switched to Visual
// FoxPro while the table is created (the store creates no table of an unknown format).
class TDBFTableCreator : public TTableCreator {
public:
    TDBFTableCreator();

    void BeforeExecute() override;
    void AfterExecute() override;
    std::unique_ptr<TDBHelper> CreateDBHelper() const override;
    QString GetSqlTableName() const override;
    QString GetTypeText(const QString& type) const override;
    // The field the type becomes in the target format: letter, width and decimals; "memo" for
    // a value kept in the memo file.
    QString StoredFieldText(const QString& type) const override;
    QString AcceptedFieldType(const QString& typed) const override;
    QString GetDefaultClause() const override;
    QString GetAutoIncrementClause() const override;
    void FillDataTypes() override;
    void FillLargeObjectTypes() override;
    int MaxFieldNameLength() const override;
    bool SupportsDefault() const override;
    bool SupportsNotNull() const override;
    bool SupportsIndexes() const override;
    TCreatedField DescribeCreatedField(const QString& typeText) const override;
    QString TableFilePath(const QString& tableName) const override;
    std::vector<TIndexFile> IndexFilesOf(const QString& tableName) const override;

    // The format new tables get: the connection's "DBFFormat", Visual FoxPro for "dfAuto" (and
    // without a connection).
    TDBFFormat TargetFormat() const;

protected:
    QString FitName(const QString& name, int maxLength) const override;
    QStringList RefusedChars() const override;
    bool SupportsIndexStatements() const override;
    int MaxIndexNameLength() const override;
    void RunDeferredStatement(const QString& sql) override;

private:
    TDBConnection* Connection() const;
    // Character fields of a double-byte code page hold bytes: twice the characters.
    int BytesPerCharacter() const;
    void SetFormat(TDBConnection& connection, const QString& format);

    QString FSavedFormat;
};
