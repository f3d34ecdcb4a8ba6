#pragma once

struct sqlite3_module;

// The SQLite module "dbf": each virtual table stands for one registered table of the folder.
//
// - Columns are the table's fields in file order, declared with the affinity their values
//   compare by (TEXT for character, memo and date fields, NUMERIC for numbers and logicals,
//   BLOB for binary ones); "_NullFlags" is a hidden column. SQLite applies no affinity to the
//   values it hands to xUpdate, so a value reaches the table object as it was bound and the
//   table object encodes it by the field's letter.
// - The rowid is the record number + 1. Scans walk the records in file order and skip deleted ones.
// - An equality condition on a field is answered from the table's in-memory index (built on first
//   use, kept current by inserts, edits and deletes); SQLite checks every row it gets again.
// - INSERT appends one record with one value per field; UPDATE rewrites the record (columns the
//   statement does not set keep their stored value); DELETE marks the record deleted.
const sqlite3_module& DBFVirtualTableModule();
