#pragma once

#include <QString>

class TDestOptions;
class TSourceOptions;

// Converts between an item source's column selection with a destination's field list and one
// field-map text: one entry per source column, in column order, joined by "|"; each entry is
// Selected ";" SourceColumn ";" DestField ";" DateFormat ";" IsKey (booleans "-1"/"0").
class TFieldsMapStringTranslator {
public:
    // Neither is owned.
    TFieldsMapStringTranslator(TSourceOptions* source, TDestOptions* dest);

    void SetSource(TSourceOptions* source) { FSource = source; }
    void SetDest(TDestOptions* dest) { FDest = dest; }

    // The k-th selected column goes into the k-th destination field.
    QString FieldMapToText() const;
    // Selects the mapped columns and rebuilds the destination's field list. Every entry's column
    // name must be the name of the source column now at its position: a source table that gained,
    // lost or reordered columns raises, naming tableName and the first column that differs.
    void TextToFieldMap(const QString& text, const QString& tableName) const;

private:
    TSourceOptions* FSource;
    TDestOptions* FDest;
};
