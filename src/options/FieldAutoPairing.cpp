#include "options/FieldAutoPairing.h"

#include "core/TableStruct.h"
#include "options/DestOptions.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "parse/DateFormatMatcher.h"

#include <vector>

namespace {

QString WithoutPathMarks(QString name)
{
    return name.replace(u'.', u'_').replace(u':', u'_').replace(u'\\', u'_');
}

// The first field of that name that is still free, -1 when none.
int FreeFieldNamed(const QStringList& fields, const std::vector<bool>& taken, const QString& name)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (!taken[std::size_t(i)] && fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QList<TFieldPairRow> AutoPairFields(
    const QStringList& columnNames, const QStringList& destFields, TDateFormatMatcher* matcher, const TSampleRows& previewRows)
{
    QList<TFieldPairRow> rows(columnNames.size());
    std::vector<int> picked(std::size_t(columnNames.size()), -1);
    std::vector<bool> taken(std::size_t(destFields.size()), false);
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
    if (destFields.size() == columnNames.size())
        pass([&](int column) { return taken[std::size_t(column)] ? -1 : column; });
    for (int column = 0; column < columnNames.size(); ++column) {
        const int field = picked[std::size_t(column)];
        if (field < 0)
            continue;
        rows[column].DestField = destFields[field];
        if (matcher)
            rows[column].Format = matcher->MatchFormat(destFields[field], column, previewRows);
    }
    return rows;
}

void ApplyFieldPairing(const QList<TFieldPairRow>& rows, TSourceOptions& source, TDestOptions& dest)
{
    source.ClearSelection();
    dest.ClearFields();
    for (int column = 0; column < rows.size(); ++column) {
        const TFieldPairRow& row = rows[column];
        if (!row.Included)
            continue;
        source.SelectColumn(column);
        dest.AddField({row.DestField, row.Format, row.NullIf, false});
    }
}

QString DefaultFieldMapText(TSourceOptions& source, TDestOptions& dest, TDateFormatMatcher* matcher)
{
    const QStringList fields = dest.TableStruct() ? dest.TableStruct()->FieldNames : QStringList();
    ApplyFieldPairing(AutoPairFields(source.ColumnNames, fields, matcher, source.PreviewRows), source, dest);
    return TFieldsMapStringTranslator(&source, &dest).FieldMapToText();
}

QString DefaultDestItem(const QString& sourceItem, const QStringList& destTables,
    const std::function<QString(const QString&)>& normalizeTableName)
{
    QString name = sourceItem.mid(std::max(sourceItem.lastIndexOf(u'\\'), sourceItem.lastIndexOf(u':')) + 1);
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0)
        name.truncate(dot);
    if (const qsizetype found = IndexOfName(destTables, name); found >= 0)
        return destTables[found];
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
    for (const QString& source : sourceTables) {
        // The stored row of exactly this table first; one differing only in letter case after it.
        auto item = std::find_if(
            stored.begin(), stored.end(), [&](const TItemMapItem& s) { return s.SourceItem == source; });
        if (item == stored.end())
            item = std::find_if(stored.begin(), stored.end(),
                [&](const TItemMapItem& s) { return s.SourceItem.compare(source, Qt::CaseInsensitive) == 0; });
        if (item == stored.end()) {
            shown << TItemMapItem {false, source, DefaultDestItem(source, destTables, normalizeTableName)};
            continue;
        }
        TItemMapItem row = *item;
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
