#pragma once

#include "convert/HeldRows.h"
#include "convert/IterativeConverter.h"

#include <QStringList>

#include <functional>
#include <vector>

class TBadFileCreator;
class TConvertItem;
class TDataReader;
class TDataWriter;
struct TRunContext;

// The row converter of a conversion item: every row's values, as text, from the item's reader to
// its writer. A row that fails (read, converted or written) is counted, reported and stored in
// the bad-record file; the item goes on with the next row.
//
// The counts are the truth: rows written to a target that stores them only at its next commit are
// kept until that commit. When a failure undoes them (a full disk, a lost server, a failed item)
// they go to the bad-record file as well and no longer count as converted; a failure that undid
// the writer's transaction ends the item at once. Rows read = converted + failed + not converted.
class TGridDataConverter : public TIterativeConverter {
public:
    static constexpr int kDetailedWriteErrors = 20;

    TConvertItem* Item = nullptr; // not owned; set once per session
    TRunContext* RunContext = nullptr; // not owned; counts the run's substituted values when set
    int ColumnCount = 0;

    TDataReader* DataReader() const { return FDataReader; }
    TDataWriter* DataWriter() const { return FDataWriter; }

protected:
    void Init() override;
    void StartConvert() override;
    void EndConvert() override;
    void Done(bool failed) override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool IsCountUnknown() override;
    void CalcTotalRows() override;
    int RecNo() override;

private:
    // Whether the item replaces the rows of its table.
    bool IsReplace() const;
    // A stopped Replace that wrote beside the old table drops its copy; false for any other item.
    bool AbandonReplace();
    void ReadError(const std::exception& error);
    void SetValueError(int column, const QString& value, const std::exception& error);
    void WriteError(const std::exception& error);
    // After a row was written: its raw values, copied as they passed, are kept until the writer
    // commits them.
    void KeepUncommitted();
    // The kept rows the writer's target refused go to the bad-record file with its message and
    // count as failed.
    void MoveRefusedToBadFile();
    // Runs a step of the item's end; when it fails, the rows the target refused by name go to the
    // bad-record file before the item fails with the step's message.
    void EndStep(const std::function<void()>& step);
    // Forgets the kept rows once the writer committed; true when it did.
    bool NoteCommit();
    // The kept rows did not reach the target: into the bad-record file with the reason.
    void MoveUncommittedToBadFile(const QString& reason);
    void LogCounts();

    THeldRows FUncommitted; // raw values of rows written since the writer's last commit
    bool FHoldRows = false;
    // By column: the writer takes its values as the UTF-8 bytes the reader holds them in.
    std::vector<char> FByBytes;
    // The total is the server's estimate: it grows with the rows read past it.
    bool FTotalEstimated = false;
    int FCommits = 0;

    TDataReader* FDataReader = nullptr;
    TDataWriter* FDataWriter = nullptr;
    TBadFileCreator* FBadFileCreator = nullptr;
};
