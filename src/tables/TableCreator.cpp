/*
 * Base of the kind-specific table creators: turns a table description into a CREATE TABLE
 * statement plus deferred CREATE INDEX statements, and runs them through an SQL executor. Derived
 * classes fill the type lists, answer the virtual questions (name limits, supported features,
 * clauses) and call Construct from their constructor. Execute and CreateTableOnly both build
 * (not-nulls, table, indexes) and then run the table statement; indexes run only in Execute and
 * only when the table statement succeeded. The name helpers clean, fit and deduplicate table,
 * field and index names and carry field renames into every per-field list of the description.
 */
#include "tables/TableCreator.h"

#include "core/KindRegistry.h"
#include "db/DBHelper.h"
#include "db/SqlExecutor.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/LineBreak.h"
#include "tables/DBImportSettings.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {
// Index columns as written: the text trimmed, split at every ",", the pieces as they are.
QStringList IndexPieces(const QString& columns)
{
    // Pieces keep their spaces: "a, b" gives "a" and " b".
    return columns.trimmed().split(u',');
}

QString RenamedColumns(const QString& columns, const TNameValueList& renames)
{
    QStringList pieces = IndexPieces(columns);
    for (QString& piece : pieces) {
        // Matched on the trimmed piece, so " Last Name" finds the rename of "Last Name"; an
        // unmatched piece keeps its text and spaces.
        const int index = renames.IndexOfName(piece.trimmed());
        if (index >= 0)
            piece = renames.Value(index);
    }
    return pieces.join(u',');
}

// The new names of the columns by their case-folded old name, in the columns' order: made once
// for the lists of a table.
QHash<QString, QStringList> NewNamesOf(const TNameValueList& renames)
{
    // Keys are case-folded so "Id" and "ID" share one entry; same-named columns append their new
    // names in field order.
    QHash<QString, QStringList> newNames;
    for (const TNameValueList::TEntry& rename : renames)
        newNames[rename.Name.toCaseFolded()] << rename.Value;
    return newNames;
}

// The n-th entry of a name takes the new name of the n-th column of that name, so that columns
// of the same name (a query's "a, a") keep their own entries.
TNameValueList Rekeyed(const TNameValueList& list, const QHash<QString, QStringList>& newNames)
{
    QHash<QString, int> seen;
    TNameValueList result;
    for (const TNameValueList::TEntry& entry : list) {
        const QString key = entry.Name.toCaseFolded();
        const auto found = newNames.constFind(key);
        // Counts occurrences per folded name: with fields "a" and "A" renamed to "a" and "a_1",
        // the first entry gets "a" and the second "a_1"; entries beyond the renamed count keep
        // their own name.
        const int n = seen[key]++;
        result.Add(found != newNames.cend() && n < found->size() ? found->at(n) : entry.Name, entry.Value);
    }
    return result;
}

bool HasLetterOrDigit(const QString& name)
{
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            return true;
    }
    return false;
}
} // namespace

std::unique_ptr<TTableCreator> TTableCreator::Create(const QString& kind)
{
    return TKindRegistry::Of(kind).TableCreator();
}

TTableCreator::TTableCreator() = default;
TTableCreator::~TTableCreator() = default;

void TTableCreator::Construct()
{
    // Type lists first, then the configured default, which overrides the one FillDataTypes set,
    // then the helper every quoting step needs.
    FillDataTypes();
    FillLargeObjectTypes();
    // The backquote too: MySQL leaves a name holding one unquoted.
    FQuoteChars = {QStringLiteral("\""), QStringLiteral("["), QStringLiteral("]"), QStringLiteral("`")};
    FRemovedChars
        = {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("'"), QStringLiteral("#"), QStringLiteral("$")};
    FReplacedChars = {QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("|"), QStringLiteral("/"),
        QStringLiteral("."), QStringLiteral(","), QStringLiteral(";"), QStringLiteral(":"), QStringLiteral("-"),
        QStringLiteral("+"), QStringLiteral("<br/>"), QStringLiteral("<br>")};
    FWideReplacedChars = {QString(QChar(0xFF08)), QString(QChar(0xFF09))};
    const QString configured = TDBImportSettings::DefaultFieldType();
    if (!configured.isEmpty())
        FDefaultFieldType = configured;
    FDBHelper = CreateDBHelper();
}

