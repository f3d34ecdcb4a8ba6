// The check of a written table: sound tables of every format pass, and each kind of damage
// planted in the files is found and named.
#include "DBFTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFFileNames.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFIndexSeek.h"
#include "dbf/DBFVerifier.h"
#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

namespace {

struct TWritten {
    QString FileName;
    QString MemoName;
    TDBFVerifyExpect Expect;
};

// A table of the format with a memo field and three rows, closed.
TWritten WriteTable(TDBFFormat format, const QString& folder)
{
    auto table = NewTable(format, folder, QStringLiteral("checked"),
        {Column(QStringLiteral("name"), QStringLiteral("Char"), 20), Column(QStringLiteral("qty"), QStringLiteral("Numeric"), 8),
            Column(QStringLiteral("notes"), QStringLiteral("Memo"))});
    for (int i = 0; i < 3; ++i) {
        std::vector<TVirtualValue> row {Txt(QStringLiteral("row %1").arg(i)), Int(i * 7),
            Txt(QString(300 * (i + 1), QLatin1Char('a' + i)))};
        table->InsertRecord(row);
    }
    TWritten written;
    written.FileName = table->FileName();
    written.MemoName = table->MemoFileName();
    written.Expect.Format = format;
    written.Expect.LanguageDriver = table->LanguageDriver();
    table->Close();
    return written;
}

QString VerifyError(const TWritten& written)
{
    try {
        DBFVerifyTableFile(written.FileName, written.Expect);
    } catch (const TException& error) {
        return error.Message();
    }
    return {};
}

void EditFile(const QString& path, const std::function<void(QByteArray&)>& edit)
{
    QByteArray bytes = FileBytes(path);
    edit(bytes);
    WriteFileBytes(path, bytes);
}

std::vector<TDBFFormat> EveryFormat()
{
    std::vector<TDBFFormat> formats;
    for (const TDBFFormatFacts& row : DBFAllFormatFacts()) {
        if (row.Format != dfAuto)
            formats.push_back(row.Format);
    }
    return formats;
}

TEST(DBFVerifierTest, SoundTablesOfEveryFormatPass)
{
    for (TDBFFormat format : EveryFormat()) {
        QTemporaryDir folder;
        const TWritten written = WriteTable(format, folder.path());
        EXPECT_EQ(VerifyError(written), QString()) << DBFFormatFacts(format).Name;
        const TDBFVerifyResult result = DBFVerifyTableFile(written.FileName, written.Expect);
        EXPECT_EQ(result.Records, 3) << DBFFormatFacts(format).Name;
        EXPECT_EQ(result.MemoValues, 3) << DBFFormatFacts(format).Name;
    }
}

TEST(DBFVerifierTest, EachPlantedFaultIsFoundAndNamed)
{
    struct TFault {
        const char* What;
        bool InMemo;
        std::function<void(QByteArray&, const TDBFFormatFacts&)> Damage;
        const char* Message;
    };
    const TFault faults[] = {
        {"record count one too high", false,
            [](QByteArray& bytes, const TDBFFormatFacts&) { WriteLE32(bytes.data() + 4, ReadLE32(bytes.constData() + 4) + 1); },
            "the header counts 4 records, but the file holds room for only 3"},
        {"terminator overwritten", false,
            [](QByteArray& bytes, const TDBFFormatFacts& facts) {
                bytes[ReadLE16(bytes.constData() + 8) - 1 - facts.BacklinkSize] = ' ';
            },
            "not ended by 0x0D"},
        {"header length one too long", false,
            [](QByteArray& bytes, const TDBFFormatFacts&) { WriteLE16(bytes.data() + 8, ReadLE16(bytes.constData() + 8) + 1); },
            "the header length is"},
        {"end mark missing", false, [](QByteArray& bytes, const TDBFFormatFacts&) { bytes.chop(1); },
            "the end mark 0x1A after the last record is missing"},
        {"language byte changed", false, [](QByteArray& bytes, const TDBFFormatFacts&) { bytes[29] = char(bytes[29] ^ 0x03); },
            "the language-driver byte is"},
        {"memo file cut short", true, [](QByteArray& bytes, const TDBFFormatFacts&) { bytes.truncate(bytes.size() - 700); },
            "record 3, field notes"},
    };
    for (TDBFFormat format : EveryFormat()) {
        const TDBFFormatFacts& facts = DBFFormatFacts(format);
        for (const TFault& fault : faults) {
            QTemporaryDir folder;
            const TWritten written = WriteTable(format, folder.path());
            EditFile(fault.InMemo ? written.MemoName : written.FileName,
                [&](QByteArray& bytes) { fault.Damage(bytes, facts); });
            const QString message = VerifyError(written);
            EXPECT_TRUE(message.contains(QLatin1String(fault.Message))) << facts.Name << ", " << fault.What << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(fault.InMemo ? written.MemoName : written.FileName)) << message.toStdString();
        }
    }
}

