#include "dbfstore/DBFDatabase.h"

#include "dbaccess/DBProvider.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFPack.h"
#include "dbf/DBFSyncGroup.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/StopSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <array>
#include <atomic>
#include <unordered_set>

TDBFDatabase::TDBFDatabase(const QString& path, const TDBFStoreSettings& settings)
    : FPath(path)
    , FSettings(settings)
{
}

TDBFDatabase::~TDBFDatabase()
{
    for (const auto& [name, replace] : FReplaces) {
        if (!replace.InPlace) {
            ForgetLeftovers(replace);
            continue;
        }
        // Rows of a Replace that never ended: the table is the one that was made, as beside a copy.
        if (TDBFData* data = FindTable(name)) {
            try {
                PutBackMade(*data, replace);
            } catch (const TException& error) {
                TLog::GlobalLogger().Error(error.Message());
            }
        }
    }
    // The tables' last writes (rows still buffered, their index) first: those of a table in the
    // sync group reach the disk with it, not after its commit.
    for (const auto& data : FDataSets) {
        try {
            data->Close();
        } catch (const TException& error) {
            TLog::GlobalLogger().Error(error.Message());
        }
    }
    try {
        CommitSyncGroup();
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
    }
}

void TDBFDatabase::CommitSyncGroup()
{
    TDBFSyncGroup::Commit();
}

namespace {
std::atomic<bool> gFoldersShared = false;
} // namespace

void TDBFDatabase::SetFoldersShared(bool shared)
{
    gFoldersShared = shared;
}

bool TDBFDatabase::JoinSyncGroup(const TDBFDBase& table, const TReplace& replace)
{
    // Clipper keeps an index file per tag, named after the tag: those are synced one by one.
    const TIndexFileType kind = table.IndexFileType();
    if (kind != itNone && kind != itCDX && kind != itMDX)
        return false;
    QStringList files {replace.Table};
    QStringList covered {replace.NewTable, replace.Table + QStringLiteral(".packing")};
    if (!replace.Memo.isEmpty()) {
        files.append(replace.Memo);
        covered.append(replace.NewMemo);
    }
    if (kind != itNone) {
        const QString index = DBFSiblingFileName(replace.Table, table.GetIndexExt(), true);
        files.append(index);
        covered.append(index + QStringLiteral(".tmp"));
    }
    // A table made in this run stays one that a crash before the commit removes.
    if (TDBFSyncGroup::JoinCreated(replace.Table, files + covered))
        return true;
    // A table replaced twice in a run: its first replacement reaches the disk first.
    if (TDBFSyncGroup::Holds(replace.Table))
        TDBFSyncGroup::Commit();
    try {
        TDBFSyncGroup::TakeRollbackPoint(replace.Table, files, covered);
    } catch (const TException& error) {
        TLog::GlobalLogger().Debug(error.Message() + QStringLiteral(": the swap syncs on its own"));
        return false;
    }
    return true;
}

bool TDBFDatabase::JoinSyncGroupAsNew(const TDBFDBase& table, const QString& tableFile)
{
    // Clipper's index files are named after their tags: those tables keep their own syncs.
    const TIndexFileType kind = table.IndexFileType();
    if (kind != itNone && kind != itCDX && kind != itMDX)
        return false;
    QStringList files {tableFile};
    QStringList covered;
    if (!table.GetMemoExt().isEmpty())
        files.append(DBFSiblingFileName(tableFile, table.GetMemoExt(), false));
    if (kind != itNone) {
        const QString index = DBFSiblingFileName(tableFile, table.GetIndexExt(), true);
        files.append(index);
        covered.append(index + QStringLiteral(".tmp"));
    }
    // The creations of a run fill the group as its Replaces do; a name dropped and made again
    // starts from its first version on the disk.
    if (TDBFSyncGroup::Due() || TDBFSyncGroup::Holds(tableFile))
        TDBFSyncGroup::Commit();
    try {
        TDBFSyncGroup::TakeCreationPoint(tableFile, files, covered);
    } catch (const TException& error) {
        TLog::GlobalLogger().Debug(error.Message() + QStringLiteral(": the new table syncs on its own"));
        return false;
    }
    return true;
}

