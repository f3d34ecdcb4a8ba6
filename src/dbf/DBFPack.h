#pragma once

#include <QByteArray>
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

    // Both files are written beside the old ones and swapped in at the end under a marker file
    // (<table>.packing) that lets the next open finish an interrupted swap: a failure or crash at
    // any step leaves the old pair or the new pair. The table is open again afterwards.
    void Pack(bool packMemo, bool packDbf);
    void Zap();
    // Before a table file is opened: a swap that a crash or failure interrupted after its marker
    // was complete is finished; without one, half-written packed files are removed. Either way
    // the table opens as the old pair or the new pair, never a mix.
    static void FinishInterruptedSwap(const QString& tableFile, const QString& memoFile);
    // Puts new files in place of a table's pair (memoTemp empty: no memo file) under the marker
    // FinishInterruptedSwap acts on; a failure after the marker is complete leaves the rest to the
    // next open of the table.
    static void SwapIn(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo);
    // The same for a table whose old files a sync group keeps under second names until it reaches
    // the disk: a crash before then puts them back whatever the swap did, so the files are simply
    // renamed. A rename that fails hands the rest to SwapIn.
    static void SwapInGrouped(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo);
    // An empty table of the same structure (header, fields, memo file when memoFile is given).
    void WriteEmptyCopy(const QString& tableFile, const QString& memoFile);
    // The bytes of a table without records and of its memo file, to be put back by PutBackEmpty
    // once rows written into it are given up. False (nothing kept) when the table holds records,
    // or its files more than a new table's.
    struct TEmptyFiles {
        QByteArray Table;
        QByteArray Memo;
    };
    bool KeepEmpty(TEmptyFiles& files);
    // The table file and memo file (empty: none) as KeepEmpty read them; the table is not open.
    static void PutBackEmpty(const QString& tableFile, const QString& memoFile, const TEmptyFiles& files);

private:
    // Writes the packed table (and memo file, when memoTemp is not empty) under the temporary names.
    void WritePackedFiles(const QString& tableTemp, const QString& memoTemp, bool packDbf);

    TDBFDBase& FTable;
};
