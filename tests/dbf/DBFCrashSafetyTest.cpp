// Failed writes, crashes and damaged memo headers must never cost rows that were committed
// before, nor give a row another row's memo. The file layer's fault seam makes the nth write
// or rename fail (or end the process, as a crash would).
#include "CrashInChild.h"
#include "DBFTestUtil.h"

#include "dbf/DBFFile.h"
#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

namespace {

const TDBFFormat kMemoFormats[] = {dfdBaseIII, dfdBaseIV, dfdBaseV, dfdBaseVII, dfFoxPro2, dfVisualFoxPro,
    dfHiPerSix, dfCodebase, dfClipper};

std::string Name(TDBFFormat format)
{
    return DBFFormatToText(format).toStdString();
}

// Memos of different lengths, so rows take different numbers of blocks; scale makes them large.
QString MemoOf(int id, int scale = 1)
{
    return QStringLiteral("memo of row %1;").arg(id).repeated((1 + id % 40) * scale);
}

struct TSeamOff {
    ~TSeamOff() { TDBFFile::InjectFault(0, 0); }
};

std::unique_ptr<TDBFDBase> NewMemoTable(TDBFFormat format, const QString& folder)
{
    return NewTable(format, folder, QStringLiteral("T"), {Column("ID", "NUMERIC", 8), Column("M", "MEMO")});
}

void AppendRows(TDBFDBase& table, int from, int count, int scale = 1)
{
    for (int id = from; id < from + count; ++id) {
        std::vector<TVirtualValue> row {Int(id), Txt(MemoOf(id, scale))};
        table.InsertRecord(row);
    }
}

// One transaction as the store runs it: writes collected in memory, written at the commit.
void CommitRows(TDBFDBase& table, int from, int count, bool buffered = true, int scale = 1)
{
    struct TUnbuffer {
        TDBFDBase& Table;
        ~TUnbuffer() { Table.SetWriteBuffering(false); }
    } unbuffer {table};
    table.StartTransaction();
    table.SetWriteBuffering(buffered);
    AppendRows(table, from, count, scale);
    table.CommitTransaction();
}

// The folder of table T opened by the store, with a Replace of T begun and rows 100 to 129 in
// its copy.
std::unique_ptr<TDBFDatabase> ReplacingWith30Rows(const QString& folder, TDBFFormat format)
{
    TDBFStoreSettings settings;
    settings.Format = format;
    auto database = std::make_unique<TDBFDatabase>(folder, settings);
    database->Open();
    database->BeginReplace(QStringLiteral("T"));
    CommitRows(database->FindTable(QStringLiteral("T"))->File(), 100, 30);
    return database;
}

// The ids of the live records in file order; every memo must be its own row's.
std::vector<int> LiveIds(TDBFDBase& table, int scale = 1)
{
    std::vector<int> ids;
    for (table.First(); !table.Eof(); table.Next()) {
        if (!table.ReadRecord())
            break;
        if (table.RecordDeleted())
            continue;
        const int id = static_cast<int>(table.GetFieldValue(0).IntValue);
        EXPECT_EQ(table.GetFieldValue(1).TextValue, MemoOf(id, scale)) << "row " << id << " of " << Name(table.DBFFormat());
        ids.push_back(id);
    }
    return ids;
}

std::vector<int> Ids(std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<int> ids;
    for (const auto& [from, to] : ranges) {
        for (int id = from; id <= to; ++id)
            ids.push_back(id);
    }
    return ids;
}

} // namespace