void TDBFDatabase::Open()
{
    const QFileInfo folder(FPath);
    if (FPath.isEmpty() || !folder.isDir())
        throw TException(QStringLiteral("\"%1\" is not a valid path").arg(FPath));
    const QDir dir(FPath);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // New tables a run had not finished when it ended: their files go now. One that another
    // process is making is left alone, and registered as the file it is.
    std::unordered_set<QString> unfinished;
    const QString newMarker = TDBFSyncGroup::NewMarkerOf(QString());
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().endsWith(newMarker, Qt::CaseInsensitive))
            continue;
        const QString table = entry.absoluteFilePath().chopped(newMarker.size());
        try {
            if (TDBFSyncGroup::RemoveUnfinished(table) == TDBFSyncGroup::TUnfinished::Removed)
                unfinished.insert(QFileInfo(table).fileName().toCaseFolded());
        } catch (const TException& error) {
            TLog::GlobalLogger().Error(error.Message());
            unfinished.insert(QFileInfo(table).fileName().toCaseFolded());
        }
    }
    std::unordered_set<QString> copies;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            continue;
        // A Replace's copy, its memo file too: a crash can come between the two files' creation.
        if (const QString stem = entry.completeBaseName(); stem.endsWith(kReplaceSuffix, Qt::CaseInsensitive)) {
            // In a folder shared with the other processes of a run, a copy may be another's
            // Replace under way.
            if (copies.insert(stem).second && !gFoldersShared)
                RemoveReplaceLeftover(dir, stem);
            continue;
        }
        if (entry.fileName().size() <= 4 || entry.suffix().toLower() != QLatin1String("dbf"))
            continue;
        if (!unfinished.empty() && unfinished.count(entry.fileName().toCaseFolded()))
            continue;
        const QString name = entry.fileName().chopped(4);
        if (FindTable(name)) {
            // Two files whose names differ only in case: the query layer cannot tell them apart.
            TLog::GlobalLogger().Error(QStringLiteral("DBF folder %1: the file %2 is skipped, a table named %3 "
                                                      "is already registered")
                                           .arg(FPath, entry.fileName(), name));
            continue;
        }
        AddTable(std::make_unique<TDBFData>(*this, entry.fileName(), FSettings.Format));
    }
}

TDBFData& TDBFDatabase::AddTable(std::unique_ptr<TDBFData> data)
{
    FByName.emplace(data->Name().toCaseFolded(), data.get());
    FDataSets.push_back(std::move(data));
    return *FDataSets.back();
}

TDBFData* TDBFDatabase::FindTable(const QString& name) const
{
    // Looked up by name, not by a walk over the tables: every statement and every item asks,
    // and a folder may hold thousands of tables. Names are unique regardless of case.
    const auto found = FByName.find(DBFUnquoteName(name).toCaseFolded());
    return found == FByName.end() ? nullptr : found->second;
}

