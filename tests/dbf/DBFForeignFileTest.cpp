// Files written by other programs, built byte by byte: cells, letters, headers and deletion
// flags that our own writer never produces.
#include "DBFTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct TRawField {
    const char* Name;
    char Type;
    int Length;
    int Decimals = 0;
};

// A dBase III style file: 32-byte header, descriptors, 0x0D, the records as given (deletion
// byte included), 0x1A. recordCount < 0 writes the number of records given.
QByteArray RawTable(const std::vector<TRawField>& fields, const std::vector<QByteArray>& records,
    std::uint8_t version = 0x03, std::int64_t recordCount = -1)
{
    int recordLength = 1;
    for (const TRawField& field : fields)
        recordLength += field.Length + (field.Type == 'C' ? field.Decimals * 256 : 0);
    QByteArray bytes(32, '\0');
    bytes[0] = static_cast<char>(version);
    bytes[1] = 126;
    bytes[2] = 1;
    bytes[3] = 1;
    WriteLE32(bytes.data() + 4, static_cast<std::uint32_t>(recordCount < 0 ? std::int64_t(records.size()) : recordCount));
    WriteLE16(bytes.data() + 8, static_cast<std::uint16_t>(32 + 32 * fields.size() + 1));
    WriteLE16(bytes.data() + 10, static_cast<std::uint16_t>(recordLength));
    for (const TRawField& field : fields) {
        QByteArray descriptor(32, '\0');
        std::memcpy(descriptor.data(), field.Name, std::strlen(field.Name));
        descriptor[11] = field.Type;
        descriptor[16] = static_cast<char>(field.Length);
        descriptor[17] = static_cast<char>(field.Decimals);
        bytes += descriptor;
    }
    bytes += '\r';
    for (const QByteArray& record : records)
        bytes += record;
    bytes += '\x1A';
    return bytes;
}

std::unique_ptr<TDBFDBase> OpenRaw(const QTemporaryDir& dir, const QByteArray& bytes, TDBFFormat format = dfAuto)
{
    WriteFileBytes(dir.filePath("raw.dbf"), bytes);
    auto table = CreateDBFTableForFile(format, dir.path(), "raw.dbf");
    table->Open();
    return table;
}

QString OpenFailure(const QTemporaryDir& dir, const QByteArray& bytes, TDBFFormat format = dfAuto)
{
    try {
        OpenRaw(dir, bytes, format);
    } catch (const TException& e) {
        return e.Message();
    }
    return QString();
}

QString FailureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TException& e) {
        return e.Message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

// Shapefile tools write "*" over a value too wide for its field; blanks are no value; a
// left-aligned number is a number; any other unreadable cell reads as NULL without ending the scan.
TEST(DBFForeignFile, NumberCellsThatAreNoNumber)
{
    QTemporaryDir dir;
    TMemoryLogAppender log;
    TLog::GlobalLogger().AddAppender(&log);
    auto table = OpenRaw(dir,
        RawTable({{"ID", 'C', 1}, {"N", 'N', 8, 2}},
            {" a   12.50", " b********", " c        ", " d12      ", " e1x3     ", " f   -0.25", " gx       "}));
    const auto rows = ReadAllRecords(*table);
    ReadAllRecords(*table);
    TLog::GlobalLogger().RemoveAppender(&log);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines()[0].contains(
        QStringLiteral("[warn]\tThe table %1 has numbers that cannot be read; they read as NULL (first: field N, "
                       "record 5, \"1x3\")")
            .arg(dir.filePath("raw.dbf"))))
        << log.Lines()[0].toStdString();
    EXPECT_EQ(Describe(rows[6][1]), "<null>");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(Describe(rows[0][1]), "float:12.5");
    EXPECT_EQ(Describe(rows[1][1]), "<null>");
    EXPECT_EQ(Describe(rows[2][1]), "<null>");
    EXPECT_EQ(Describe(rows[3][1]), "float:12");
    EXPECT_EQ(Describe(rows[4][1]), "<null>");
    EXPECT_EQ(Describe(rows[5][1]), "float:-0.25");
    EXPECT_EQ(Describe(rows[5][0]), "text:f");
}