// A write that fails anywhere in a transaction (the disk is full) puts table and memo file back
// to the last commit before the error is reported, and the next transaction starts from there:
// with the writes collected until the commit, written straight through, and with memos large
// enough that the collected writes reach the files before the commit.
TEST(DBFCrashSafety, FailedWriteGoesBackToTheLastCommit)
{
    struct TCase {
        TDBFFormat Format;
        bool Buffered;
        int Scale;
    };
    std::vector<TCase> cases;
    for (TDBFFormat format : kMemoFormats) {
        cases.push_back({format, true, 1});
        cases.push_back({format, false, 1});
    }
    cases.push_back({dfVisualFoxPro, true, 3000});
    cases.push_back({dfdBaseIV, true, 3000});
    TSeamOff seamOff;
    for (const TCase& test : cases) {
        const std::string label = Name(test.Format) + (test.Buffered ? " buffered" : " direct") + " x"
            + std::to_string(test.Scale);
        int failures = 0;
        for (int nth = 1;; ++nth) {
            QTemporaryDir dir;
            auto table = NewMemoTable(test.Format, dir.path());
            CommitRows(*table, 1, 5, test.Buffered, test.Scale);
            const std::int64_t committedSize = QFileInfo(table->FileName()).size();
            QString failure;
            TDBFFile::InjectFault(nth, ENOSPC);
            try {
                CommitRows(*table, 6, 3, test.Buffered, test.Scale);
            } catch (const TException& error) {
                failure = error.Message();
            }
            TDBFFile::InjectFault(0, 0);
            if (failure.isEmpty())
                break; // past the last write of the transaction
            ++failures;
            // The program's own words; the system's reason after them is in the desktop's language.
            EXPECT_TRUE(failure.contains(QStringLiteral("Cannot write file \""))) << label << ": " << failure.toStdString();
            EXPECT_TRUE(failure.contains(dir.path())) << label << ": " << failure.toStdString();
            EXPECT_EQ(QFileInfo(table->FileName()).size(), committedSize) << label << " write " << nth;
            // No torn record: the end mark follows the last committed record again.
            EXPECT_EQ(FileBytes(table->FileName()).back(), '\x1A') << label << " write " << nth;
            CommitRows(*table, 9, 2, test.Buffered, test.Scale);
            EXPECT_EQ(LiveIds(*table, test.Scale), Ids({{1, 5}, {9, 10}})) << label << " write " << nth;
            table->Close();
            table = OpenTable(test.Format, dir.path(), QStringLiteral("T"));
            EXPECT_EQ(table->GetRecordCount(), 7) << label << " write " << nth;
            EXPECT_EQ(LiveIds(*table, test.Scale), Ids({{1, 5}, {9, 10}})) << label << " write " << nth;
        }
        EXPECT_GE(failures, 4) << label; // memo data, memo header, records, table header
    }
}

// A read inside a transaction sees the collected writes without writing them; when the disk is
// full the commit reports it and goes back to the last commit rather than count the lost rows.
TEST(DBFCrashSafety, ReadsInATransactionWriteNothingAndAFullDiskFailsTheCommit)
{
    TSeamOff seamOff;
    QTemporaryDir dir;
    auto table = NewMemoTable(dfVisualFoxPro, dir.path());
    CommitRows(*table, 1, 5);
    table->StartTransaction();
    table->SetWriteBuffering(true);
    AppendRows(*table, 6, 3);
    TDBFFile::InjectFault(1, ENOSPC);
    // The read sees the buffered rows without writing them, so the fault waits for the commit.
    table->SetRecno(6);
    EXPECT_NO_THROW(table->ReadRecord());
    try {
        table->CommitTransaction();
        ADD_FAILURE() << "the commit did not fail";
    } catch (const TException& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("Cannot write file \""))) << error.what();
    }
    table->SetWriteBuffering(false);
    CommitRows(*table, 9, 1);
    EXPECT_EQ(LiveIds(*table), Ids({{1, 5}, {9, 9}}));
}