TDBFData& TDBFDatabase::RegisterTable(const QString& fileName, TDBFFormat format)
{
    QString name = fileName;
    if (name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        name.chop(4);
    if (TDBFData* old = FindTable(name))
        UnregisterTable(*old);
    return AddTable(std::make_unique<TDBFData>(*this, fileName, format, true));
}

void TDBFDatabase::UnregisterTable(TDBFData& data)
{
    if (FBeforeUnregister)
        FBeforeUnregister(data);
    for (auto it = FDataSets.begin(); it != FDataSets.end(); ++it) {
        if (it->get() == &data) {
            (*it)->Close();
            FByName.erase(data.Name().toCaseFolded());
            FDataSets.erase(it);
            return;
        }
    }
}

void TDBFDatabase::StartTransaction()
{
    FInTransaction = true;
    for (const auto& data : FDataSets)
        data->StartTransaction();
}

namespace {

// Runs step on every table, the others too when one fails; the failures are reported together.
template <typename TDataSets, typename TStep> void OnEveryTable(const TDataSets& dataSets, TStep step)
{
    QStringList failures;
    for (const auto& data : dataSets) {
        try {
            step(*data);
        } catch (const TException& error) {
            failures << error.Message();
        }
    }
    if (!failures.isEmpty())
        throw TException(failures.join(QStringLiteral("\r\n")));
}

} // namespace

void TDBFDatabase::Commit()
{
    FInTransaction = false;
    // A table whose commit fails is back at its last commit; the others commit all the same.
    OnEveryTable(FDataSets, [](TDBFData& data) { data.Commit(); });
}

void TDBFDatabase::Rollback()
{
    FInTransaction = false;
    OnEveryTable(FDataSets, [](TDBFData& data) { data.Rollback(); });
}

TDBFData& TDBFDatabase::RequireTable(const QString& name) const
{
    TDBFData* data = FindTable(name);
    if (!data)
        throw TException(QStringLiteral("Table \"%1\" not found").arg(name));
    return *data;
}

bool TDBFDatabase::Replacing(const QString& name) const
{
    return FReplaces.count(DBFUnquoteName(name).toCaseFolded()) > 0;
}

bool TDBFDatabase::BeginInPlace(TDBFData& data, TReplace& replace) const
{
    // Only a table of this process's own group: another process of the run may read the table the
    // rows would go into.
    TDBFDBase& table = data.File();
    if (gFoldersShared || table.GetRecordCount() != 0 || !TDBFSyncGroup::HoldsCreated(replace.Table)
        || !TDBFPack(table).KeepEmpty(replace.Made) || !TDBFSyncGroup::FillCreated(replace.Table))
        return false;
    replace.InPlace = true;
    // The table stays open: what the item wrote to it (its creation) waits for the disk with the
    // group, as its rows will.
    data.SetStandIn(true);
    return true;
}

void TDBFDatabase::RebuildTags(TDBFData& data)
{
    TDBFDBase& table = data.File();
    if (!table.IndexTags().empty()) {
        // The build is most of a Replace's end: the check of the records and memo values, which
        // it does not change, goes beside it.
        StartCheckAhead(data);
        table.Reindex();
    }
    data.Close();
}

void TDBFDatabase::PutBackMade(TDBFData& data, const TReplace& replace)
{
    data.Close();
    data.SetStandIn(false);
    // Until the files are back, a crash removes the table: it stays out of the group's commits.
    TDBFPack::PutBackEmpty(replace.Table, replace.Memo, replace.Made);
    TDBFSyncGroup::Settle(replace.Table);
}

void TDBFDatabase::BeginReplace(const QString& name)
{
    TDBFData& data = RequireTable(name);
    const QString key = data.Name().toCaseFolded();
    if (FReplaces.count(key))
        AbortReplace(name);
    TDBFDBase& table = data.File();
    // The index beside the table is rebuilt for the new rows: tags it cannot be rebuilt with are
    // dealt with first, before the copy.
    PrepareForeignTags(table);
    data.KeepUniqueTags();
    const int language = table.LanguageDriver();
    const QFileInfo info(table.FileName());
    TReplace replace;
    replace.Table = info.absoluteFilePath();
    if (const TDBFMemoFile* memo = table.Memo())
        replace.Memo = QFileInfo(memo->FileName()).absoluteFilePath();
    if (BeginInPlace(data, replace)) {
        FReplaces[key] = replace;
        FMeantLanguage[key] = language;
        return;
    }
    replace.NewTable = info.dir().filePath(info.completeBaseName() + kReplaceSuffix + u'.' + info.suffix());
    if (!replace.Memo.isEmpty()) {
        const QFileInfo memoInfo(replace.Memo);
        replace.NewMemo = memoInfo.dir().filePath(info.completeBaseName() + kReplaceSuffix + u'.' + memoInfo.suffix());
    }
    // A table made in this run: the copy's files are the group's too, and the window's commits
    // leave the table to the end of its Replace.
    TDBFSyncGroup::JoinCreated(replace.Table,
        replace.NewMemo.isEmpty() ? QStringList {replace.NewTable} : QStringList {replace.NewTable, replace.NewMemo});
    // A process ended at once by a second stop signal takes the copy with it.
    TStopSignals::AddLeftover(replace.NewTable);
    if (!replace.NewMemo.isEmpty())
        TStopSignals::AddLeftover(replace.NewMemo);
    try {
        TDBFPack(table).WriteEmptyCopy(replace.NewTable, replace.NewMemo);
    } catch (const TException&) {
        ForgetLeftovers(replace);
        TDBFFile::DeleteFile(replace.NewTable);
        if (!replace.NewMemo.isEmpty())
            TDBFFile::DeleteFile(replace.NewMemo);
        throw;
    }
    // What this item wrote to the table (it may have created it) waits for the disk until the
    // item ends: the copy that takes its place is synced before the swap, so the table itself is
    // synced only if the Replace ends without the swap.
    table.CloseLeavingSync();
    data.Redirect(QFileInfo(replace.NewTable).fileName());
    // The copy was written without waiting for the disk: closing it syncs it, ahead of the swap.
    data.SetSyncPending();
    FReplaces[key] = replace;
    FMeantLanguage[key] = language;
}

std::optional<TDBFDatabase::TReplace> TDBFDatabase::TakeReplace(TDBFData& data)
{
    const auto it = FReplaces.find(data.Name().toCaseFolded());
    if (it == FReplaces.end())
        return std::nullopt;
    const TReplace replace = it->second;
    FReplaces.erase(it);
    data.Close();
    return replace;
}

void TDBFDatabase::CommitReplace(const QString& name)
{
    TDBFData& data = RequireTable(name);
    if (const auto it = FReplaces.find(data.Name().toCaseFolded()); it != FReplaces.end() && it->second.InPlace) {
        const TReplace replace = it->second;
        try {
            TakeReplace(data);
        } catch (const TException&) {
            // The rows cannot all be written: the table is given up as AbortReplace would.
            try {
                PutBackMade(data, replace);
            } catch (const TException& error) {
                TLog::GlobalLogger().Error(error.Message());
            }
            throw;
        }
        {
            // The rows are in: whatever the index does, the table goes with the group's next commit.
            const auto settle = qScopeGuard([&replace] { TDBFSyncGroup::Settle(replace.Table); });
            data.SetStandIn(false);
            // The tags of the table as it was made, built for its rows, as after a copy's swap.
            RebuildTags(data);
        }
        if (TDBFSyncGroup::Due())
            TDBFSyncGroup::Commit();
        return;
    }
    // The copy's last writes, the swap, the index rebuilt after it and the table's flag wait for
    // the disk together with the other tables of the run (or the next ones): until then the old
    // files keep a second name.
    bool grouped = false;
    if (const auto it = FReplaces.find(data.Name().toCaseFolded()); it != FReplaces.end())
        grouped = JoinSyncGroup(data.Table(), it->second);
    const std::optional<TReplace> replace = TakeReplace(data);
    if (!replace)
        return;
    // From here on the copy is swapped in, never removed by a stop signal.
    ForgetLeftovers(*replace);
    // Whatever the swap did, the name reads its own file again: the new one, or (when the swap
    // failed before its marker) the old one.
    try {
        if (grouped)
            TDBFPack::SwapInGrouped(replace->NewTable, replace->Table, replace->NewMemo, replace->Memo);
        else
            TDBFPack::SwapIn(replace->NewTable, replace->Table, replace->NewMemo, replace->Memo);
    } catch (...) {
        data.Redirect(QString());
        data.SetSyncPending(); // the old one may stay: its sync was left to the copy
        throw;
    }
    data.Redirect(QString());
    // The production index beside the table still holds the keys of the old rows: its tags are
    // built anew from the new ones.
    RebuildTags(data);
    TDBFSyncGroup::Settle(replace->Table);
    if (TDBFSyncGroup::Due())
        TDBFSyncGroup::Commit();
}

void TDBFDatabase::AbortReplace(const QString& name)
{
    TDBFData& data = RequireTable(name);
    const std::optional<TReplace> replace = TakeReplace(data);
    if (!replace)
        return;
    if (replace->InPlace) {
        PutBackMade(data, *replace);
        return;
    }
    data.Redirect(QString());
    data.SetSyncPending(); // the old table stays: its sync was left to the copy
    TDBFSyncGroup::Settle(replace->Table);
    // A second stop signal until here removes the copy itself, which is as good.
    const auto forget = qScopeGuard([&replace] { ForgetLeftovers(*replace); });
    TDBFFile::DeleteFile(replace->NewTable);
    if (!replace->NewMemo.isEmpty())
        TDBFFile::DeleteFile(replace->NewMemo);
}

void TDBFDatabase::ForgetLeftovers(const TReplace& replace)
{
    TStopSignals::DropLeftover(replace.NewTable);
    if (!replace.NewMemo.isEmpty())
        TStopSignals::DropLeftover(replace.NewMemo);
}

void TDBFDatabase::RemoveReplaceLeftover(const QDir& dir, const QString& stem)
{
    // Rows of a Replace that never finished: the old table is the one that counts.
    for (const QFileInfo& file : dir.entryInfoList({stem + QStringLiteral(".*")}, QDir::Files)) {
        if (file.completeBaseName() != stem)
            continue;
        try {
            TDBFFile::DeleteFile(file.absoluteFilePath());
        } catch (const TException& error) {
            TLog::GlobalLogger().Error(error.Message());
        }
    }
}

QString TDBFDatabase::PrepareForWrite(const QString& name, bool repair)
{
    TDBFData& data = RequireTable(name);
    if (Replacing(name))
        return {}; // the rows go into a copy; the old table is never written
    TDBFDBase& table = data.File();
    if (table.MemoFileMissing())
        return {}; // refused by the table itself, with its own message
    PrepareForeignTags(table);
    const TDBFDamage damage = table.FindDamage();
    if (!damage.Any())
        return {};
    const QString faults = damage.Faults.join(QStringLiteral("; "));
    if (!repair)
        throw TException(QStringLiteral("The table %1 is damaged: %2. Writing into it would make it worse, so nothing "
                                        "was written. Run again with repair=true (session key Repair=1) to keep every "
                                        "readable record and memo value, empty the memo references that cannot be "
                                        "read and drop the torn or missing records, with a report of them beside the "
                                        "table; or load it with Replace, which writes a new table.")
                             .arg(table.FileName(), faults));
    // The report goes first: what is dropped is named on the disk before it is gone.
    const QFileInfo info(table.FileName());
    const QString report = info.dir().filePath(info.completeBaseName() + QStringLiteral(".repair.csv"));
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(DBFRepairReport(damage)) < 0 || !out.flush())
        throw TException(QStringLiteral("The report of the repair of %1 cannot be written to %2: %3. Nothing was "
                                        "changed.")
                             .arg(table.FileName(), report, out.errorString()));
    out.close();
    table.RepairDamage(damage);
    TLog::GlobalLogger().Log(TLogLevel::Warn,
        QStringLiteral("The damaged table %1 was repaired before writing (%2): %3 records changed or dropped, listed in %4")
            .arg(table.FileName(), faults)
            .arg(damage.Records.size())
            .arg(report));
    return report;
}

