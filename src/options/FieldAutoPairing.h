#pragma once

#include "options/ItemMapOptions.h"
#include "parse/DateFormatParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDateFormatMatcher;
class TDestOptions;
class TSourceOptions;

// One row of a field-map grid: a source column and the destination field it goes into.
struct TFieldPairRow {
    bool Included = true;
    QString DestField; // empty: not paired yet (the page asks for it)
    QString Format; // date/number format
    QString NullIf; // the text that stands for NULL; none unless named by hand
    bool operator==(const TFieldPairRow&) const = default;
};

// Pairs source columns with destination fields, one row per column:
//   1. a field whose name equals the trimmed column name, letter case ignored;
//   2. else a field named like the column with ".", ":" and "\" turned into "_";
//   3. else the field named as the table creator names the column in a new table (createdNames,
//      in column order: cut to the destination's length and numbered, "customer_identifier" ->
//      "customer_i"), so a table an earlier run created pairs again;
//   4. else, when the table has exactly as many fields as there are columns, the field at the
//      column's position.
// Each step considers only fields that no row has taken yet, so two columns never share a field.
// A date/time field gets the format the matcher detects in the column's preview values.
QList<TFieldPairRow> AutoPairFields(const QStringList& columnNames, const QStringList& destFields,
    TDateFormatMatcher* matcher = nullptr, const TSampleRows& previewRows = {}, const QStringList& createdNames = {});

// Makes the pairing the source's selection and the destination's field list.
void ApplyFieldPairing(const QList<TFieldPairRow>& rows, TSourceOptions& source, TDestOptions& dest);

// The field map of a source table into an existing destination table that has none stored yet:
// the automatic pairing over the destination's fields and the source's preview rows, as text.
// The creator's names come from the logged-on destination's kind (none without one).
// Leaves the pairing in source and dest.
QString DefaultFieldMapText(TSourceOptions& source, TDestOptions& dest, TDateFormatMatcher* matcher = nullptr);

// The names the destination kind's creator would give the columns of a new table of that name;
// empty when no destination is logged on.
QStringList CreatedFieldNamesOf(const QString& tableName, const QStringList& columnNames);

// The field map of a source item into an existing destination table the session holds none for
// (a table an earlier run created, a session written by hand): the pairing by name above, each
// paired field read as a new table's ("auto detect" dates), logged. A column no field pairs with
// is left out with a warning when leaveOut says so, else it raises; no field paired raises.
// Returns the map as text and leaves it in source and dest.
QString PairFieldsByName(TSourceOptions& source, TDestOptions& dest, const QString& sourceItem, bool leaveOut);

// The destination proposed for a source table: the table of the same name (letter case ignored),
// else of the name the target's creator would give it, else "To Be Created". The name is the
// source name after its last "\" or ":" and before its last ".".
QString DefaultDestItem(const QString& sourceItem, const QStringList& destTables,
    const std::function<QString(const QString&)>& normalizeTableName = {});

// A stored table map as a page shows it again over the current source and destination tables:
// sources without an item are excluded with their default destination; a stored destination that
// no longer exists becomes "To Be Created"; "To Be Created" becomes an existing table of the
// source's name.
TItemMapItems ShownItemMap(const QStringList& sourceTables, const TItemMapItems& stored, const QStringList& destTables,
    const std::function<QString(const QString&)>& normalizeTableName = {});
