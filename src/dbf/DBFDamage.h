#pragma once

// What a writer must not write into: a table whose records are torn or missing (the header counts
// more records than the file holds), whose records reference memo values past the end of the
// memo file, or whose flagged production index cannot be read at all. A write would bury the fault (an append puts its record where the torn one begins,
// new memo values land in the blocks the old references still point at), so it is refused, or
// the damage is repaired first: what can be read is kept, what cannot is dropped and reported.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One record the damage touches.
struct TDBFDamagedRecord {
    std::int64_t RecNo = 0; // 1-based
    QString Field; // the memo field; empty: the record itself (torn, or not in the file)
    QString Fault;
};

struct TDBFDamage {
    std::vector<TDBFDamagedRecord> Records; // in record order
    QStringList Faults; // one sentence per kind of fault, each naming its file
    std::int64_t HeaderCount = 0; // the records the header counts
    std::int64_t WholeRecords = 0; // the whole records the file holds
    // The index the table flags as current cannot be read, so its tags cannot be rebuilt: its
    // file's name and the reason (empty: none such).
    QString UnreadableIndex;
    QString IndexFault;
    bool Any() const { return !Faults.isEmpty(); }
};

// Finding the damage is TDBFDBase::FindDamage, mending it TDBFDBase::RepairDamage (DBFDamage.cpp).
// The report of a repair: CSV (UTF-8) with a line per damaged record.
QByteArray DBFRepairReport(const TDBFDamage& damage);