void TDBFDatabase::PrepareForeignTags(TDBFDBase& table) const
{
    using TForeignTags = TDBFProductionIndex::TForeignTags;
    TForeignTags foreignTags = TForeignTags::Stop;
    if (FForeignTags == QLatin1String("drop"))
        foreignTags = TForeignTags::Drop;
    else if (FForeignTags == QLatin1String("keep"))
        foreignTags = TForeignTags::Keep;
    else if (FForeignTags != QLatin1String("stop"))
        throw TException(QStringLiteral("ForeignTags=%1 is none of stop, drop and keep; nothing was written to the "
                                        "table %2")
                             .arg(FForeignTags, table.FileName()));
    table.PrepareForeignTags(foreignTags);
}

bool TDBFDatabase::TransactionFailed() const
{
    for (const auto& data : FDataSets) {
        if (data->IsOpen() && data->File().TransactionFailed())
            return true;
    }
    return false;
}

void TDBFDatabase::FlushTable(const QString& name)
{
    TDBFData* data = FindTable(name);
    if (!data)
        throw TException(QStringLiteral("Table \"%1\" not found").arg(name));
    if (data->SyncPending())
        data->File();
    const QString key = data->Name().toCaseFolded();
    if (data->Table().Active()) {
        // A check not started by the Replace's index build (RebuildTags) may go beside this one.
        if (data->Table().IndexBuildPending())
            StartCheckAhead(*data);
        data->Table().Flush();
    }
    // Released once its item is done: a folder of thousands of tables would otherwise keep them
    // all open, and every later transaction would start and end on each of them. The next use
    // opens it again.
    if (!FInTransaction)
        data->Close();
    if (const auto ahead = FChecksAhead.find(key); ahead != FChecksAhead.end())
        ahead->second.Opens = data->Opens();
}