// After a Replace the table reads its header from the copy that took its place: a wrong
// language byte in the copy is still found, as the byte the run meant to write is the old table's.
TEST(DBFVerifierTest, AReplacedTableIsComparedWithTheLanguageByteTheRunMeant)
{
    QTemporaryDir folder;
    const TWritten written = WriteTable(dfVisualFoxPro, folder.path());
    TDBFStoreSettings settings;
    settings.Format = dfVisualFoxPro;
    TDBFDatabase database(folder.path(), settings);
    database.Open();
    database.BeginReplace(QStringLiteral("checked"));
    // The copy is on the disk now, not yet open: its header gets a byte the run did not mean.
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("checked") + TDBFDatabase::kReplaceSuffix + ".dbf");
    EditFile(copy, [](QByteArray& bytes) { bytes[29] = char(bytes[29] ^ 0x03); });
    std::vector<TVirtualValue> row {Txt(QStringLiteral("new")), Int(1), Txt(QStringLiteral("memo"))};
    database.FindTable(QStringLiteral("checked"))->File().InsertRecord(row);
    database.FlushTable(QStringLiteral("checked"));
    database.CommitReplace(QStringLiteral("checked"));
    QString message;
    try {
        database.VerifyTable(QStringLiteral("checked"));
    } catch (const TException& error) {
        message = error.Message();
    }
    EXPECT_TRUE(message.contains(QLatin1String("the language-driver byte is"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("checked.dbf"))) << message.toStdString();
}

// The rows appended to the written table with the sums of the full check kept; damage (may be
// empty) changes the files before the check. The message is empty when the check passed.
struct TFullCheck {
    QString Message;
    TDBFVerifyResult Result;
    int Fields = 0;
};

TFullCheck AppendAndCheckFully(TDBFFormat format, const QString& folder,
    const std::vector<std::vector<TVirtualValue>>& rows, const std::function<void(const TWritten&)>& damage)
{
    const TWritten written = WriteTable(format, folder);
    TDBFStoreSettings settings;
    settings.Format = format;
    TDBFDatabase database(folder, settings);
    database.Open();
    database.StartValueSums(QStringLiteral("checked"));
    TDBFDBase& table = database.FindTable(QStringLiteral("checked"))->File();
    TFullCheck check;
    check.Fields = table.FieldCount();
    for (std::vector<TVirtualValue> row : rows)
        table.InsertRecord(row);
    database.FlushTable(QStringLiteral("checked"));
    if (damage)
        damage(written);
    try {
        check.Result = database.VerifyTable(QStringLiteral("checked"), true);
    } catch (const TException& error) {
        check.Message = error.Message();
    }
    return check;
}

