#include "dbfstore/DBFDirectCommand.h"

#include "dbf/DBFFile.h"
#include "dbf/DBFFileNames.h"
#include "dbf/DBFSyncGroup.h"
#include "dbf/DBFTableFactory.h"
#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "dbfstore/DBFDirectConnector.h"
#include "dbfstore/DBFTableDefParser.h"
#include "dbfstore/DBFTokenizer.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

class TDBFStatementParser {
public:
    TDBFStatementParser(TDBFDirectCommand& command, const QString& text)
        : FCommand(command)
        , FTokens(text)
    {
    }

    // False when the statement is not one of the store's own.
    bool Run()
    {
        const TDBFToken& first = FTokens.Current();
        if (first.Is(TDBFKeyword::Create))
            ParseCreate();
        else if (first.Is(TDBFKeyword::Drop))
            ParseDrop();
        else if (first.Is(TDBFKeyword::Pack))
            ParsePack();
        else if (first.Is(TDBFKeyword::Zap) || first.Is(TDBFKeyword::Truncate))
            ParseZap();
        else if (first.Is(TDBFKeyword::Reindex))
            ParseReindex();
        else if (first.Is(TDBFKeyword::Alter))
            ParseAlter();
        else if (!ParseTransaction())
            return false;
        FTokens.ExpectEnd();
        return true;
    }

private:
    QString TableName() { return FTokens.ExpectName(QStringLiteral("TableName")); }

    bool ParseTransaction()
    {
        const TDBFToken& first = FTokens.Current();
        TDBFTransactionStatement statement = TDBFTransactionStatement::None;
        if (first.IsWord("BEGIN") || (first.IsWord("START") && FTokens.Peek().IsWord("TRANSACTION")))
            statement = TDBFTransactionStatement::Start;
        else if (first.IsWord("COMMIT") || first.IsWord("END"))
            statement = TDBFTransactionStatement::Commit;
        else if (first.IsWord("ROLLBACK") && !FTokens.Peek().IsWord("TO"))
            statement = TDBFTransactionStatement::Rollback;
        else
            return false;
        FTokens.Next();
        if (!FTokens.AcceptWord("TRANSACTION"))
            FTokens.AcceptWord("WORK");
        FCommand.FTransactionStatement = statement;
        return true;
    }

    void ParseCreate()
    {
        FTokens.Next();
        if (FTokens.Accept(TDBFKeyword::Table)) {
            FCommand.FTableAction = taCreate;
            FCommand.FTableName = TableName();
            FCommand.FMembers = TDBFTableDefParser::Parse(FCommand.FTableName, FTokens);
            return;
        }
        // The table creator writes "create [unique] index name on table ([a],[b])"; it is read
        // too, so that its failure names the table.
        FTokens.Accept(TDBFKeyword::Unique);
        if (!FTokens.Accept(TDBFKeyword::Index))
            FTokens.Unexpected();
        FCommand.FTableAction = taCreateIndex;
        ParseIndexTarget();
        if (FTokens.AcceptSymbol(u'(')) {
            do {
                FCommand.FFieldNames << FTokens.ExpectName(QStringLiteral("FieldName"));
                bool descending = false;
                if (!FTokens.AcceptWord("ASC"))
                    descending = FTokens.AcceptWord("DESC");
                FCommand.FDescending.push_back(descending);
            } while (FTokens.AcceptSymbol(u','));
            FTokens.ExpectSymbol(u')');
        } else {
            FCommand.FFieldNames << FTokens.ExpectName(QStringLiteral("FieldName"));
        }
    }

    // name ON table (the word in the place of ON is not checked).
    void ParseIndexTarget()
    {
        FCommand.FIndexName = FTokens.ExpectName(QStringLiteral("IndexName"));
        if (FTokens.AtEnd())
            FTokens.Unexpected();
        FTokens.Next();
        FCommand.FTableName = TableName();
    }

    void ParseDrop()
    {
        FTokens.Next();
        if (FTokens.Accept(TDBFKeyword::Table)) {
            FCommand.FTableAction = taDrop;
            FCommand.FTableName = TableName();
        } else if (FTokens.Accept(TDBFKeyword::Index)) {
            FCommand.FTableAction = taDropIndex;
            ParseIndexTarget();
        } else {
            FTokens.Unexpected();
        }
    }

    bool NextIsLast() const
    {
        const TDBFToken& next = FTokens.Peek();
        return next.IsEnd() || next.IsSymbol(u';');
    }