void TDBFDatabase::StartCheckAhead(TDBFData& data)
{
    const QString key = data.Name().toCaseFolded();
    const auto will = FWillVerify.find(key);
    if (will == FWillVerify.end())
        return;
    const bool values = will->second;
    FWillVerify.erase(will);
    FChecksAhead.erase(key);
    // On the table's own file (not a Replace's copy), outside a transaction, whose close follows.
    const QString fileName = QDir(FPath).filePath(data.TableName());
    if (FInTransaction || !data.Table().Active() || QFileInfo(data.Table().FileName()) != QFileInfo(fileName))
        return;
    // A small table's build is over before a check beside it would have started.
    if (data.Table().GetRecordCount() < kDBFRecordsForAThread)
        return;
    data.Table().FlushWrites();
    // The test seam sees the table before either.
    DBFBeforeVerify(fileName);
    TDBFVerifyExpect expect;
    expect.Format = data.Format();
    const auto sums = FValueSums.find(key);
    if (values && sums != FValueSums.end())
        expect.Values = sums->second.get();
    TCheckAhead ahead;
    ahead.Check = DBFCheckRecordsAhead(fileName, expect);
    ahead.Values = values;
    ahead.Opens = data.Opens();
    FChecksAhead[key] = std::move(ahead);
}

