// The keys of a session file's [Load] section.
#include "options/SessionKeys.h"

namespace {
// Rows with four values leave OlderNames and CmdLineKey as "", which every reader here takes as
// none. The row order is the order SessionKeys returns and SessionKeyTable prints. FindSessionKey
// returns the first row whose Key matches, so a later row with the same Key would never be found.
const TSessionKey kKeys[] = {
    {"ConvertType", "all", "the kind, as in the table above; it must agree with the extension", "from the extension",
        "", "kind"},
    {"SourceType", "all", "written by the wizards (`Table`, `Query`, `TableSet`); may be left out", "from the kind"},
    {"DestType", "all", "written by the wizards; may be left out", "from the kind"},
    {"SourceStoreType", "all", "written by the wizards; may be left out", ""},
    {"SourceSchema", ".uld, .uls, .ula", "the MySQL database of the source tables", "the logon's database", "Schema",
        "source_schema"},
    {"SourceTable", ".uld", "the source table", "", "Table", "source_tables"},
    {"Sql", ".ulq", "the query; line breaks are written as `{<br>}`", "", "", "source_query"},
    {"SelectedItems", ".uls, .ula",
        "the source tables, separated by commas; a name holding a blank, a comma or a double quote is written in "
        "double quotes, inner quotes doubled (`\"odd name's\",orders`)",
        "", "SelectedTables, Tables, Collections", "source_tables"},
    {"ShowViews", ".uls, .ula", "`1` to offer views beside tables in the wizard", "`0`"},
    {"Columns", ".uld, .ulq, .uls", "the chosen source columns, as the wizard wrote them", "all columns",
        "MapColumns, SelectedFields, UnloadFields"},
    {"DestSchema", "all", "written by the wizards; empty for DBF", ""},
    {"DestTable", ".uld, .ulq, .uls",
        "the DBF table; for `.uld` and `.ulq` a missing one is created from the source's columns (the log says so, "
        "and a later run finds it again under the name it was created with), for `.uls` it must exist",
        "", "Table", "dest_table"},
    {"DestTableMustExist", ".uld, .ulq",
        "`1`: a missing `DestTable` fails the item (\"Table X does not exist in folder Y\") instead of being created",
        "`0`"},
    {"DestFields", ".uld, .ulq, .uls",
        "the destination field of each chosen column, in order: `field;type;format;nullif` entries separated by `\\|`; "
        "`nullif` is a text that stands for NULL in that field (any letter case), none when empty. Only the source's "
        "NULL is NULL otherwise: the words `null` and `(null)` are data. A list whose every entry has the `nullif` "
        "`NULL` (what earlier wizards stored unasked) is read without them",
        "the fields named like the columns", "Fields"},
    {"TableMaps", ".ula",
        "`include;source table;destination` entries separated by `\\|`; the destination `To Be Created` creates a "
        "table named after the source (a later run finds it again under the name it was created with)",
        ""},
    {"FieldsMaps", ".ula", "the field map of each source table, as the wizard wrote it", "the fields named like the columns"},
    {"LoadType", "all",
        "`Replace` (the new rows take the old ones' place when the item succeeds), `Append`, `Update`, `Upsert` (by "
        "`UpdateKey`), `Struct Only` (create the table only); the wizards write the numbers 0 (Append), 1 (Replace), "
        "2 (Update), 3 (Upsert). The log says which load type runs and where it came from",
        "`Replace`", "", "load_type"},
    {"UpdateKey", ".uld, .ulq, .uls", "the key fields of `Update` and `Upsert`, separated by commas", "", "", "key_fields"},
    {"ErrorsToAllow", "all",
        "rows that may fail before an item stops (`0`: the first failing row stops it; the item then counts as "
        "failed, exit code 1); a `Replace` stopped so keeps its old table, one that ends with failed rows it allows "
        "says in the log how many rows the new table lacks. Older wizards saved `0` for a new session and meant "
        "no limit: give such a session the number it should allow",
        "`50`", "", "error_limit"},
    {"ReplaceUnmappable", "all",
        "`1`: characters the target code page lacks become \"?\" (exit code 5) instead of failing their row", "`0`", "",
        "dbf_replace_unmappable"},
    {"RoundTime", "all",
        "`1`: a fraction of a second finer than a date-time field keeps (milliseconds in Visual FoxPro T and dBase VII "
        "@) is rounded half up (exit code 5) instead of failing its row",
        "`0`", "", "dbf_round_time"},
    {"NullAsZero", "all",
        "`1`: a NULL into a field that has no form for NULL (dBase IV and V O fields) is stored as 0; without it "
        "such a NULL fails its row",
        "`0`", "", "dbf_null_as_zero"},
    {"NumberFormat", "all",
        "how texts are read into number fields: `plain`, or `accounting`, in which `(12.5)` is -12.5 (in `plain` it "
        "fails its row)",
        "`plain`", "", "number_format"},
    {"DoubleField", "all",
        "the field of new tables for `double` and `float` columns where the format has no binary double (outside "
        "Visual FoxPro B and dBase O): `text` (the exact shortest text), `N(w,d)` or `F(w,d)` (up to width 20), whose "
        "values are rounded to d decimals (counted, exit code 5; a value too wide fails its row)",
        "`text`", "", "dbf_double_field"},
    {"LoadRowsType", "all", "`Part`: copy only part of the rows, `LoadRows` rows after `SkipRows`", "all rows"},
    {"LoadRows", "all", "the rows to copy of each item (with `LoadRowsType=Part`)", "all rows", "", "rows"},
    {"SkipRows", "all", "the rows to skip first (with `LoadRowsType=Part`)", "`0`", "", "skip_rows"},
    {"LogFile", "all", "the wizard's log file", ""},
    {"VerifyAfterWrite", "all",
        "`1`: each written table is read back from the disk and checked when its item ends, a fault fails the item; "
        "`full`: every value appended is compared as well; `0`: no check",
        "`1`", "", "verify"},
    {"LargeFiles", "all",
        "`1`: tables and memo files may grow past 2 GB, up to the format's own limit (README, \"Size policy\"); `0`: an "
        "item fails before a file would pass 2 GB",
        "`0`", "", "large_files"},
    {"Repair", "all",
        "`1`: before rows go into a damaged table (records torn or missing, memo references past the end of the memo "
        "file) what can be read is kept, what cannot is dropped and `<table>.repair.csv` lists it (README, \"Damaged "
        "tables\"); `0`: such an item fails before its first row",
        "`0`", "", "repair"},
    {"ForeignTags", "all",
        "what rows written into an existing table do with index tags of other programs whose expressions this "
        "program cannot evaluate (README, \"Index files\"): `stop`: the item fails before its first row, naming "
        "each tag and its expression; `drop`: those tags are removed from the index and the log says so; `keep`: "
        "they are left to go stale (the table's index flag goes off), with a warning",
        "`stop`", "", "foreign_tags"},
    {"ColumnMapFile", "all",
        "`1`: a created table whose field names or types differ from the source's columns gets a `<table>.map.csv` "
        "beside it; `0`: none",
        "`1`", "", "column_map"},
    {"SummaryFile", "all",
        "a JSON summary of each command-line run, written at its end (docs/summary.md); `summary=` on the command "
        "line wins",
        "none", "", "summary"},
    {"Parallel", ".ula",
        "the items run in this many processes of the program at once (1 to 16), each on its own connections; the "
        "counts, log and summary are those of a run in one process (README, \"Items side by side\"); "
        "`parallel=` on the command line wins",
        "`1`", "", "parallel"},
    {"SaveToSqlFile", ".uld, .ulq, .uls", "write SQL statements to this file instead of the table", ""},
    {"SqlToSqlEncoding", ".uld, .ulq, .uls", "the encoding of `SaveToSqlFile`", ""},
    {"ReadBuffer", "all", "rows read from the server at a time", "the reader's own"},
};

// The list is split on commas and each piece is trimmed, so "SelectedTables, Tables, Collections"
// gives three names and "" gives an empty list.
QStringList Split(const char* names)
{
    QStringList list;
    // Only pieces that are empty before trimming are dropped, so a piece of blanks alone becomes
    // an empty name.
    for (const QString& name : QString::fromUtf8(names).split(u',', Qt::SkipEmptyParts))
        list << name.trimmed();
    return list;
}
} // namespace