// ---- slots with a base behaviour

void TTableCreator::BeforeExecute() { }
void TTableCreator::AfterExecute() { }

QString TTableCreator::GetSqlTableName() const
{
    // Uses the description's current names, so after NormalizeNames the statements target the
    // normalized table.
    return FDBHelper->GetQualifiedName(Info().SchemaName, Info().TableName);
}

QString TTableCreator::GetTypeText(const QString& type) const
{
    return type;
}

QString TTableCreator::StoredFieldText(const QString& type) const
{
    Q_UNUSED(type);
    return QString();
}

// Returns the list's own spelling on a case-insensitive match; any other text is returned trimmed
// and accepted as is.
QString TTableCreator::AcceptedFieldType(const QString& typed) const
{
    const QString text = typed.trimmed();
    for (const QString& type : FDataTypes) {
        if (type.compare(text, Qt::CaseInsensitive) == 0)
            return type;
    }
    return text;
}

QString TTableCreator::GetTableSuffix() const
{
    return QString();
}

// Index names share the field name limit unless a kind overrides it.
int TTableCreator::MaxIndexNameLength() const
{
    return MaxFieldNameLength();
}

// The base runs a deferred statement as an ordinary one, so it is recorded and needs the executor.
void TTableCreator::RunDeferredStatement(const QString& sql)
{
    RunStatement(sql);
}

bool TTableCreator::IndexNamesPerTable() const
{
    return true;
}

int TTableCreator::MaxTableNameLength() const
{
    return 255;
}

int TTableCreator::MaxFieldNameLength() const
{
    return 255;
}

QString TTableCreator::AdjustName(const QString& name) const
{
    return name;
}

bool TTableCreator::SupportsAutoIncrement() const
{
    return false;
}

bool TTableCreator::SupportsDefault() const
{
    return true;
}

bool TTableCreator::SupportsNotNull() const
{
    return true;
}

std::vector<TTableCreator::TIndexFile> TTableCreator::IndexFilesOf(const QString& tableName) const
{
    Q_UNUSED(tableName);
    return {};
}

bool TTableCreator::SupportsIndexes() const
{
    return true;
}

// Cuts to maxLength characters.
QString TTableCreator::FitName(const QString& name, int maxLength) const
{
    return name.left(maxLength);
}

QStringList TTableCreator::RefusedChars() const
{
    // Quote characters and the wide replaced characters are not counted as refused.
    return FRemovedChars + FReplacedChars;
}

bool TTableCreator::SupportsIndexStatements() const
{
    return true;
}

TTableInfo& TTableCreator::Info() const
{
    // Every builder and name step needs a description; none set is an error, not an empty table.
    if (!FTableInfo)
        throw TException(QStringLiteral("The table creator has no table description"));
    return *FTableInfo;
}

// ---- statements

void TTableCreator::BuildStatements()
{
    // Not-nulls first, so key columns already carry "not null" when the table statement is
    // written.
    DeriveNotNulls();
    BuildCreateTable();
    BuildIndexStatements();
}

void TTableCreator::DeriveNotNulls()
{
    // A field may hold NULL exactly when its source column may; a key column never does. A
    // UNIQUE key does not forbid NULL (its NULLs are not equal to each other), so it leaves the
    // column as it is.
    TTableInfo& info = Info();
    // Only key entries whose flag text reads true set not null; other NotNulls entries stay as
    // given.
    for (const TNameValueList::TEntry& key : info.PrimaryKeys) {
        if (TextToFlag(key.Value))
            info.NotNulls.SetValue(key.Name, FlagToText(true));
    }
}