    void ParsePack()
    {
        FTokens.Next();
        FCommand.FTableAction = taPack;
        // "PACK MEMO" alone packs a table named MEMO.
        if (FTokens.Current().Is(TDBFKeyword::Memo) && !NextIsLast()) {
            FTokens.Next();
            FCommand.FPackDbf = false;
        } else if (FTokens.Current().Is(TDBFKeyword::Dbf) && !NextIsLast()) {
            FTokens.Next();
            FCommand.FPackMemo = false;
        }
        FCommand.FTableName = TableName();
    }

    void ParseZap()
    {
        const bool truncate = FTokens.Next().Is(TDBFKeyword::Truncate);
        if (truncate && FTokens.Current().Is(TDBFKeyword::Table) && !NextIsLast())
            FTokens.Next();
        FCommand.FTableAction = taZap;
        FCommand.FTableName = TableName();
    }

    void ParseReindex()
    {
        FTokens.Next();
        FCommand.FTableAction = taReindex;
        FCommand.FTableName = TableName();
    }

    int ReadInteger()
    {
        bool negative = FTokens.AcceptSymbol(u'-');
        if (!negative)
            FTokens.AcceptSymbol(u'+');
        bool ok = false;
        const int value = FTokens.Current().Text.toInt(&ok);
        if (FTokens.Current().Kind != TDBFTokenKind::Number || !ok)
            FTokens.Unexpected();
        FTokens.Next();
        return negative ? -value : value;
    }

    void ParseAlter()
    {
        FTokens.Next();
        if (!FTokens.Accept(TDBFKeyword::Table))
            FTokens.Unexpected();
        FCommand.FTableAction = taAlter;
        FCommand.FTableName = TableName();
        if (FTokens.Accept(TDBFKeyword::Add))
            FCommand.FAlterOperation = aoAddField;
        else if (FTokens.Accept(TDBFKeyword::Drop))
            FCommand.FAlterOperation = aoDropField;
        else if (FTokens.Accept(TDBFKeyword::Alter))
            FCommand.FAlterOperation = aoAlterField;
        else
            FTokens.Unexpected();
        FTokens.Accept(TDBFKeyword::Column);
        TColumnInfo& column = FCommand.FAlterColumn;
        column.Name = FTokens.ExpectName(QStringLiteral("FieldName"));
        FCommand.FFieldNames << column.Name;
        if (FTokens.Current().Kind == TDBFTokenKind::Identifier || FTokens.Current().Is(TDBFKeyword::Memo)) {
            column.DataType = FTokens.Next().Text;
            if (FTokens.AcceptSymbol(u'(')) {
                column.Length = ReadInteger();
                if (FTokens.AcceptSymbol(u','))
                    column.Scale = ReadInteger();
                FTokens.ExpectSymbol(u')');
            }
        }
        while (!FTokens.AtEnd() && !FTokens.Current().IsSymbol(u';')) {
            if (FTokens.AcceptNullability(column.NotNull))
                continue;
            if (FTokens.Accept(TDBFKeyword::Primary) || FTokens.Accept(TDBFKeyword::Unique)) {
                FTokens.AcceptWord("KEY");
            } else if (FTokens.Accept(TDBFKeyword::Default)) {
                const TDBFToken& value = FTokens.Next();
                if (value.IsEnd())
                    FTokens.Unexpected();
                column.DefaultValue = value.Value;
            } else if (FTokens.Accept(TDBFKeyword::NextValue) || FTokens.Accept(TDBFKeyword::Step)) {
                ReadInteger();
            } else {
                FTokens.Unexpected();
            }
        }
    }

    TDBFDirectCommand& FCommand;
    TDBFTokenStream FTokens;
};

TDBFDirectCommand::TDBFDirectCommand(TDBFDirectConnector& connector)
    : FDBFConnection(connector)
{
}

namespace {

// The paths a new table writes: its table file and, when the format has one, its memo file.
// Looked up by name, as listing the folder costs more the more tables it holds.
QStringList NewTableFiles(const QString& folder, const QString& fileName, const QString& memoExtension)
{
    QStringList files {folder + u'/' + fileName};
    if (!memoExtension.isEmpty())
        files << DBFSiblingFileName(files.first(), memoExtension, false);
    return files;
}

QStringList ExistingFiles(const QStringList& paths)
{
    QStringList existing;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path))
            existing << path;
    }
    return existing;
}

// Removes the new table's files that were not there before (a CREATE TABLE that failed part-way).
// A file that cannot be removed is logged: the failure that got here is the one to report.
void RemoveFilesMadeSince(const QString& folder, const QStringList& newFiles, const QStringList& before)
{
    for (const QString& entry : ExistingFiles(newFiles)) {
        if (before.contains(entry))
            continue;
        try {
            TDBFFile::DeleteFile(entry);
        } catch (const TException& error) {
            TLog::GlobalLogger().Error(QStringLiteral("DBF folder %1: %2 is left after a failed CREATE TABLE: %3")
                                           .arg(folder, QFileInfo(entry).fileName(), error.Message()));
        }
    }
}