// The full check: the values appended after StartValueSums are read back and compared with what
// was written; a changed byte in a record or in a memo value is found and its field named.
TEST(DBFVerifierTest, TheFullCheckComparesEveryAppendedValue)
{
    struct TCase {
        const char* What;
        bool InMemo;
        const char* Field; // named in the message; nullptr: the table is sound
    } cases[] = {{"sound", false, nullptr}, {"a record byte", false, "name"}, {"a memo byte", true, "notes"}};
    for (TDBFFormat format : EveryFormat()) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(DBFFormatFacts(format).Name) + ", " + c.What);
            QTemporaryDir folder;
            std::vector<std::vector<TVirtualValue>> rows;
            for (int i = 0; i < 3; ++i)
                rows.push_back({Txt(QStringLiteral("new %1").arg(i)), Int(100 + i), Txt(QString(60, QLatin1Char('v' + i)))});
            const auto damage = [&c](const TWritten& written) {
                if (c.InMemo) {
                    EditFile(written.MemoName, [](QByteArray& bytes) {
                        const qsizetype at = bytes.indexOf(QByteArray(60, 'w'));
                        ASSERT_GE(at, 0);
                        bytes[at + 30] = 'W';
                    });
                } else if (c.Field) {
                    EditFile(written.FileName, [](QByteArray& bytes) {
                        const int headerLength = ReadLE16(bytes.constData() + 8);
                        const int recordLength = ReadLE16(bytes.constData() + 10);
                        bytes[headerLength + 4 * recordLength + 1 + 4] = 'X'; // record 5: "new 1" becomes "new X"
                    });
                }
            };
            const TFullCheck check = AppendAndCheckFully(format, folder.path(), rows, damage);
            const QString& message = check.Message;
            if (!c.Field) {
                EXPECT_EQ(message, QString());
                EXPECT_EQ(check.Result.ValuesCompared, 3 * check.Fields);
                continue;
            }
            EXPECT_TRUE(message.contains(QStringLiteral("the values of field %1 read back differ").arg(QLatin1String(c.Field)),
                Qt::CaseInsensitive))
                << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String("records 4 to 6"))) << message.toStdString();
        }
    }
}

// Memo values are read through a window of the memo file: values whose end mark or last block
// falls at a block's edge, and one longer than the window, read back whole in every format, and
// a byte changed far into the long one is found.
TEST(DBFVerifierTest, MemoValuesAtBlockEdgesAndLongerThanTheReadWindowReadBackWhole)
{
    const int lengths[] = {510, 511, 512, 513, 1023, 300 * 1024};
    const int count = int(std::size(lengths));
    for (TDBFFormat format : EveryFormat()) {
        for (const bool damaged : {false, true}) {
            SCOPED_TRACE(std::string(DBFFormatFacts(format).Name) + (damaged ? ", damaged" : ", sound"));
            QTemporaryDir folder;
            std::vector<std::vector<TVirtualValue>> rows;
            for (int i = 0; i < count; ++i)
                rows.push_back({Txt(QStringLiteral("edge %1").arg(i)), Int(i), Txt(QString(lengths[i], QLatin1Char('m' + i)))});
            const auto damage = [damaged](const TWritten& written) {
                if (!damaged)
                    return;
                EditFile(written.MemoName, [](QByteArray& bytes) {
                    const qsizetype at = bytes.indexOf(QByteArray(1000, 'r'));
                    ASSERT_GE(at, 0);
                    bytes[at + 280000] = 'R';
                });
            };
            const TFullCheck check = AppendAndCheckFully(format, folder.path(), rows, damage);
            const QString& message = check.Message;
            if (damaged) {
                EXPECT_TRUE(message.contains(QLatin1String("the values of field notes read back differ"), Qt::CaseInsensitive))
                    << message.toStdString();
                continue;
            }
            EXPECT_EQ(message, QString());
            EXPECT_EQ(check.Result.MemoValues, 3 + count);
            EXPECT_EQ(check.Result.ValuesCompared, count * check.Fields);
        }
    }
}

// The value hash of the full check: a value that differs from another of its length in any one
// byte never hashes alike, and zeros of different lengths do not either.
TEST(DBFVerifierTest, TheValueHashTellsEveryChangedByte)
{
    std::vector<std::uint64_t> zeros;
    for (int size = 0; size <= 40; ++size) {
        QByteArray value(size, '\0');
        for (int i = 0; i < size; ++i)
            value[i] = char('a' + i % 26);
        const std::uint64_t hash = DBFValueHash(value.constData(), size);
        for (int i = 0; i < size; ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray changed = value;
                changed[i] = char(changed[i] ^ (1 << bit));
                ASSERT_NE(DBFValueHash(changed.constData(), size), hash) << size << " " << i << " " << bit;
            }
        }
        zeros.push_back(DBFValueHash(QByteArray(size, '\0').constData(), size));
    }
    std::sort(zeros.begin(), zeros.end());
    EXPECT_EQ(std::adjacent_find(zeros.begin(), zeros.end()), zeros.end());
}