// The span views the static array, so it stays valid for the whole program, and its size is the
// row count fixed at compile time.
std::span<const TSessionKey> SessionKeys()
{
    return kKeys;
}

// Only the current Key is compared, in any letter case, so "errorstoallow" finds its row while an
// older name such as "SelectedTables" gives nullptr. The pointer returned points into the static
// array.
const TSessionKey* FindSessionKey(const QString& key)
{
    for (const TSessionKey& row : kKeys) {
        if (key.compare(QLatin1String(row.Key), Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

QStringList SessionKeyNames()
{
    QStringList names;
    // Each key is followed directly by its older names, in the order they are written.
    for (const TSessionKey& row : kKeys)
        names << QString::fromUtf8(row.Key) << Split(row.OlderNames);
    // The comparison is case-sensitive and keeps the first occurrence. "Table", an older name of
    // both SourceTable and DestTable, therefore stays once, after SourceTable.
    names.removeDuplicates();
    return names;
}

QString SessionKeyTable()
{
    // The header and separator define five columns, and every row below fills exactly five cells
    // to match them.
    QString table = QStringLiteral("| Key | Kinds | Meaning | Default | Command line |\n|---|---|---|---|---|\n");
    for (const TSessionKey& row : kKeys) {
        // The current key comes first and the older names follow, each set in backticks, e.g.
        // "`SelectedItems`, `SelectedTables`, `Tables`, `Collections`".
        QStringList keys {u'`' + QString::fromUtf8(row.Key) + u'`'};
        for (const QString& older : Split(row.OlderNames))
            keys << u'`' + older + u'`';
        QStringList kinds;
        // The word "all" stays plain and extensions are backticked, so ".uld, .ulq" becomes
        // "`.uld`, `.ulq`".
        for (const QString& kind : Split(row.Kinds))
            kinds << (kind == u"all" ? kind : u'`' + kind + u'`');
        // An empty CmdLineKey starts with its terminating zero, which leaves the cell empty.
        // Otherwise "error_limit" becomes "`error_limit=`".
        const QString cmdLine = *row.CmdLineKey ? QStringLiteral("`%1=`").arg(QString::fromUtf8(row.CmdLineKey)) : QString();
        // The one multi-argument arg call fills %1 to %5 in a single pass, so a "%" inside a
        // Meaning is not replaced again. Meaning and Default go in as written Markdown, and their
        // separators are written as "\|" so that a pipe inside a cell does not split the table
        // row.
        table += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                     .arg(keys.join(QStringLiteral(", ")), kinds.join(QStringLiteral(", ")), QString::fromUtf8(row.Meaning),
                         QString::fromUtf8(row.Default), cmdLine);
    }
    return table;
}