// dBase II files are refused by their version byte; a field the table cannot read is skipped
// and the others are read; a C field longer than 255 bytes written with the decimals byte as
// the high byte of its length is read whole.
TEST(DBFForeignFile, UnreadableFieldsAreSkipped)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("raw.dbf");
    const QByteArray dBaseII = RawTable({{"A", 'C', 3}}, {" abc"}, 0x02);
    EXPECT_EQ(OpenFailure(dir, dBaseII),
        QStringLiteral("The table %1 is a dBase II file (version byte 0x02), which cannot be read").arg(file));
    EXPECT_EQ(OpenFailure(dir, dBaseII, dfdBaseIII),
        QStringLiteral("The table %1 is a dBase II file (version byte 0x02), which cannot be read").arg(file));

    auto table = OpenRaw(dir, RawTable({{"A", 'C', 3}, {"X", 'X', 4}, {"N", 'N', 3}}, {" abcWXYZ 42"}));
    ASSERT_EQ(table->FieldCount(), 2);
    EXPECT_EQ(table->Field(1).Name, QStringLiteral("N"));
    ASSERT_EQ(table->SkippedFields().size(), 1u);
    EXPECT_EQ(table->SkippedFields()[0].Name, QStringLiteral("X"));
    EXPECT_EQ(table->SkippedFields()[0].Reason,
        QStringLiteral("Type \"X\" of the field \"X\" is not allowed for a table of type dfdBaseIII.\r\n") + file);
    auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Describe(rows[0][0]), "text:abc");
    EXPECT_EQ(Describe(rows[0][1]), "int:42");
    // Its bytes are unknown: no record may be added, but an edit keeps them.
    std::vector<TVirtualValue> row {Txt("new"), Int(1)};
    EXPECT_THROW(table->InsertRecord(row), TException);
    table->SetRecno(0);
    row = {Txt("xyz"), Int(7)};
    table->EditRecord(row);
    table->Close();
    EXPECT_TRUE(FileBytes(file).contains(" xyzWXYZ  7\x1A"));

    const QByteArray longText = QByteArray(300, 'q');
    table = OpenRaw(dir, RawTable({{"LONG", 'C', 300 - 256, 1}, {"N", 'N', 2}}, {" " + longText + " 5"}));
    rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(table->Field(0).Length, 300);
    EXPECT_EQ(rows[0][0].TextValue, QString::fromLatin1(longText));
    EXPECT_EQ(Describe(rows[0][1]), "int:5");
    EXPECT_TRUE(table->SkippedFields().empty());
}

// A deletion byte that is neither " " nor "*": python3-dbfread skips such a record, Perl XBase
// and ruby-dbf (and python3-dbf, GDAL) show it as live. The majority wins: live.
TEST(DBFForeignFile, UnknownDeletionByteIsALiveRecord)
{
    QTemporaryDir dir;
    auto table = OpenRaw(dir, RawTable({{"A", 'C', 3}}, {" abc", "*del", QByteArray("\0xyz", 4)}));
    std::vector<bool> deleted;
    for (table->First(); !table->Eof() && table->ReadRecord(); table->Next())
        deleted.push_back(table->RecordDeleted());
    EXPECT_EQ(deleted, (std::vector<bool> {false, true, false}));
    table->SetRecno(2);
    ASSERT_TRUE(table->ReadRecord());
    EXPECT_EQ(table->GetFieldAsString(0), QStringLiteral("xyz"));
}

// Headers that would let an append overwrite the descriptors are refused; a record count of
// 0x80000000 or more is a count the file does not back, like any other.
TEST(DBFForeignFile, BrokenHeaders)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("raw.dbf");
    const QByteArray good = RawTable({{"A", 'C', 3}}, {" abc", " def"});

    QByteArray noTerminator = good;
    noTerminator[64] = 0x7F; // neither the terminator nor room for a descriptor, but no letter either
    noTerminator[32 + 11] = 0x01;
    EXPECT_EQ(OpenFailure(dir, noTerminator, dfdBaseIII),
        QStringLiteral("The header of the table %1 has no field terminator (0x0D) before its data at offset 65")
            .arg(file));
    QByteArray shortHeader = good;
    WriteLE16(shortHeader.data() + 8, 33); // room for no descriptor: the terminator is not there
    EXPECT_EQ(OpenFailure(dir, shortHeader, dfdBaseIII),
        QStringLiteral("The header of the table %1 has no field terminator (0x0D) before its data at offset 33")
            .arg(file));
    QByteArray noField = RawTable({}, {});
    EXPECT_EQ(OpenFailure(dir, noField, dfdBaseIII), QStringLiteral("The table %1 describes no field").arg(file));

    for (const std::uint32_t count : {0x80000000u, 0xFFFFFFFEu}) {
        QByteArray bytes = good;
        WriteLE32(bytes.data() + 4, count);
        bytes.chop(1); // nor does the file end with 0x1A
        auto table = OpenRaw(dir, bytes, dfdBaseIII);
        const auto rows = ReadAllRecords(*table);
        ASSERT_EQ(rows.size(), 2u) << count;
        EXPECT_EQ(Describe(rows[1][0]), "text:def");
        EXPECT_EQ(table->GetRecordCount(), 2) << count;
        std::vector<TVirtualValue> row {Txt("ghi")};
        table->InsertRecord(row);
        table->Close();
        EXPECT_EQ(ReadLE32(FileBytes(file).constData() + 4), 3u);
        EXPECT_TRUE(FileBytes(file).endsWith(" abc def ghi\x1A"));
    }
}

// FoxPro 2 tables are written with 0xF5 now; those written with 0x75 (and the memo flag) before
// still open with their memos.
TEST(DBFForeignFile, FoxPro2TablesOfVersion0x75)
{
    QTemporaryDir dir;
    auto table = NewTable(dfFoxPro2, dir.path(), "old", {Column("A", "CHAR", 3), Column("M", "MEMO")});
    std::vector<TVirtualValue> row {Txt("abc"), Txt("a memo")};
    table->InsertRecord(row);
    const QString file = table->FileName();
    table->Close();
    QByteArray bytes = FileBytes(file);
    ASSERT_EQ(static_cast<std::uint8_t>(bytes[0]), 0xF5);
    bytes[0] = 0x75;
    bytes[28] = 0x02;
    WriteFileBytes(file, bytes);
    ASSERT_EQ(RecognizeDBFFormat(file), dfFoxPro2);
    table = CreateDBFTableForFile(dfAuto, dir.path(), QFileInfo(file).fileName());
    table->Open();
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Describe(rows[0][1]), "text:a memo");
}

