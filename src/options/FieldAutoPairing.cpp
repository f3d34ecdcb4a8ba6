/*
 * Pairs the columns of a source item with the fields of a destination table and writes the pairing
 * into the source's column selection and the destination's field list. AutoPairFields runs up to
 * four matching passes over the columns, each able to claim only fields no earlier match took.
 * ApplyFieldPairing turns the resulting rows into selected columns and destination fields, and
 * TFieldsMapStringTranslator renders them as text; DefaultFieldMapText and PairFieldsByName both
 * run this chain, the latter raising or warning about columns left unpaired. CreatedFieldNamesOf,
 * DefaultDestItem and ShownItemMap supply creator names and table-level proposals.
 */
#include "options/FieldAutoPairing.h"

#include "core/TableStruct.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "options/DestOptions.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "parse/DateFormatMatcher.h"
#include "platform/Exception.h"
#include "tables/CreateDestTableCommand.h"

#include <vector>

namespace {

// Takes the name by value, so the caller's string is untouched; "a.b:c" becomes "a_b_c". The
// second pairing pass compares against this form.
QString WithoutPathMarks(QString name)
{
    return name.replace(u'.', u'_').replace(u':', u'_').replace(u'\\', u'_');
}

// The first field of that name that is still free, -1 when none.
int FreeFieldNamed(const QStringList& fields, const std::vector<bool>& taken, const QString& name)
{
    // Scans in field order, so among fields whose names differ only in letter case the first
    // untaken one wins; taken is indexed by field position and must be as long as fields.
    for (int i = 0; i < fields.size(); ++i) {
        if (!taken[std::size_t(i)] && fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QList<TFieldPairRow> AutoPairFields(
    const QStringList& columnNames, const QStringList& destFields, TDateFormatMatcher* matcher, const TSampleRows& previewRows,
    const QStringList& createdNames)
{
    // picked holds the chosen field index per column (-1 while unpaired) and taken marks each
    // claimed field, so a field can go to at most one column across all passes.
    QList<TFieldPairRow> rows(columnNames.size());
    std::vector<int> picked(std::size_t(columnNames.size()), -1);
    std::vector<bool> taken(std::size_t(destFields.size()), false);
    // Applies one picking rule to every still-unpaired column in column order; a column that gets
    // a field marks it taken at once, so an earlier column beats a later one for the same field.
    auto pass = [&](const std::function<int(int column)>& pick) {
        for (int column = 0; column < columnNames.size(); ++column) {
            if (picked[std::size_t(column)] >= 0)
                continue;
            const int field = pick(column);
            if (field >= 0) {
                picked[std::size_t(column)] = field;
                taken[std::size_t(field)] = true;
            }
        }
    };
    pass([&](int column) { return FreeFieldNamed(destFields, taken, columnNames[column].trimmed()); });
    pass([&](int column) { return FreeFieldNamed(destFields, taken, WithoutPathMarks(columnNames[column].trimmed())); });
    // createdNames is indexed by column, so it is used only when it has exactly one name per
    // column; the empty list CreatedFieldNamesOf returns on failure skips this pass.
    if (createdNames.size() == columnNames.size())
        pass([&](int column) { return FreeFieldNamed(destFields, taken, createdNames[column]); });
    // Column i gets field i only if that field is still free. With 3 columns and 3 fields where
    // column 0 already took field 2 by name: column 1 gets field 1, column 2 finds field 2 taken
    // and stays unpaired.
    if (destFields.size() == columnNames.size())
        pass([&](int column) { return taken[std::size_t(column)] ? -1 : column; });
    // Rows start as default TFieldPairRow values, so an unpaired column keeps an empty DestField
    // while Included stays true.
    for (int column = 0; column < columnNames.size(); ++column) {
        const int field = picked[std::size_t(column)];
        if (field < 0)
            continue;
        rows[column].DestField = destFields[field];
        // Without a matcher Format stays empty.
        if (matcher)
            rows[column].Format = matcher->MatchFormat(destFields[field], column, previewRows);
    }
    return rows;
}

// Clears both sides, then appends one field per included row in column order, so the k-th selected
// column goes into the k-th field as TFieldsMapStringTranslator expects. Only Included decides;
// DestField is not checked here.
void ApplyFieldPairing(const QList<TFieldPairRow>& rows, TSourceOptions& source, TDestOptions& dest)
{
    source.ClearSelection();
    dest.ClearFields();
    for (int column = 0; column < rows.size(); ++column) {
        const TFieldPairRow& row = rows[column];
        if (!row.Included)
            continue;
        source.SelectColumn(column);
        // The last member is the key flag; no automatic pairing marks a key field.
        dest.AddField({row.DestField, row.Format, row.NullIf, false});
    }
}

// Without a table structure there are no fields, so no pass can pair anything; the created names
// then come from an empty table name.
QString DefaultFieldMapText(TSourceOptions& source, TDestOptions& dest, TDateFormatMatcher* matcher)
{
    const QStringList fields = dest.TableStruct() ? dest.TableStruct()->FieldNames : QStringList();
    const QStringList created = CreatedFieldNamesOf(dest.TableStruct() ? dest.TableStruct()->TableName : QString(), source.ColumnNames);
    ApplyFieldPairing(AutoPairFields(source.ColumnNames, fields, matcher, source.PreviewRows, created), source, dest);
    return TFieldsMapStringTranslator(&source, &dest).FieldMapToText();
}

QString PairFieldsByName(TSourceOptions& source, TDestOptions& dest, const QString& sourceItem, bool leaveOut)
{
    const QStringList fields = dest.TableStruct() ? dest.TableStruct()->FieldNames : QStringList();
    // No matcher is passed, and created names use the destination's item name rather than its
    // structure's table name.
    QList<TFieldPairRow> rows
        = AutoPairFields(source.ColumnNames, fields, nullptr, {}, CreatedFieldNamesOf(dest.ItemName(), source.ColumnNames));
    QStringList paired;
    QStringList unpaired;
    for (int column = 0; column < rows.size(); ++column) {
        TFieldPairRow& row = rows[column];
        // Unpaired columns are marked excluded, so ApplyFieldPairing drops them; every row's
        // format becomes "auto detect".
        row.Included = !row.DestField.isEmpty();
        row.Format = QStringLiteral("auto detect");
        if (row.Included)
            paired << source.ColumnNames[column] + QStringLiteral(" -> ") + row.DestField;
        else
            unpaired << source.ColumnNames[column];
    }
    // Raises when nothing paired, or when some column is unpaired and leaveOut is false. Columns a
    // and b with only a paired and leaveOut false raise naming b; with nothing paired the message
    // names every column.
    if (paired.isEmpty() || (!unpaired.isEmpty() && !leaveOut)) {
        throw TException(QStringLiteral("The session holds no field map for %1, and the destination table %2 has no "
                                        "field named like its column(s) %3. Map the fields in the wizard and save the "
                                        "session, or list them in DestFields (see docs/sessions.md).")
                             .arg(sourceItem, dest.ItemName(), (paired.isEmpty() ? source.ColumnNames : unpaired).join(QStringLiteral(", "))));
    }
    // Nothing before this changes source or dest, so a raise above leaves both as they were.
    ApplyFieldPairing(rows, source, dest);
    TLog::GlobalLogger().Info(QStringLiteral("The session holds no field map for %1; its columns go into the fields of %2 "
                                             "by name: %3")
                                  .arg(sourceItem, dest.ItemName(), paired.join(QStringLiteral(", "))));
    if (!unpaired.isEmpty()) {
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("The destination table %1 has no field for the column(s) %2 of %3; they are not copied. Map "
                           "them in the wizard to copy them.")
                .arg(dest.ItemName(), unpaired.join(QStringLiteral(", ")), sourceItem));
    }
    return TFieldsMapStringTranslator(&source, &dest).FieldMapToText();
}

QStringList CreatedFieldNamesOf(const QString& tableName, const QStringList& columnNames)
{
    // Yields an empty list without a destination factory, without columns, or when the creator
    // raises, which turns off the third pairing pass.
    const TDBObjectFactory* dest = TOptionsSide::Dest().Factory();
    if (!dest || columnNames.isEmpty())
        return {};
    try {
        // The table name only has to be one the creator accepts; the field names do not depend on it.
        return TCreateDestTableCommand::CreatedFieldNames(
            dest->GetDBType(), tableName.isEmpty() ? QStringLiteral("t") : tableName, columnNames);
    } catch (const TException&) {
        return {};
    }
}

QString DefaultDestItem(const QString& sourceItem, const QStringList& destTables,
    const std::function<QString(const QString&)>& normalizeTableName)
{
    // Keeps what follows the later of the last "\" and last ":", and drops from the last ".";
    // "C:\data\orders.csv" gives "orders". With neither mark, max(-1, -1) + 1 = 0 keeps the whole
    // name.
    QString name = sourceItem.mid(std::max(sourceItem.lastIndexOf(u'\\'), sourceItem.lastIndexOf(u':')) + 1);
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (const qsizetype found = IndexOfName(destTables, name); found >= 0)
        return destTables[found];
    // The normalized name is tried only when a normalizer is given and the plain name found no
    // table.
    if (normalizeTableName) {
        if (const qsizetype found = IndexOfName(destTables, normalizeTableName(name)); found >= 0)
            return destTables[found];
    }
    return TItemMapItem::ToBeCreated;
}

TItemMapItems ShownItemMap(const QStringList& sourceTables, const TItemMapItems& stored, const QStringList& destTables,
    const std::function<QString(const QString&)>& normalizeTableName)
{
    TItemMapItems shown;
    // Output follows sourceTables, so stored rows for sources no longer listed are dropped.
    for (const QString& source : sourceTables) {
        // The stored row of exactly this table first; one differing only in letter case after it.
        auto item = std::find_if(
            stored.begin(), stored.end(), [&](const TItemMapItem& s) { return s.SourceItem == source; });
        if (item == stored.end())
            item = std::find_if(stored.begin(), stored.end(),
                [&](const TItemMapItem& s) { return s.SourceItem.compare(source, Qt::CaseInsensitive) == 0; });
        if (item == stored.end()) {
            // A source with no stored row is shown unticked with its proposed destination.
            shown << TItemMapItem {false, source, DefaultDestItem(source, destTables, normalizeTableName)};
            continue;
        }
        TItemMapItem row = *item;
        // A stored "To Be Created" is replaced by an existing table named like the source, if one
        // exists; a stored destination missing from destTables falls back to "To Be Created".
        if (row.DestItem.compare(TItemMapItem::ToBeCreated, Qt::CaseInsensitive) == 0) {
            const qsizetype existing = IndexOfName(destTables, row.SourceItem);
            row.DestItem = existing >= 0 ? destTables[existing] : TItemMapItem::ToBeCreated;
        } else if (IndexOfName(destTables, row.DestItem) < 0) {
            row.DestItem = TItemMapItem::ToBeCreated;
        }
        shown << row;
    }
    return shown;
}
