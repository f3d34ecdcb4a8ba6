/*
 * Converts between a source's column selection plus a destination's field list and one field-map
 * text. FieldMapToText walks every source column, finds its position among the selected columns
 * and reads the destination field at that same index. TextToFieldMap clears both sides and
 * rebuilds them entry by entry, checking each entry against the source column now at its position.
 * Both rest on the rule that the k-th selected column goes into the k-th field, and need the
 * source and destination set before use.
 */
#include "options/FieldsMapStringTranslator.h"

#include "core/OptionsText.h"
#include "options/DestOptions.h"
#include "options/SourceOptions.h"

namespace {

// Indices of the parts within one entry; kPartCount sizes a blank entry, and kDateFormat doubles
// as the minimum part count of 3.
enum TFieldMapPart { kSelected, kSourceColumn, kDestField, kDateFormat, kIsKey, kPartCount };

// entry is 1-based, as shown to the user.
TException FieldMapError(const QString& tableName, int entry, const QString& reason)
{
    return TException(
        QStringLiteral("FieldsMaps of the source table %1, entry %2: %3").arg(tableName).arg(entry).arg(reason));
}

} // namespace

TFieldsMapStringTranslator::TFieldsMapStringTranslator(TSourceOptions* source, TDestOptions* dest)
    : FSource(source)
    , FDest(dest)
{
}

// With columns a, b, c and selection order c, a: c finds selection index 0 and takes field 0, a
// takes field 1, and b is written unselected with empty field and format and a false key flag.
QString TFieldsMapStringTranslator::FieldMapToText() const
{
    QList<QStringList> entries;
    for (int column = 0; column < FSource->ColumnNames.size(); ++column) {
        QStringList parts(kPartCount);
        parts[kSourceColumn] = FSource->ColumnNames[column];
        // The destination fields follow the selection order, not the column order.
        int field = -1;
        for (int k = 0; k < FSource->SelectedColumns.size(); ++k) {
            if (FSource->SelectedColumns[k].Position == column) {
                field = k;
                break;
            }
        }
        parts[kSelected] = TOptionsText::BoolToListText(field >= 0);
        parts[kIsKey] = TOptionsText::BoolToListText(field >= 0 && FDest->IsKeyField(field));
        if (field >= 0) {
            parts[kDestField] = FDest->FieldName(field);
            parts[kDateFormat] = FDest->DateFormatOf(field);
        }
        entries << parts;
    }
    return TOptionsText::JoinList(entries);
}

void TFieldsMapStringTranslator::TextToFieldMap(const QString& text, const QString& tableName) const
{
    // Both sides are cleared before any entry is checked, so a raise partway leaves the entries
    // before it applied.
    FSource->ClearSelection();
    FDest->ClearFields();
    const QList<QStringList> entries = TOptionsText::SplitList(text);
    for (int column = 0; column < entries.size(); ++column) {
        const QStringList& parts = entries[column];
        // Date format and key flag may be absent: a missing format reads as empty and a missing
        // key flag as false.
        if (parts.size() < kDateFormat)
            throw FieldMapError(tableName, column + 1,
                QStringLiteral("\"%1\" has %2 parts; at least 3 are needed").arg(parts.join(u';')).arg(parts.size()));
        bool selected = false;
        try {
            selected = TOptionsText::ListTextToBool(parts[kSelected]);
        } catch (const TException& error) {
            throw FieldMapError(tableName, column + 1, error.Message());
        }
        const QString& stored = parts[kSourceColumn];
        // Only more entries than columns raises; fewer entries are accepted and the remaining
        // columns stay unselected.
        if (column >= FSource->ColumnNames.size()) {
            throw TException(QStringLiteral("The source table %1 has changed since the session was saved: the field map "
                                            "lists its column %2 (\"%3\"), but it has %4 columns now.")
                    .arg(tableName)
                    .arg(column + 1)
                    .arg(stored)
                    .arg(FSource->ColumnNames.size()));
        }
        const QString& now = FSource->ColumnNames[column];
        // An empty stored name skips the check, and names differing only in letter case still
        // match.
        if (!stored.isEmpty() && now.compare(stored, Qt::CaseInsensitive) != 0) {
            throw TException(QStringLiteral("The source table %1 has changed since the session was saved: its column %2 "
                                            "is \"%3\" now, where the field map expects \"%4\".")
                    .arg(tableName)
                    .arg(column + 1)
                    .arg(now, stored));
        }
        // An unselected entry has still passed the position check, so a renamed column raises even
        // if it was not mapped.
        if (!selected)
            continue;
        bool isKey = false;
        if (parts.size() > kIsKey) {
            try {
                isKey = TOptionsText::ListTextToBool(parts[kIsKey]);
            } catch (const TException& error) {
                throw FieldMapError(tableName, column + 1, error.Message());
            }
        }
        FSource->SelectColumn(column);
        FDest->AddField({parts[kDestField], parts.value(kDateFormat), QString(), isKey});
    }
}