// Shapefile tools end the descriptors without 0x0D, the records starting right after them: the
// header length is trusted when the descriptors fill the header. Such a table is read and
// extended like any other.
TEST(DBFForeignFile, HeaderWithoutTerminator)
{
    QTemporaryDir dir;
    QByteArray bytes = RawTable({{"NAME", 'C', 4}, {"N", 'N', 3}}, {" abcd 12", " efgh-34"});
    bytes.remove(32 + 64, 1); // the terminator
    WriteLE16(bytes.data() + 8, 32 + 64);
    for (const char spare : {'\0', ' '}) {
        QByteArray file = bytes;
        if (spare == ' ') { // one byte between the descriptors and the data
            file.insert(32 + 64, ' ');
            WriteLE16(file.data() + 8, 32 + 64 + 1);
        }
        auto table = OpenRaw(dir, file);
        auto rows = ReadAllRecords(*table);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(Describe(rows[0][0]), "text:abcd");
        EXPECT_EQ(Describe(rows[1][1]), "int:-34");
        std::vector<TVirtualValue> row {Txt("ijkl"), Int(5)};
        table->InsertRecord(row);
        table->Close();
        table = OpenRaw(dir, FileBytes(dir.filePath("raw.dbf")));
        rows = ReadAllRecords(*table);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(Describe(rows[2][0]), "text:ijkl");
        EXPECT_EQ(table->FieldCount(), 2);
    }
}

// A table whose memo file is gone opens read-only: its memo fields read as NULL, one warning
// names the file, and every change is refused with a message that says why.
TEST(DBFForeignFile, MissingMemoFile)
{
    QTemporaryDir dir;
    for (const TDBFFormat format : {dfdBaseIII, dfFoxPro2, dfVisualFoxPro}) {
        SCOPED_TRACE(DBFFormatToText(format).toStdString());
        auto table = NewTable(format, dir.path(), "M", {Column("A", "CHAR", 3), Column("NOTE", "MEMO")});
        std::vector<TVirtualValue> row {Txt("abc"), Txt("a memo")};
        table->InsertRecord(row);
        const QString memo = table->Memo()->FileName();
        const QString file = table->FileName();
        table->Close();
        ASSERT_TRUE(QFile::remove(memo));

        TMemoryLogAppender log;
        TLog::GlobalLogger().AddAppender(&log);
        table = OpenTable(format, dir.path(), "M");
        const auto rows = ReadAllRecords(*table);
        TLog::GlobalLogger().RemoveAppender(&log);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(Describe(rows[0][0]), "text:abc");
        EXPECT_EQ(Describe(rows[0][1]), "<null>");
        EXPECT_TRUE(table->MemoFileMissing());
        ASSERT_EQ(log.Lines().size(), 1);
        EXPECT_TRUE(log.Lines()[0].contains(QStringLiteral("[warn]\tThe memo file %1 of the table %2 is missing: the "
                                                           "table is opened read-only and its memo fields read as NULL")
                                                .arg(memo, file)))
            << log.Lines()[0].toStdString();
        const QString refused
            = QStringLiteral("The table %1 is open read-only: its memo file %2 is missing. Put the memo file beside the "
                             "table to change it")
                  .arg(file, memo);
        row = {Txt("new"), Nul()};
        EXPECT_EQ(FailureOf([&] { table->InsertRecord(row); }), refused);
        table->SetRecno(0);
        EXPECT_EQ(FailureOf([&] { table->EditRecord(row); }), refused);
        EXPECT_EQ(FailureOf([&] { table->SetRecordDeleted(true); }), refused);
        EXPECT_EQ(FailureOf([&] { table->PackTable(true, true); }), refused);
        table->Close();
        EXPECT_FALSE(QFile::exists(memo)) << "nothing was written";
    }
}

// A field of a letter no format knows is skipped; the warning names the table, the field and the letter.
TEST(DBFForeignFile, UnknownLetterIsNamedInTheLog)
{
    QTemporaryDir dir;
    TMemoryLogAppender log;
    TLog::GlobalLogger().AddAppender(&log);
    auto table = OpenRaw(dir, RawTable({{"A", 'C', 3}, {"SEVEN", '7', 2}}, {" abc77"}));
    TLog::GlobalLogger().RemoveAppender(&log);
    EXPECT_EQ(table->FieldCount(), 1);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines()[0].contains(QStringLiteral("[warn]\tThe field \"SEVEN\" of the table %1 is skipped: Type "
                                                       "\"7\" of the field \"SEVEN\" is not allowed")
                                            .arg(dir.filePath("raw.dbf"))))
        << log.Lines()[0].toStdString();
}