// A large table is checked in runs side by side: the sums of all runs meet the writer's, a fault in
// any run is found, and of faults in several runs the first record's is the one reported. Its end
// mark lies past the start of the file read with the header, and is still looked at.
TEST(DBFVerifierTest, ALargeTableIsCheckedInRunsAndItsFirstFaultReported)
{
    constexpr int kRows = 120000;
    struct TCase {
        const char* What;
        std::vector<int> Records; // 0-based records whose memo reference is damaged
        const char* Expected; // in the message; nullptr: the table is sound
        bool CutEndMark = false;
    } cases[] = {
        {"sound", {}, nullptr},
        {"a fault in the last run", {kRows - 7}, "record 119994,"},
        {"faults in the first and the last run", {kRows - 7, 40}, "record 41,"},
        {"end mark missing", {}, "the end mark 0x1A after the last record is missing", true},
    };
    for (TDBFFormat format : {dfdBaseIII, dfVisualFoxPro}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(DBFFormatFacts(format).Name) + ", " + c.What);
            QTemporaryDir folder;
            std::vector<std::vector<TVirtualValue>> rows;
            rows.reserve(kRows);
            for (int i = 0; i < kRows; ++i)
                rows.push_back({Txt(QStringLiteral("r%1").arg(i)), Int(i), Txt(QStringLiteral("memo %1").arg(i))});
            const auto damage = [&c, format](const TWritten& written) {
                EditFile(written.FileName, [&](QByteArray& bytes) {
                    const int headerLength = ReadLE16(bytes.constData() + 8);
                    const int recordLength = ReadLE16(bytes.constData() + 10);
                    for (int record : c.Records) {
                        // The memo field follows the deletion flag, name and qty: a block past the memo file's end.
                        char* memo = bytes.data() + headerLength + qsizetype(record) * recordLength + 1 + 20 + 8;
                        if (format == dfVisualFoxPro)
                            WriteLE32(memo, 0x7FFFFFF0);
                        else
                            std::memcpy(memo, "0999999999", 10);
                    }
                    if (c.CutEndMark)
                        bytes.chop(1);
                });
            };
            const TFullCheck check = AppendAndCheckFully(format, folder.path(), rows, damage);
            if (!c.Expected) {
                EXPECT_EQ(check.Message, QString());
                EXPECT_EQ(check.Result.Records, 3 + kRows);
                EXPECT_EQ(check.Result.MemoValues, 3 + kRows);
                EXPECT_EQ(check.Result.ValuesCompared, std::int64_t(kRows) * check.Fields);
                continue;
            }
            EXPECT_TRUE(check.Message.contains(QLatin1String(c.Expected))) << check.Message.toStdString();
            if (!c.Records.empty()) {
                EXPECT_TRUE(check.Message.contains(QLatin1String("past the end of the memo file")))
                    << check.Message.toStdString();
            }
        }
    }
}

} // namespace

// The records and memo values checked ahead (beside an index build) stand for that part of the
// check only while the files are the ones they read: a fault planted before is named as the
// whole check names it, the header written again (as the build writes its flag) keeps them, and
// a memo file changed after they were read is checked again.
TEST(DBFVerifierTest, RecordsCheckedAheadStandOnlyForTheFilesTheyRead)
{
    struct TCase {
        const char* What;
        std::function<void(const TWritten&)> Before; // before the check ahead starts
        std::function<void(const TWritten&)> After; // after it is done
        bool Stands; // the check ahead stands for the records' part
    };
    const auto cutMemo = [](const TWritten& written) {
        EditFile(written.MemoName, [](QByteArray& bytes) { bytes.truncate(bytes.size() - 700); });
    };
    // As an index build's flag: the header written again, its size and place kept.
    const auto rewriteHeader = [](const TWritten& written) {
        EditFile(written.FileName, [](QByteArray& bytes) { bytes[3] = char(bytes[3] == 1 ? 2 : 1); });
    };
    const TCase cases[] = {
        {"sound", {}, {}, true},
        {"the header written again after", {}, rewriteHeader, true},
        {"the memo file cut short before", cutMemo, {}, true},
        {"the memo file cut short after", {}, cutMemo, false},
    };
    for (TDBFFormat format : {dfdBaseIII, dfVisualFoxPro, dfdBaseIV}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(DBFFormatFacts(format).Name) + ", " + c.What);
            QTemporaryDir folder;
            const TWritten written = WriteTable(format, folder.path());
            if (c.Before)
                c.Before(written);
            const auto ahead = DBFCheckRecordsAhead(written.FileName, written.Expect);
            ASSERT_TRUE(ahead);
            DBFAwaitRecordsAhead(*ahead);
            if (c.After)
                c.After(written);
            // What the whole check alone says of the files as they are now.
            const QString alone = VerifyError(written);
            QString message;
            TDBFVerifyResult result;
            try {
                result = DBFVerifyTableFile(written.FileName, written.Expect, ahead);
            } catch (const TException& error) {
                message = error.Message();
            }
            EXPECT_EQ(message, alone);
            if (message.isEmpty()) {
                EXPECT_EQ(result.RecordsCheckedAhead, c.Stands);
                EXPECT_EQ(result.Records, 3);
                EXPECT_EQ(result.MemoValues, 3);
            } else {
                EXPECT_TRUE(message.contains(QLatin1String("record 3, field notes"))) << message.toStdString();
            }
        }
    }
}