void TTableCreator::BuildCreateTable()
{
    const TTableInfo& info = Info();
    // Rebuilt from scratch on each build.
    FSql = QStringLiteral("create table ") + GetSqlTableName() + QStringLiteral(" (") + kCrLf;
    QString keys;
    for (const QString& name : info.FieldNames) {
        // Holds the current field so the clause getters, such as GetDefaultClause, read it.
        FFieldInfo.Fill(info, name);
        if (FFieldInfo.DataType.isEmpty())
            FFieldInfo.DataType = FDefaultFieldType;
        QString line = FDBHelper->QuoteName(name) + u' ' + GetTypeText(FFieldInfo.DataType);
        if (!FFieldInfo.DefaultValue.isEmpty())
            line += GetDefaultClause();
        if (FFieldInfo.NotNull)
            line += QStringLiteral(" not null ");
        if (FFieldInfo.AutoIncrement)
            line += GetAutoIncrementClause();
        if (FFieldInfo.PrimaryKey)
            keys += FDBHelper->QuoteName(name) + u',';
        FSql += line + u',' + kCrLf;
    }
    // Adds the key constraint unless some text already says PRIMARY KEY (checked upper-cased); the
    // last field line's comma then separates it. For table "My Table-1" the constraint is named
    // pk_MyTable_1, fitted to the field name limit.
    if (!keys.isEmpty() && !FSql.toUpper().contains(QLatin1String("PRIMARY KEY"))) {
        keys.chop(1);
        QString constraint = QStringLiteral("pk_") + info.TableName;
        constraint = FitName(constraint.remove(u' ').replace(u'-', u'_'), MaxFieldNameLength());
        FSql += QStringLiteral("CONSTRAINT ") + constraint + QStringLiteral(" PRIMARY KEY(") + keys + u')';
    } else {
        // Without a constraint, the trailing comma of the last field line is dropped so the list
        // closes cleanly.
        FSql = FSql.trimmed();
        if (FSql.endsWith(u','))
            FSql.chop(1);
    }
    FSql += kCrLf + u')' + GetTableSuffix();
}