void TDBFDatabase::WillVerify(const QString& name, bool values)
{
    // Only a wish: a table not known here is checked (and its absence reported) by VerifyTable.
    if (const TDBFData* data = FindTable(name))
        FWillVerify[data->Name().toCaseFolded()] = values;
}

void TDBFDatabase::SetLargeFiles(bool largeFiles)
{
    FLargeFiles = largeFiles;
    for (const auto& data : FDataSets) {
        if (data->IsOpen())
            data->Table().SetLargeFiles(largeFiles);
    }
}

void TDBFDatabase::StartValueSums(const QString& name)
{
    TDBFData& data = RequireTable(name);
    auto& sums = FValueSums[data.Name().toCaseFolded()];
    sums = std::make_unique<TDBFValueSums>();
    if (data.IsOpen())
        data.Table().SetValueSums(sums.get());
}

TDBFValueSums* TDBFDatabase::ValueSums(const QString& name) const
{
    const auto it = FValueSums.find(name.toCaseFolded());
    return it == FValueSums.end() ? nullptr : it->second.get();
}

TDBFVerifyResult TDBFDatabase::VerifyTable(const QString& name, bool values)
{
    TDBFData* data = FindTable(name);
    if (!data)
        throw TException(QStringLiteral("Table \"%1\" not found").arg(name));
    // What the header should say comes from the table object (a closed one keeps its header);
    // what the file says is read afresh.
    TDBFVerifyExpect expect;
    expect.Format = data->Format();
    expect.LanguageDriver = data->Table().LanguageDriver();
    if (const auto meant = FMeantLanguage.find(data->Name().toCaseFolded()); meant != FMeantLanguage.end()) {
        expect.LanguageDriver = meant->second;
        FMeantLanguage.erase(meant);
    }
    const QString fileName = QDir(FPath).filePath(data->TableName());
    // The sums end with this check: later writes of the table keep none.
    std::unique_ptr<TDBFValueSums> sums;
    if (const auto it = FValueSums.find(data->Name().toCaseFolded()); it != FValueSums.end()) {
        sums = std::move(it->second);
        FValueSums.erase(it);
        if (data->IsOpen())
            data->Table().SetValueSums(nullptr);
    }
    if (values && sums)
        expect.Values = sums.get();
    // A check started at the item's end stands when no open of the table since may have written
    // it; the test seam saw the table then.
    std::shared_ptr<TDBFRecordsAhead> ahead;
    if (const auto started = FChecksAhead.find(data->Name().toCaseFolded()); started != FChecksAhead.end()) {
        if (started->second.Values == values && started->second.Opens == data->Opens())
            ahead = started->second.Check;
        FChecksAhead.erase(started);
    } else {
        DBFBeforeVerify(fileName);
    }
    return DBFVerifyTableFile(fileName, expect, ahead);
}

// ---------------------------------------------------------------- metadata