// The production index beside a table that flags it is walked tag by tag: a sound one passes with
// its tags counted; one that holds another number of keys than the table has records, one that is
// gone and one with a damaged page fail, naming the index file.
TEST(DBFVerifierTest, AnIndexThatDoesNotMatchItsTableIsFound)
{
    struct TCase {
        const char* What;
        int KeysOfIndex; // the index is the one of a table of this many rows
        bool Removed;
        bool Damaged;
        const char* Message; // nullptr: sound
    } cases[] = {
        {"sound", 300, false, false, nullptr},
        {"a key fewer", 299, false, false, "its tag NAME holds 299 keys, but the table holds 300 records"},
        {"missing", 300, true, false, "the file is missing"},
        {"a damaged page", 300, false, true, "is damaged"},
    };
    for (TDBFFormat format : {dfVisualFoxPro, dfdBaseIV}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(DBFFormatFacts(format).Name) + ", " + c.What);
            QTemporaryDir folder;
            QString indexName;
            TDBFVerifyExpect expect;
            expect.Format = format;
            QString fileName;
            QByteArray index;
            for (const int rows : {c.KeysOfIndex, 300}) {
                auto table = NewTable(format, folder.path(), QStringLiteral("checked"),
                    {Column(QStringLiteral("name"), QStringLiteral("Char"), 20, -1, true)});
                // More keys than one page holds: the tag has branches and several leaves.
                for (int i = 0; i < rows; ++i) {
                    std::vector<TVirtualValue> row {Txt(QStringLiteral("row %1").arg(i * 7919 % 1000))};
                    table->InsertRecord(row);
                }
                table->CreateIndexTag(QStringLiteral("NAME"), 0);
                fileName = table->FileName();
                indexName = DBFSiblingFileName(fileName, QLatin1String(DBFFormatFacts(format).IndexExtension), true);
                expect.LanguageDriver = table->LanguageDriver();
                table->Close();
                if (index.isNull())
                    index = FileBytes(indexName);
            }
            if (c.Removed)
                QFile::remove(indexName);
            else
                WriteFileBytes(indexName, index);
            if (c.Damaged) {
                // The tag's root page counts more keys than a page holds.
                qsizetype root = 0;
                {
                    TDBFFile file(indexName);
                    file.Open(false);
                    const TIndexFileType kind = DBFFormatFacts(format).IndexKind;
                    root = TDBFTagReader::ListTags(file, kind).at(0).Root;
                    if (kind == itMDX)
                        root *= 512;
                }
                EditFile(indexName, [&](QByteArray& bytes) {
                    bytes[root + 2] = '\x7F';
                    bytes[root + 3] = '\x7F';
                });
            }
            QString message;
            TDBFVerifyResult result;
            try {
                result = DBFVerifyTableFile(fileName, expect);
            } catch (const TException& error) {
                message = error.Message();
            }
            if (!c.Message) {
                EXPECT_EQ(message, QString());
                EXPECT_EQ(result.IndexTags, 1);
                continue;
            }
            EXPECT_TRUE(message.contains(QLatin1String(c.Message)) && message.contains(indexName)) << message.toStdString();
        }
    }
}