// Whether the statement may be one of the store's own, judged by its first word without
// splitting the whole text into tokens (a converter prepares its INSERT for every row).
bool MayBeOwnStatement(const QString& text)
{
    static const std::array<QLatin1String, 12> kFirstWords
        = {QLatin1String("CREATE"), QLatin1String("DROP"), QLatin1String("PACK"), QLatin1String("ZAP"),
            QLatin1String("TRUNCATE"), QLatin1String("REINDEX"), QLatin1String("ALTER"), QLatin1String("BEGIN"),
            QLatin1String("START"), QLatin1String("COMMIT"), QLatin1String("END"), QLatin1String("ROLLBACK")};
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    qsizetype end = start;
    while (end < text.size() && text[end].isLetter())
        ++end;
    // A comment or anything but a word first: the tokenizer decides.
    if (end == start || (end < text.size() && !text[end].isSpace() && text[end] != u';'))
        return true;
    const QStringView word = QStringView(text).mid(start, end - start);
    return std::any_of(kFirstWords.begin(), kFirstWords.end(),
        [&](QLatin1String first) { return word.compare(first, Qt::CaseInsensitive) == 0; });
}

} // namespace

std::unique_ptr<TDBFDirectCommand> TDBFDirectCommand::Parse(TDBFDirectConnector& connector, const QString& text)
{
    if (!MayBeOwnStatement(text))
        return nullptr;
    std::unique_ptr<TDBFDirectCommand> command(new TDBFDirectCommand(connector));
    if (!TDBFStatementParser(*command, text).Run())
        return nullptr;
    return command;
}

std::unique_ptr<TDBProviderCursor> TDBFDirectCommand::Execute(const std::vector<TDBParam>&)
{
    TDBFDatabase& database = FDBFConnection.Database();
    switch (FTransactionStatement) {
    case TDBFTransactionStatement::Start:
        if (database.InTransaction())
            throw TException(QStringLiteral("A transaction is already active"));
        database.StartTransaction();
        return nullptr;
    case TDBFTransactionStatement::Commit:
        database.Commit();
        return nullptr;
    case TDBFTransactionStatement::Rollback:
        database.Rollback();
        return nullptr;
    case TDBFTransactionStatement::None:
        break;
    }
    switch (FTableAction) {
    case taCreate:
        CreateTable();
        break;
    case taDrop:
        DropTable();
        break;
    case taPack:
    case taZap:
        Maintain();
        break;
    case taReindex:
        RequireTable(QStringLiteral("Table %1 not found")).File().Reindex();
        break;
    case taCreateIndex:
        CreateIndex();
        break;
    case taDropIndex:
        RequireTable(QStringLiteral("Table %1 not found")).File().DropIndexTag(FIndexName);
        break;
    case taAlter:
        RequireTable(QStringLiteral("Table \"%1\" not found"));
        throw TException(QStringLiteral("Cannot alter table %1: changing the fields of a table is not supported yet")
                             .arg(FTableName));
    case taNone:
        break;
    }
    return nullptr;
}

TDBFData& TDBFDirectCommand::RequireTable(const QString& messageFormat) const
{
    TDBFData* data = FDBFConnection.Database().FindTable(FTableName);
    if (!data)
        throw TException(messageFormat.arg(FTableName));
    return *data;
}

// A table name becomes a file name in the folder: it must not reach outside it.
void TDBFDirectCommand::CheckTableName() const
{
    const QString name = FTableName.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/')
        || name.contains(u'\\') || name.contains(QChar(0)) || name != FTableName)
        throw TException(QStringLiteral("Invalid table name \"%1\"").arg(FTableName));
}

// The file keeps the first bytes of a field name (10, or 31 in dBase VII): two names that agree
// in them would make two fields of one name, which no query could tell apart.
void TDBFDirectCommand::CheckFieldNames(const TDBFDBase& table) const
{
    const int width = table.FieldNameLimit();
    const TTextConverter& ansi = TTextConverter::ForCodePage(TSystemCodePage::Ansi());
    std::vector<QByteArray> stored;
    for (const TColumnInfo& column : FMembers.Columns) {
        const QByteArray name = ansi.Encode(column.Name).left(width).toUpper();
        for (std::size_t i = 0; i < stored.size(); ++i) {
            if (stored[i] == name)
                throw TException(QStringLiteral("The field names \"%1\" and \"%2\" of table %3 are the same in "
                                                "their first %4 bytes")
                                     .arg(FMembers.Columns[i].Name, column.Name, FTableName)
                                     .arg(width));
        }
        stored.push_back(name);
    }
}