// A crash at any write of a commit leaves every committed row with its own memo, the rows of the
// transaction all there or none of them, and the next append does not reuse memo blocks the
// crash left behind.
TEST(DBFCrashSafety, CrashDuringCommitKeepsCommittedRows)
{
    // A read inside the transaction must not change what the commit writes, nor its order.
    for (const bool readBetween : {false, true}) {
    for (TDBFFormat format : kMemoFormats) {
        for (int nth = 1;; ++nth) {
            QTemporaryDir dir;
            NewMemoTable(format, dir.path());
            {
                auto table = OpenTable(format, dir.path(), QStringLiteral("T"));
                CommitRows(*table, 1, 5);
            }
            const bool crashed = CrashedInChild(
                [&] {
                    auto table = OpenTable(format, dir.path(), QStringLiteral("T"));
                    table->StartTransaction();
                    table->SetWriteBuffering(true);
                    AppendRows(*table, 6, 2);
                    TDBFFile::InjectFault(nth, 0);
                    if (readBetween) {
                        table->SetRecno(0);
                        table->ReadRecord();
                    }
                    AppendRows(*table, 8, 1);
                    table->CommitTransaction();
                    table->Close();
                },
                Name(format) + " crash at write " + std::to_string(nth));
            auto table = OpenTable(format, dir.path(), QStringLiteral("T"));
            const std::vector<int> ids = LiveIds(*table);
            EXPECT_TRUE(ids == Ids({{1, 5}}) || ids == Ids({{1, 8}})) << Name(format) << " crash at write " << nth;
            AppendRows(*table, 20, 2);
            std::vector<int> expected = ids;
            expected.push_back(20);
            expected.push_back(21);
            EXPECT_EQ(LiveIds(*table), expected) << Name(format) << " crash at write " << nth;
            if (!crashed) {
                EXPECT_EQ(ids, Ids({{1, 8}})) << Name(format);
                break;
            }
        }
    }
    }
}

// A memo header whose next free block is 0 or points back into the values (damaged, or left
// behind by a crash) must not make the next value overwrite stored ones.
TEST(DBFCrashSafety, MemoValuesStartAtTheEndWhateverTheHeaderSays)
{
    for (TDBFFormat format : kMemoFormats) {
        for (const QByteArray& next : {QByteArray(4, '\0'), QByteArray("\x01\0\0\0", 4), QByteArray("\0\0\0\x08", 4)}) {
            QTemporaryDir dir;
            auto table = NewMemoTable(format, dir.path());
            CommitRows(*table, 1, 4);
            const QString memoName = table->Memo()->FileName();
            table->Close();
            QByteArray memo = FileBytes(memoName);
            memo.replace(0, 4, next);
            WriteFileBytes(memoName, memo);
            table = OpenTable(format, dir.path(), QStringLiteral("T"));
            AppendRows(*table, 5, 2);
            CommitRows(*table, 7, 2);
            EXPECT_EQ(LiveIds(*table), Ids({{1, 8}})) << Name(format) << " next block " << next.toHex().toStdString();
        }
    }
}

// Packing writes both files beside the old ones and swaps them: a failure of any write or rename
// leaves the old pair or the new pair, never a table that points into the other memo file.
TEST(DBFCrashSafety, FailedPackLeavesOldOrNewPair)
{
    TSeamOff seamOff;
    for (TDBFFormat format : {dfdBaseIII, dfdBaseIV, dfVisualFoxPro, dfHiPerSix}) {
        bool packed = false;
        for (int nth = 1; !packed; ++nth) {
            QTemporaryDir dir;
            auto table = NewMemoTable(format, dir.path());
            AppendRows(*table, 1, 6);
            for (int recNo : {1, 3}) {
                table->SetRecno(recNo);
                table->SetRecordDeleted(true);
            }
            // An edited memo leaves unused blocks behind, which packing drops.
            table->SetRecno(0);
            std::vector<TVirtualValue> row {Int(1), Txt(QStringLiteral("replaced"))};
            table->EditRecord(row);
            row[1] = Txt(MemoOf(1));
            table->EditRecord(row);
            const std::int64_t memoSize = table->Memo()->FileSize();
            QString failure;
            TDBFFile::InjectFault(nth, EIO);
            try {
                table->PackTable(true, true);
            } catch (const TException& error) {
                failure = error.Message();
            }
            TDBFFile::InjectFault(0, 0);
            packed = failure.isEmpty();
            const std::string label = Name(format) + " write " + std::to_string(nth) + ": " + failure.toStdString();
            EXPECT_EQ(LiveIds(*table), Ids({{1, 1}, {3, 3}, {5, 6}})) << label;
            table->Close();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << label;
            table = OpenTable(format, dir.path(), QStringLiteral("T"));
            EXPECT_EQ(LiveIds(*table), Ids({{1, 1}, {3, 3}, {5, 6}})) << label;
            EXPECT_EQ(table->GetRecordCount(), packed ? 4 : 6) << label;
            if (packed) {
                EXPECT_LT(table->Memo()->FileSize(), memoSize) << label;
            }
        }
    }
}