QString TTableCreator::UniqueIndexName(const QString& name, const QStringList& used) const
{
    auto taken = [&](const QString& candidate) { return used.contains(candidate, Qt::CaseInsensitive); };
    // Names of three characters or fewer are returned even when taken.
    if (name.size() <= 3 || !taken(name))
        return name;
    // The smallest free number, so that two runs name the same indexes the same way.
    for (int n = 0;; ++n) {
        const QString suffix = u'_' + QString::number(n);
        // Cuts at least three characters and puts the suffix in their place: a taken "idx_city"
        // becomes "idx_c_0", so the result never grows longer than the name.
        const QString candidate = name.left(name.size() - std::max<qsizetype>(3, suffix.size())) + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

void TTableCreator::BuildIndexStatements()
{
    const TTableInfo& info = Info();
    // Cleared so a rebuild does not repeat or keep indexes from an earlier build.
    FDeferredStatements.clear();
    FSkippedIndexes.clear();
    QStringList used;
    for (const TNameValueList::TEntry& index : info.IndexColumns) {
        const QStringList pieces = IndexPieces(index.Value);
        const bool hasKeyColumn
            = std::any_of(pieces.begin(), pieces.end(), [&](const QString& piece) { return info.IsPrimaryKey(piece); });
        // An index on any primary key column gets no statement and is not listed as skipped.
        if (hasKeyColumn)
            continue;
        if (!SupportsIndexStatements()) {
            FSkippedIndexes << index.Name;
            continue;
        }
        // Unique only when the index's type text is exactly "UNIQUE".
        const bool unique = info.IndexTypes.Values(index.Name) == u"UNIQUE";
        QString name = index.Name;
        // Where index names must be unique across tables, the table name is appended: "idx_city"
        // on "customers" becomes "idx_city_customers".
        if (!IndexNamesPerTable() && !name.endsWith(info.TableName, Qt::CaseInsensitive))
            name += u'_' + info.TableName;
        name.remove(u' ');
        // Fitted before dots become underscores; the replacement keeps the length.
        name = FitName(name, MaxIndexNameLength()).replace(u'.', u'_');
        // Unique only among this table's own index names.
        name = UniqueIndexName(name, used);
        used << name;
        QStringList quoted;
        for (int p = 0; p < pieces.size(); ++p)
            quoted << FDBHelper->QuoteName(pieces[p])
                    + (info.IsDescendingIndexColumn(index.Name, p) ? QStringLiteral(" desc") : QString());
        FDeferredStatements << QStringLiteral("create ") + (unique ? QStringLiteral("unique ") : QString())
                + QStringLiteral("index ") + name + QStringLiteral(" on ") + GetSqlTableName() + QStringLiteral(" (")
                + quoted.join(u',') + u')';
    }
}

bool TTableCreator::RunStatement(const QString& sql)
{
    if (!FSqlExecutor)
        throw TException(QStringLiteral("The table creator has no SQL executor"));
    // Recorded before running, so a failing statement is listed too.
    FRunStatements << sql;
    return FSqlExecutor->Execute(sql);
}

bool TTableCreator::RunSwitched(bool withIndexes)
{
    // Each run starts with empty records of run and failed statements.
    FRunStatements.clear();
    FFailedStatements.clear();
    BeforeExecute();
    bool created = false;
    try {
        created = RunStatement(FSql);
        // Skipped indexes are logged even when the table statement returned false.
        LogSkippedIndexes();
        if (created && withIndexes)
            RunDeferredStatements();
    } catch (const TException& error) {
        // On a TException, AfterExecute still runs; an error from it is only logged, so the
        // original error is the one rethrown.
        try {
            AfterExecute();
        } catch (const TException& restoreError) {
            TLog::GlobalLogger().Error(restoreError.Message());
        }
        throw;
    }
    AfterExecute();
    return created;
}

bool TTableCreator::Execute()
{
    BuildStatements();
    return RunSwitched(true);
}

void TTableCreator::CreateTableOnly()
{
    BuildStatements();
    // The result is dropped, and the deferred index statements stay kept, so GetSqlText still
    // shows them.
    RunSwitched(false);
}

void TTableCreator::RunDeferredStatements()
{
    // Emptied before running, so each statement runs once; afterwards GetSqlText shows only the
    // table statement.
    const QStringList statements = std::exchange(FDeferredStatements, {});
    for (const QString& statement : statements)
        RunDeferredStatement(statement);
}

void TTableCreator::LogSkippedIndexes() const
{
    if (FSkippedIndexes.isEmpty())
        return;
    TLog::GlobalLogger().Info(QStringLiteral("Table ") + Info().TableName
        + QStringLiteral(": secondary indexes are not created in this database: ")
        + FSkippedIndexes.join(QStringLiteral(", ")));
}

QString TTableCreator::GetSqlText() const
{
    // The table statement, then each index statement still waiting, each ending in CR LF.
    QString text = FSql + kCrLf;
    for (const QString& statement : FDeferredStatements)
        text += statement + kCrLf;
    return text;
}

// ---- names

QString TTableCreator::NormalizeName(const QString& name, bool field) const
{
    // Trimmed first, so surrounding spaces are not turned into underscores.
    QString result = name.trimmed();
    // Most names hold none of these: a look for each one's first character is cheaper than a
    // removal or a replacement each (every field of every new table comes here).
    const auto holdsAny = [&result](const QStringList& texts) {
        return std::any_of(texts.begin(), texts.end(), [&result](const QString& text) {
            return !text.isEmpty() && result.contains(text.front());
        });
    };
    // Only the first character of each text is looked for, so "<br/>" triggers the full pass on
    // any "<"; once triggered, every list is applied.
    if (holdsAny(FQuoteChars) || holdsAny(FRemovedChars) || holdsAny(FReplacedChars) || holdsAny(FWideReplacedChars)) {
        // Removal before replacement: "Order (Qty).Total" loses its parentheses, then the space
        // and dot become underscores, giving "Order_Qty_Total".
        for (const QString& c : FQuoteChars)
            result.remove(c);
        for (const QString& c : FRemovedChars)
            result.remove(c);
        for (const QString& c : FReplacedChars)
            result.replace(c, QStringLiteral("_"));
        for (const QString& c : FWideReplacedChars)
            result.replace(c, QStringLiteral("_"));
    }
    // Field names may be held in fewer units than characters; table names are file or table names.
    return AdjustName(field ? FitName(result, MaxFieldNameLength()) : result.left(MaxTableNameLength()));
}

QString TTableCreator::NormalizeTableName(const QString& name) const
{
    return NormalizeName(name, false);
}

QString TTableCreator::NormalizeFieldName(const QString& name) const
{
    return NormalizeName(name, true);
}

TNameValueList TTableCreator::NormalizeNames()
{
    TTableInfo& info = Info();
    const QString table = NormalizeTableName(info.TableName);
    // A name such as "()" normalizes to empty and is refused rather than used.
    if (!HasLetterOrDigit(table))
        throw TException(QStringLiteral("The table name \"") + info.TableName
            + QStringLiteral("\" holds no character a table name can keep"));
    info.TableName = table;
    TNameValueList renames;
    QSet<QString> used;
    const int maxLength = MaxFieldNameLength();
    for (qsizetype i = 0; i < info.FieldNames.size(); ++i) {
        const QString& source = info.FieldNames[i];
        QString base = NormalizeFieldName(source);
        if (!HasLetterOrDigit(base))
            base = AdjustName(FitName(QStringLiteral("FIELD") + QString::number(i + 1), maxLength));
        QString name = base;
        // Case-insensitive dedupe: fields "Name" and "name" become "Name" and "name_1", the base
        // cut so the suffix fits the limit.
        for (int n = 1; used.contains(name.toCaseFolded()); ++n) {
            const QString suffix = u'_' + QString::number(n);
            name = FitName(base, maxLength - int(suffix.size())) + suffix;
        }
        used.insert(name.toCaseFolded());
        // Keyed by the source name, which may repeat, and added in field order.
        renames.Add(source, name);
    }
    for (qsizetype i = 0; i < info.FieldNames.size(); ++i)
        info.FieldNames[i] = renames.Value(int(i));
    // Every per-field list is re-keyed, so types, flags and defaults follow their renamed field.
    const QHash<QString, QStringList> newNames = NewNamesOf(renames);
    info.FieldTypes = Rekeyed(info.FieldTypes, newNames);
    info.NotNulls = Rekeyed(info.NotNulls, newNames);
    info.PrimaryKeys = Rekeyed(info.PrimaryKeys, newNames);
    info.AutoIncrements = Rekeyed(info.AutoIncrements, newNames);
    info.Defaults = Rekeyed(info.Defaults, newNames);
    for (int i = 0; i < info.IndexColumns.Count(); ++i)
        info.IndexColumns.SetValueAt(i, RenamedColumns(info.IndexColumns.Value(i), renames));
    return renames;
}

QString TTableCreator::CheckName(const QString& name, int maxLength, const QString& what) const
{
    // The length is checked first, and only its message is returned when it fails.
    if (name.size() > maxLength)
        return what + QStringLiteral(" length can not > ") + QString::number(maxLength) + u'.';
    QString collected;
    // Lists every refused character found, each followed by a space.
    for (const QString& c : RefusedChars()) {
        if (name.contains(c))
            collected += c + u' ';
    }
    if (!collected.isEmpty())
        return what + QStringLiteral(" can not contain char \" ") + collected + QStringLiteral(" \".");
    return QString();
}

QString TTableCreator::CheckTableName(const QString& name) const
{
    return CheckName(name, MaxTableNameLength(), QStringLiteral("Table Name"));
}

QString TTableCreator::CheckFieldName(const QString& name) const
{
    return CheckName(name, MaxFieldNameLength(), QStringLiteral("Field Name"));
}

QString TTableCreator::CheckIndexName(const QString& name) const
{
    return CheckName(name, MaxIndexNameLength(), QStringLiteral("Index Name"));
}

QString TTableCreator::ProposeIndexName(const QString& name, const QStringList& used) const
{
    QString result = name.trimmed();
    result.remove(u' ');
    for (const QString& c : FQuoteChars)
        result.remove(c);
    for (const QString& c : FRemovedChars)
        result.remove(c);
    // Refused characters are added to the replaced ones; removed ones are already gone by this
    // step.
    for (const QString& c : FReplacedChars + FWideReplacedChars + RefusedChars())
        result.replace(c, QStringLiteral("_"));
    result = AdjustName(FitName(result, MaxIndexNameLength()));
    // A name left with no letter or digit becomes "idx".
    if (!HasLetterOrDigit(result))
        result = QStringLiteral("idx");
    const QString base = result;
    // Numbered from 1, the base cut to fit the suffix: "idx" already used becomes "idx_1".
    for (int n = 1; used.contains(result, Qt::CaseInsensitive); ++n) {
        const QString suffix = u'_' + QString::number(n);
        result = AdjustName(FitName(base, MaxIndexNameLength() - int(suffix.size()))) + suffix;
    }
    return result;
}

TTableCreator::TCreatedField TTableCreator::DescribeCreatedField(const QString& typeText) const
{
    // The base reports the typed text and no other details.
    return {typeText, {}, {}};
}

QString TTableCreator::TableFilePath(const QString& tableName) const
{
    Q_UNUSED(tableName);
    return {};
}