void TDBFDirectCommand::CreateTable()
{
    TDBFDatabase& database = FDBFConnection.Database();
    const TDBFStoreSettings& settings = database.Settings();
    CheckTableName();
    bool exists = database.FindTable(FTableName) != nullptr;
    const QString fileName = TDBFDBase::NewTableFileName(FTableName);
    // A file of that name that is not registered (made after connecting) must not be overwritten.
    // Only the names it may have are looked up: listing the folder costs more the more tables it holds.
    for (const QString& name : {fileName, fileName.toLower(), fileName.toUpper()})
        exists = exists || QFileInfo::exists(database.Path() + u'/' + name);
    if (exists)
        throw TException(QStringLiteral("Table \"%1\" already exists").arg(FTableName));
    std::unique_ptr<TDBFDBase> table = CreateDBFTable(
        settings.Format, database.Path(), fileName, settings.CodePage, settings.ConnectMode, settings.IndexOnReading);
    if (FMembers.Columns.empty())
        throw TException(QStringLiteral("Table %1 has no fields").arg(FTableName));
    CheckFieldNames(*table);
    const QStringList newFiles = NewTableFiles(database.Path(), fileName, table->GetMemoExt());
    const QStringList before = ExistingFiles(newFiles);
    // The creation waits for the disk with the run's other tables; until then a crash leaves no
    // table behind.
    const bool grouped = TDBFDatabase::JoinSyncGroupAsNew(*table, TDBFDBase::BuildFileName(database.Path(), fileName));
    try {
        table->CreateTable(database.Path(), fileName, FMembers);
    } catch (...) {
        // Out of memory included: whatever stopped the table half-made, its files go.
        table.reset();
        RemoveFilesMadeSince(database.Path(), newFiles, before);
        if (grouped)
            TDBFSyncGroup::DropCreated(TDBFDBase::BuildFileName(database.Path(), fileName));
        throw;
    }
    const TDBFFormat format = table->DBFFormat();
    table->CloseLeavingSync();
    table.reset();
    // Registered in the format it was written in: recognising the file anew could pick a
    // format of another layout.
    database.RegisterTable(fileName, format).SetSyncPending();
}

void TDBFDirectCommand::DropTable()
{
    TDBFDatabase& database = FDBFConnection.Database();
    TDBFData& data = RequireTable(QStringLiteral("Table \"%1\" not found"));
    const TDBFFormat format = data.Format();
    const QString fileName = data.TableName();
    database.UnregisterTable(data);
    // A table made in this run and dropped again needs no marker once its files are gone.
    const auto dropped
        = [&database, &fileName] { TDBFSyncGroup::DropCreated(TDBFDBase::BuildFileName(database.Path(), fileName)); };
    if (format == dfAuto) {
        TDBFFile::DeleteFile(TDBFDBase::BuildFileName(database.Path(), fileName));
        dropped();
        return;
    }
    const TDBFStoreSettings& settings = database.Settings();
    CreateDBFTable(format, database.Path(), fileName, settings.CodePage, settings.ConnectMode, settings.IndexOnReading)
        ->DropTable();
    dropped();
}

// A tag of the production index over one field, or over several joined into one key. One tag is
// in one order: fields of both orders are refused.
void TDBFDirectCommand::CreateIndex()
{
    TDBFDBase& file = RequireTable(QStringLiteral("Table %1 not found")).File();
    std::vector<int> fieldNos;
    for (const QString& field : FFieldNames) {
        const int fieldNo = file.GetFieldNo(field);
        if (fieldNo < 0)
            throw TException(QStringLiteral("Cannot create index %1 on table %2: it has no field %3")
                                 .arg(FIndexName, FTableName, field));
        fieldNos.push_back(fieldNo);
    }
    const bool descending = !FDescending.empty() && FDescending.front();
    if (std::any_of(FDescending.begin(), FDescending.end(), [&](bool each) { return each != descending; }))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: its fields are in ascending and "
                                        "descending order, which one tag cannot hold")
                             .arg(FIndexName, FTableName));
    file.CreateIndexTag(FIndexName, fieldNos, descending);
}

void TDBFDirectCommand::Maintain()
{
    TDBFData& data = RequireTable(QStringLiteral("Table \"%1\" not found"));
    TDBFDBase& file = data.File();
    // What the table logged so far cannot be undone once its records are renumbered or gone.
    file.ClearTransactionData();
    if (FTableAction == taZap)
        file.ZapTable();
    else
        file.PackTable(FPackMemo, FPackDbf);
    // The same layout as before: the registration keeps its format.
    data.Reset(data.Format());
}