// A crash at any write or rename of a pack (the packed files, the marker, the swap) leaves a
// table that opens as the old pair or the new pair, every live row with its own memo, and takes
// appends on top; no temporary file or marker outlives that open.
TEST(DBFCrashSafety, PackCrashedAnywhereOpensAsOldOrNewPair)
{
    for (TDBFFormat format : {dfdBaseIII, dfdBaseIV, dfVisualFoxPro, dfHiPerSix}) {
        for (int nth = 1;; ++nth) {
            QTemporaryDir dir;
            {
                auto table = NewMemoTable(format, dir.path());
                AppendRows(*table, 1, 6);
                for (int recNo : {1, 3}) {
                    table->SetRecno(recNo);
                    table->SetRecordDeleted(true);
                }
            }
            const bool crashed = CrashedInChild(
                [&] {
                    auto table = OpenTable(format, dir.path(), QStringLiteral("T"));
                    TDBFFile::InjectFault(nth, 0);
                    table->PackTable(true, true);
                    table->Close();
                },
                Name(format) + " pack, crash at write " + std::to_string(nth));
            const std::string label = Name(format) + " crash at write " + std::to_string(nth);
            auto table = OpenTable(format, dir.path(), QStringLiteral("T"));
            EXPECT_EQ(LiveIds(*table), Ids({{1, 1}, {3, 3}, {5, 6}})) << label;
            const int count = table->GetRecordCount();
            EXPECT_TRUE(count == 4 || count == 6) << label << ": " << count;
            AppendRows(*table, 20, 1);
            EXPECT_EQ(LiveIds(*table), Ids({{1, 1}, {3, 3}, {5, 6}, {20, 20}})) << label;
            table->Close();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << label;
            if (!crashed) {
                EXPECT_EQ(count, 4) << label;
                break;
            }
        }
    }
}

// An empty memo in the dBase IV layout is an empty reference, not a block holding only its
// header (other programs show the previous record's memo for such a block).
TEST(DBFCrashSafety, EmptyDBaseIVMemoIsAnEmptyReference)
{
    for (TDBFFormat format : {dfdBaseIV, dfdBaseV, dfdBaseVII}) {
        QTemporaryDir dir;
        auto table = NewMemoTable(format, dir.path());
        std::vector<TVirtualValue> first {Int(1), Txt(QStringLiteral("first"))};
        table->InsertRecord(first);
        const std::int64_t memoSize = table->Memo()->FileSize();
        std::vector<TVirtualValue> empty {Int(2), Txt(QString())};
        table->InsertRecord(empty);
        EXPECT_EQ(table->Memo()->FileSize(), memoSize) << Name(format);
        const QByteArray bytes = FileBytes(table->FileName());
        const TDBFFieldInfo& field = table->Field(1);
        EXPECT_EQ(bytes.mid(table->DataOffset() + table->RecordLength() + field.Offset, field.Length),
            QByteArray(field.Length, ' '))
            << Name(format);
        table->SetRecno(1);
        ASSERT_TRUE(table->ReadRecord());
        EXPECT_TRUE(table->GetFieldNull(1)) << Name(format);
    }
}

