// Writers that share a table file (other processes, or other table objects of this one) append
// through a lock on the header: none overwrites another's record, memo or autoincrement number.
#include "DBFTestUtil.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Builds a memo whose text names its writer and row, repeated 1 + seq % 23 times: row 0 gives one
// copy, row 22 gives 23 copies and row 23 starts again at one. Memos of many sizes interleave in
// the memo file, and a memo read back under the wrong record shows up as a text mismatch.
QString SharedMemo(int writer, int seq)
{
    return QStringLiteral("writer %1 row %2;").arg(writer).arg(seq).repeated(1 + seq % 23);
}

// Only Visual FoxPro gets the leading AUTOINC column. In dBase III the writer, row and memo fields
// start at position 0, which is why CheckSharedRows reads from an offset.
std::vector<TColumnInfo> SharedColumns(TDBFFormat format)
{
    std::vector<TColumnInfo> columns;
    if (format == dfVisualFoxPro)
        columns.push_back(Column("ID", "AUTOINC"));
    columns.push_back(Column("W", "NUMERIC", 2));
    columns.push_back(Column("SEQ", "NUMERIC", 8));
    columns.push_back(Column("M", "MEMO"));
    return columns;
}

// The value order must match SharedColumns. Nul() in the AUTOINC slot leaves the number for the
// table to assign.
std::vector<TVirtualValue> SharedRow(TDBFFormat format, int writer, int seq)
{
    std::vector<TVirtualValue> row;
    if (format == dfVisualFoxPro)
        row.push_back(Nul());
    row.push_back(Int(writer));
    row.push_back(Int(seq));
    row.push_back(Txt(SharedMemo(writer, seq)));
    return row;
}

// Writer 1 commits every 1000 rows with its writes collected in memory, as the store does;
// writer 2 appends row by row.
void AppendAsWriter(TDBFFormat format, const QString& folder, int writer, int rows)
{
    auto table = OpenTable(format, folder, QStringLiteral("S"));
    // Only writer 1 batches its rows. The two processes thus mix large buffered commits with
    // single appends on the same file.
    const bool transactions = writer == 1;
    for (int seq = 0; seq < rows; ++seq) {
        // A transaction starts at rows 0, 1000, 2000, … and is committed at rows 999, 1999, … or
        // at the last row. With 10000 rows that makes ten transactions of 1000 rows each, and
        // buffering is on only inside them.
        if (transactions && seq % 1000 == 0) {
            table->StartTransaction();
            table->SetWriteBuffering(true);
        }
        std::vector<TVirtualValue> row = SharedRow(format, writer, seq);
        table->InsertRecord(row);
        if (transactions && (seq % 1000 == 999 || seq == rows - 1)) {
            table->CommitTransaction();
            table->SetWriteBuffering(false);
        }
    }
    table->Close();
}

// Every writer's rows are there once each, with their own memos; autoincrement numbers are unique.
void CheckSharedRows(TDBFFormat format, const QString& folder, int writers, int rows)
{
    auto table = OpenTable(format, folder, QStringLiteral("S"));
    // Position of the writer field: 1 when the AUTOINC column comes first, otherwise 0.
    const int first = format == dfVisualFoxPro ? 1 : 0;
    // The count must match before the loop, so that together with the per-writer sets below it
    // rules out both lost and duplicated rows.
    ASSERT_EQ(table->GetRecordCount(), writers * rows) << DBFFormatToText(format).toStdString();
    // Indexed by writer number 1..writers, so slot 0 stays unused.
    std::vector<std::set<int>> seen(std::size_t(writers) + 1);
    std::set<qint64> autoIncs;
    int bad = 0;
    for (table->First(); !table->Eof(); table->Next()) {
        ASSERT_TRUE(table->ReadRecord());
        const int writer = static_cast<int>(table->GetFieldValue(first).IntValue);
        const int seq = static_cast<int>(table->GetFieldValue(first + 1).IntValue);
        ASSERT_TRUE(writer >= 1 && writer <= writers) << writer;
        seen[std::size_t(writer)].insert(seq);
        // Because of the &&, bad is only incremented for a wrong memo, and ++bad < 5 reports at
        // most the first four of them to keep the output short.
        if (table->GetFieldValue(first + 2).TextValue != SharedMemo(writer, seq) && ++bad < 5)
            ADD_FAILURE() << "writer " << writer << " row " << seq << " has another memo";
        if (first == 1)
            autoIncs.insert(table->GetFieldValue(0).IntValue);
    }
    // The total was already checked to be writers * rows. Each writer having rows distinct row
    // numbers therefore means every row is present exactly once.
    for (int writer = 1; writer <= writers; ++writer)
        EXPECT_EQ(seen[std::size_t(writer)].size(), std::size_t(rows)) << "writer " << writer;
    // Unique numbers (set size equals row count) with minimum 1 and maximum writers * rows means
    // the numbers are exactly 1..N with no gap and no reuse.
    if (first == 1) {
        EXPECT_EQ(autoIncs.size(), std::size_t(writers * rows));
        EXPECT_EQ(*autoIncs.begin(), 1);
        EXPECT_EQ(*autoIncs.rbegin(), writers * rows);
    }
}

} // namespace

TEST(DBFSharedAppend, TwoProcessesAppendingKeepEveryRowAndMemo)
{
    constexpr int kRows = 10000;
    for (TDBFFormat format : {dfVisualFoxPro, dfdBaseIII}) {
        QTemporaryDir dir;
        // The table is created and closed before forking, so both children open an existing file
        // and neither creates it under the other.
        NewTable(format, dir.path(), QStringLiteral("S"), SharedColumns(format))->Close();
        std::vector<pid_t> children;
        for (int writer = 1; writer <= 2; ++writer) {
            // After fork each child runs one writer and leaves through _exit. It never returns
            // into the test framework of the copied parent, and it reports a TException through
            // its exit code and stderr.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int code = 0;
                try {
                    AppendAsWriter(format, dir.path(), writer, kRows);
                } catch (const TException& error) {
                    ::write(2, error.what(), std::strlen(error.what()));
                    code = 1;
                }
                ::_exit(code);
            }
            children.push_back(child);
        }
        // Both children must be reaped and must have exited normally with code 0 before the file
        // is checked.
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer process failed";
        }
        CheckSharedRows(format, dir.path(), 2, kRows);
    }
}

// Two table objects of one process on the same file: each append sees the other's.
TEST(DBFSharedAppend, TwoTableObjectsOfOneProcess)
{
    QTemporaryDir dir;
    NewTable(dfVisualFoxPro, dir.path(), QStringLiteral("S"), SharedColumns(dfVisualFoxPro))->Close();
    auto one = OpenTable(dfVisualFoxPro, dir.path(), QStringLiteral("S"));
    auto two = OpenTable(dfVisualFoxPro, dir.path(), QStringLiteral("S"));
    // Inserts alternate between the two objects, so each append must follow a record the other
    // object has just written.
    for (int seq = 0; seq < 300; ++seq) {
        std::vector<TVirtualValue> row = SharedRow(dfVisualFoxPro, 1, seq);
        one->InsertRecord(row);
        row = SharedRow(dfVisualFoxPro, 2, seq);
        two->InsertRecord(row);
    }
    one->Close();
    two->Close();
    CheckSharedRows(dfVisualFoxPro, dir.path(), 2, 300);
}