namespace {

const QString kTableName = QStringLiteral("TABLE_NAME");

struct TKindRestrictions {
    const char* Kind;
    std::vector<const char*> Restrictions;
};

const std::array<TKindRestrictions, 9>& Kinds()
{
    static const std::array<TKindRestrictions, 9> kinds = {{
        {"MetaDataKinds", {}},
        {"Restrictions", {}},
        {"Tables", {"TABLE_NAME"}},
        {"Columns", {"TABLE_NAME", "COLUMN_NAME"}},
        {"Indexes", {"TABLE_NAME", "INDEX_NAME"}},
        {"IndexColumns", {"TABLE_NAME", "INDEX_NAME"}},
        {"Constraints", {"TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"}},
        {"ConstraintColumns", {"TABLE_NAME", "CONSTRAINT_NAME", "COLUMN_NAME"}},
        {"SkippedColumns", {"TABLE_NAME"}},
    }};
    return kinds;
}

bool Is(const QString& kind, const char* name)
{
    return kind.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

TDBFieldDef Column(const char* name, TFieldType type = TFieldType::ftString)
{
    TDBFieldDef def;
    def.Name = QLatin1String(name);
    def.DataType = type;
    return def;
}

// A restriction on the names of a table's columns or tags, unquoted once. An empty one matches
// everything; names compare without regard to case.
class TNameRestriction {
public:
    TNameRestriction(const TDBOptions& restrictions, const QString& name)
        : FWanted(restrictions.Value(name))
    {
        if (!FWanted.isEmpty())
            FWanted = DBFUnquoteName(FWanted);
    }
    bool Matches(const QString& value) const
    {
        return FWanted.isEmpty() || FWanted.compare(value, Qt::CaseInsensitive) == 0;
    }

private:
    QString FWanted;
};

// The type names of the fields: those the store's CREATE TABLE understands again.
QString DataTypeName(const TDBFColumn& column)
{
    // Visual FoxPro's character fields flagged binary hold bytes: they are named as bytes.
    const bool bytes = column.Desc.DataKind == dkVarBytes || column.Desc.DataKind == dkBlob;
    switch (column.Letter) {
    case 'C':
        return bytes ? QStringLiteral("varbinary") : QStringLiteral("char");
    case 'V':
        return bytes ? QStringLiteral("varbinary") : QStringLiteral("varchar");
    case 'M':
        return bytes ? QStringLiteral("blob") : QStringLiteral("memo");
    case 'N':
        return QStringLiteral("numeric");
    case 'F':
        return QStringLiteral("float");
    case 'O':
        return QStringLiteral("double");
    case 'B':
        return column.Desc.DataKind == dkDouble ? QStringLiteral("double") : QStringLiteral("binary");
    case 'I':
        return QStringLiteral("integer");
    case '+':
        return QStringLiteral("autoinc");
    case 'D':
        return QStringLiteral("date");
    case 'T':
        return QStringLiteral("datetime");
    case '@':
        return QStringLiteral("timestamp");
    case 'L':
        return QStringLiteral("logical");
    case 'Y':
        return QStringLiteral("currency");
    case 'G':
        return QStringLiteral("general");
    case 'W':
        return QStringLiteral("blob");
    case 'Q':
        return QStringLiteral("varbinary");
    case 'P':
        return QStringLiteral("picture");
    case '0':
        return QStringLiteral("nullflags");
    default:
        return QString(QChar::fromLatin1(column.Letter));
    }
}

} // namespace

std::unique_ptr<TDBProviderCursor> TDBFDatabase::MetaData(const QString& kind, const TDBOptions& restrictions)
{
    // The tables a TABLE_NAME restriction names, found by name; all of them without one.
    const auto tablesNamed = [&] {
        std::vector<TDBFData*> tables;
        if (const QString wanted = restrictions.Value(kTableName); !wanted.isEmpty()) {
            if (TDBFData* data = FindTable(wanted))
                tables.push_back(data);
            return tables;
        }
        for (const auto& data : FDataSets)
            tables.push_back(data.get());
        return tables;
    };
    if (Is(kind, "MetaDataKinds")) {
        auto cursor = std::make_unique<TDBMemoryCursor>(QStringList {QStringLiteral("METADATA_NAME")});
        for (const TKindRestrictions& entry : Kinds())
            cursor->AppendRow({QString::fromLatin1(entry.Kind)});
        return cursor;
    }
    if (Is(kind, "Restrictions")) {
        auto cursor = std::make_unique<TDBMemoryCursor>(
            QStringList {QStringLiteral("METADATA_NAME"), QStringLiteral("RESTRICTION_NAME")});
        for (const TKindRestrictions& entry : Kinds()) {
            for (const char* restriction : entry.Restrictions)
                cursor->AppendRow({QString::fromLatin1(entry.Kind), QString::fromLatin1(restriction)});
        }
        return cursor;
    }
    if (Is(kind, "Tables")) {
        auto cursor = std::make_unique<TDBMemoryCursor>(
            QStringList {QStringLiteral("TABLE_CATALOG"), kTableName, QStringLiteral("TABLE_TYPE")});
        for (TDBFData* data : tablesNamed())
            cursor->AppendRow({FPath, data->QueryName(), QStringLiteral("TABLE")});
        return cursor;
    }
    if (Is(kind, "Columns")) {
        auto cursor = std::make_unique<TDBMemoryCursor>(std::vector<TDBFieldDef> {Column("TABLE_CATALOG"),
            Column("TABLE_NAME"), Column("COLUMN_NAME"), Column("POSITION", TFieldType::ftInteger), Column("DATA_TYPE"),
            Column("DATA_LENGTH", TFieldType::ftInteger), Column("DATA_PRECISION", TFieldType::ftInteger),
            Column("DATA_SCALE", TFieldType::ftInteger), Column("NULLABLE", TFieldType::ftInteger),
            Column("DEFAULT_VALUE")});
        const bool oneTable = !restrictions.Value(kTableName).isEmpty();
        const TNameRestriction columnName(restrictions, QStringLiteral("COLUMN_NAME"));
        for (TDBFData* data : tablesNamed()) {
            const std::vector<TDBFColumn>* columns = nullptr;
            try {
                columns = &data->Columns();
            } catch (const TException& error) {
                if (oneTable)
                    throw;
                TLog::GlobalLogger().Error(QStringLiteral("DBF table %1: %2").arg(data->Name(), error.Message()));
                continue;
            }
            for (const TDBFColumn& column : *columns) {
                const TVirtualFieldDesc& desc = column.Desc;
                if (desc.IsHidden || !columnName.Matches(desc.Name))
                    continue;
                const bool scaled = column.Letter == 'N' || column.Letter == 'F' || desc.Scale > 0;
                const QVariant none;
                cursor->AppendRow({FPath, data->QueryName(), desc.Name, desc.FieldNo + 1, DataTypeName(column),
                    !scaled && desc.Length > 0 ? QVariant(desc.Length) : none, scaled ? QVariant(desc.Length) : none,
                    scaled ? QVariant(desc.Scale) : none, desc.IsRequired ? 0 : 1, desc.DefaultValue});
            }
        }
        return cursor;
    }
    if (Is(kind, "Indexes") || Is(kind, "IndexColumns")) {
        // The tags of the production index files: a row per tag, or per field of each tag.
        QStringList names {
            QStringLiteral("TABLE_CATALOG"), kTableName, QStringLiteral("INDEX_NAME"), QStringLiteral("UNIQUE")};
        const bool columns = Is(kind, "IndexColumns");
        if (columns)
            names << QStringLiteral("COLUMN_NAME") << QStringLiteral("COLUMN_POSITION") << QStringLiteral("SORT_ORDER");
        auto cursor = std::make_unique<TDBMemoryCursor>(names);
        const TNameRestriction indexName(restrictions, QStringLiteral("INDEX_NAME"));
        for (TDBFData* data : tablesNamed()) {
            try {
                TDBFDBase& table = data->Table();
                for (const TDBFProductionIndex::TTag& tag : table.ReadIndexTags()) {
                    if (!indexName.Matches(tag.Name))
                        continue;
                    if (!columns) {
                        cursor->AppendRow({FPath, data->QueryName(), tag.Name, tag.Unique ? 1 : 0});
                        continue;
                    }
                    const std::vector<int> fields
                        = tag.FieldNos.empty() ? std::vector<int> {tag.FieldNo} : tag.FieldNos;
                    for (std::size_t k = 0; k < fields.size(); ++k)
                        cursor->AppendRow({FPath, data->QueryName(), tag.Name, tag.Unique ? 1 : 0, table.Field(fields[k]).Name,
                            int(k + 1), tag.Descending ? QStringLiteral("D") : QStringLiteral("A")});
                }
            } catch (const TException& error) {
                TLog::GlobalLogger().Error(QStringLiteral("DBF table %1: %2").arg(data->Name(), error.Message()));
            }
        }
        return cursor;
    }
    if (Is(kind, "SkippedColumns")) {
        // Fields no format can read (an unknown type letter): not columns of the table, but named
        // with their letter so that a table's information can list them.
        auto cursor = std::make_unique<TDBMemoryCursor>(QStringList {QStringLiteral("TABLE_CATALOG"), kTableName,
            QStringLiteral("COLUMN_NAME"), QStringLiteral("TYPE_LETTER"), QStringLiteral("REASON")});
        for (TDBFData* data : tablesNamed()) {
            try {
                data->Columns(); // reads the descriptors
                for (const TDBFSkippedField& field : data->Table().SkippedFields())
                    cursor->AppendRow(
                        {FPath, data->QueryName(), field.Name, QString(QChar::fromLatin1(field.Letter)), field.Reason});
            } catch (const TException& error) {
                TLog::GlobalLogger().Error(QStringLiteral("DBF table %1: %2").arg(data->Name(), error.Message()));
            }
        }
        return cursor;
    }
    if (Is(kind, "Constraints") || Is(kind, "ConstraintColumns")) {
        if (Is(kind, "Constraints") && restrictions.Value(kTableName).isEmpty())
            throw TException(QStringLiteral("%1 restriction must be set").arg(kTableName));
        QStringList names {QStringLiteral("TABLE_CATALOG"), kTableName, QStringLiteral("CONSTRAINT_NAME")};
        if (Is(kind, "Constraints"))
            names << QStringLiteral("CONSTRAINT_TYPE");
        else
            names << QStringLiteral("COLUMN_NAME") << QStringLiteral("COLUMN_POSITION");
        return std::make_unique<TDBMemoryCursor>(names);
    }
    throw TException(QStringLiteral("Unsupported metadata kind"));
}