// Data reaches the disk when a written table is closed and when the writer ends an item, not
// at every commit.
TEST(DBFCrashSafety, SyncAtCloseAndFlushOnly)
{
    QTemporaryDir dir;
    auto table = NewMemoTable(dfVisualFoxPro, dir.path());
    table->Flush(); // the new files
    std::int64_t syncs = TDBFFile::Syncs();
    for (int i = 0; i < 3; ++i)
        CommitRows(*table, 1 + 10 * i, 10);
    EXPECT_EQ(TDBFFile::Syncs(), syncs);
    table->Flush();
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 2); // memo file, then table file
    table->Flush();
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 2); // nothing written since
    AppendRows(*table, 100, 1);
    table->Close();
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 4);
    table = OpenTable(dfVisualFoxPro, dir.path(), QStringLiteral("T"));
    EXPECT_EQ(LiveIds(*table).size(), 31u);
    table->Close();
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 4); // only read
}

// A failed write names the file and the system's reason; the table goes on from where it was.
// A Replace writes its copy without waiting for the disk, and leaves the table it replaces (which
// the item may have just created) unsynced: the copy reaches the disk once, when it is closed
// ahead of the swap, even when no row was written into it; an abandoned Replace syncs the old
// table at the end of its item instead.
TEST(DBFCrashSafety, AReplaceSyncsItsCopyOnceBeforeTheSwap)
{
    struct TCase {
        const char* What;
        int Rows;
        bool Abandoned;
    } cases[] = {{"rows", 30, false}, {"no rows", 0, false}, {"abandoned", 30, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir dir;
        auto table = NewMemoTable(dfVisualFoxPro, dir.path());
        AppendRows(*table, 1, 5);
        table->Close();
        TDBFStoreSettings settings;
        settings.Format = dfVisualFoxPro;
        TDBFDatabase database(dir.path(), settings);
        database.Open();
        const std::int64_t before = TDBFFile::Syncs();
        database.BeginReplace(QStringLiteral("T"));
        if (c.Rows > 0)
            CommitRows(database.FindTable(QStringLiteral("T"))->File(), 100, c.Rows);
        EXPECT_EQ(TDBFFile::Syncs(), before) << "nothing waits for the disk while the copy is written";
        if (c.Abandoned) {
            database.AbortReplace(QStringLiteral("T"));
            const std::int64_t aborted = TDBFFile::Syncs();
            database.FlushTable(QStringLiteral("T"));
            EXPECT_EQ(TDBFFile::Syncs(), aborted + 2) << "the old memo and table files, at the end of the item";
            EXPECT_EQ(LiveIds(database.FindTable(QStringLiteral("T"))->File()), Ids({{1, 5}}));
            continue;
        }
        database.CommitReplace(QStringLiteral("T"));
        EXPECT_EQ(TDBFFile::Syncs(), before) << "the swap waits for the disk with the run's other swaps";
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.fqold"), QStringLiteral("*.fqundo")}, QDir::Files).size(), 3)
            << "the old table and memo files keep a second name until the group is on the disk";
        TDBFDatabase::CommitSyncGroup();
        std::vector<int> expected;
        if (c.Rows > 0)
            expected = Ids({{100, 100 + c.Rows - 1}});
        EXPECT_EQ(LiveIds(database.FindTable(QStringLiteral("T"))->File()), expected);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"T.dbf", "T.fpt"}));
    }
}

// A Replace whose swap waits in the run's sync group: a crash at any write of the copy's end, the
// swap and the table's flag, or after the swap before the group reached the disk, leaves the old
// table, whole, at the next open, and the second names and markers go with that open; without a
// crash the new table stays.
TEST(DBFCrashSafety, GroupedReplaceCrashedAnywhereOpensAsOldOrNew)
{
    for (TDBFFormat format : {dfdBaseIV, dfVisualFoxPro}) {
        // nth 0: no fault, the process ends after the swap, before the group's commit.
        for (int nth = 0;; ++nth) {
            QTemporaryDir dir;
            {
                auto table = NewMemoTable(format, dir.path());
                AppendRows(*table, 1, 5);
            }
            const std::string label = Name(format) + " crash at write " + std::to_string(nth);
            const bool crashed = CrashedInChild(
                [&] {
                    const auto database = ReplacingWith30Rows(dir.path(), format);
                    TDBFFile::InjectFault(nth, 0);
                    database->CommitReplace(QStringLiteral("T"));
                    if (nth == 0)
                        ::_exit(86);
                },
                label);
            TDBFStoreSettings settings;
            settings.Format = format;
            TDBFDatabase database(dir.path(), settings);
            database.Open();
            TDBFDBase& table = database.FindTable(QStringLiteral("T"))->File();
            // Every crash comes after the old files got their second names: the old table is back.
            EXPECT_EQ(LiveIds(table), crashed ? Ids({{1, 5}}) : Ids({{100, 129}})) << label;
            AppendRows(table, 200, 1);
            database.FindTable(QStringLiteral("T"))->Close();
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << label;
            if (!crashed)
                break;
        }
    }
}

