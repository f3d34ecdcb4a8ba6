#pragma once

#include <QString>

class TDBFDBase;

// The maintenance of an open table: packing drops the deleted records (and the memo values no
// record points at), zapping empties the table and its memo file.
class TDBFPack {
public:
    explicit TDBFPack(TDBFDBase& table)
        : FTable(table)
    {
    }

    // Both files are written beside the old ones and swapped in at the end: a failure at any
    // step leaves the old pair or the new pair. The table is open again afterwards.
    void Pack(bool packMemo, bool packDbf);
    void Zap();

private:
    // Writes the packed table (and memo file, when memoTemp is not empty) under the temporary names.
    void WritePackedFiles(const QString& tableTemp, const QString& memoTemp, bool packDbf);

    TDBFDBase& FTable;
};