// A grouped swap whose table rename fails after the memo's: the swap goes on under a marker, and
// the table is the new pair, never the new memo file beside the old table.
TEST(DBFCrashSafety, GroupedReplaceWhoseRenameFailsEndsAsTheNewPair)
{
    QTemporaryDir dir;
    {
        auto table = NewMemoTable(dfVisualFoxPro, dir.path());
        AppendRows(*table, 1, 5);
    }
    const auto database = ReplacingWith30Rows(dir.path(), dfVisualFoxPro);
    TDBFFile::InjectFault(2, EIO); // the memo's rename goes ahead, the table's fails
    database->CommitReplace(QStringLiteral("T"));
    TDBFFile::InjectFault(0, 0);
    TDBFDatabase::CommitSyncGroup();
    EXPECT_EQ(LiveIds(database->FindTable(QStringLiteral("T"))->File()), Ids({{100, 129}}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"T.dbf", "T.fpt"}));
}

// A Replace's copy that a crash left beside its table goes when the folder is opened: the pair,
// or its memo file alone (made before the table's copy), never registered as a table.
TEST(DBFCrashSafety, ReplaceCopiesLeftByACrashGoWhenTheFolderOpens)
{
    const std::vector<QStringList> cases {{"T__fqnew.dbf", "T__fqnew.fpt"}, {"T__fqnew.fpt"}};
    for (const QStringList& left : cases) {
        SCOPED_TRACE(left.join(u' ').toStdString());
        QTemporaryDir dir;
        {
            auto table = NewMemoTable(dfVisualFoxPro, dir.path());
            AppendRows(*table, 1, 3);
        }
        for (const QString& name : left) {
            QFile file(QDir(dir.path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("half-written copy");
        }
        TDBFStoreSettings settings;
        settings.Format = dfVisualFoxPro;
        TDBFDatabase database(dir.path(), settings);
        database.Open();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"T.dbf", "T.fpt"}));
        EXPECT_EQ(database.FindTable(QStringLiteral("T__fqnew")), nullptr);
        EXPECT_EQ(LiveIds(database.FindTable(QStringLiteral("T"))->File()), Ids({{1, 3}}));
    }
}

TEST(DBFCrashSafety, WriteErrorNamesFileAndReason)
{
    TSeamOff seamOff;
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), QStringLiteral("T"), {Column("ID", "NUMERIC", 8)});
    std::vector<TVirtualValue> row {Int(1)};
    table->InsertRecord(row);
    TDBFFile::InjectFault(1, ENOSPC);
    try {
        row[0] = Int(2);
        table->InsertRecord(row);
        ADD_FAILURE() << "no failure";
    } catch (const TException& error) {
        // The file and a reason; the reason is the system's, in the desktop's language.
        const QString named = QStringLiteral("Cannot write file \"%1\": ").arg(table->FileName());
        EXPECT_TRUE(error.Message().startsWith(named)) << error.what();
        EXPECT_GT(error.Message().size(), named.size()) << error.what();
    }
    EXPECT_EQ(table->GetRecordCount(), 1);
    row[0] = Int(3);
    table->InsertRecord(row);
    table->Close();
    table = OpenTable(dfdBaseIII, dir.path(), QStringLiteral("T"));
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].IntValue, 3);
}
