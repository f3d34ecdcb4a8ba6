/*
 * Writes values into the memo files of each layout (the base class with its 1A 1A end mark, and
 * the Clipper, dBase IV, FoxPro and HiPerSix classes) and reads them back through Read. Every test
 * creates a file with NewMemo, and most of them reopen it with ReopenMemo, so that the next free
 * block and the block size come from the header on disk. The checks cover the header bytes, block
 * numbers, buffered appends, zapping and damaged files. They also cover the parsing of decimal
 * references and DBFFindMark's search for the end mark. Write returns the block where the value
 * starts, and NextBlock gives the block that the next value will take.
 */
#include "DBFTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFMemoReference.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace {

// Creates a fresh memo file of type T at path; the tests then check its bytes on disk through
// FileBytes.
template <typename T> std::unique_ptr<TDBFMemoFile> NewMemo(const QString& path)
{
    auto memo = std::make_unique<T>(nullptr);
    memo->Create(path, true, false);
    return memo;
}

// Opens an existing file, so Open reads its header; the "shorter than its header" failures below
// are raised from this call.
template <typename T> std::unique_ptr<TDBFMemoFile> ReopenMemo(const QString& path)
{
    auto memo = std::make_unique<T>(nullptr);
    memo->Create(path, false, false);
    memo->Open();
    return memo;
}

// With the default length -1 the reader finds the value's end itself; the length-prefixed tests
// pass the stored size instead.
QByteArray ReadValue(TDBFMemoFile& memo, std::uint32_t block, std::int64_t length = -1)
{
    QByteArray blob;
    memo.Read(blob, block, length);
    return blob;
}

// Repeats the letters a to z, so no byte is 1A and the base class accepts the value without
// tripping its end-mark check.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

} // namespace

TEST(DBFMemo, NewFileHeaders)
{
    QTemporaryDir dir;
    {
        auto memo = NewMemo<TDBFIVMemo>(dir.filePath("ORDERS.DBT"));
        memo->Close();
        const QByteArray bytes = FileBytes(dir.filePath("ORDERS.DBT"));
        // 512-byte blocks: the readers that ignore the header's block size assume them.
        ASSERT_EQ(bytes.size(), 512);
        EXPECT_EQ(bytes.left(4), QByteArray("\x01\x00\x00\x00", 4));
        // Bytes 8 to 15 hold the file's base name, padded with zero bytes.
        EXPECT_EQ(bytes.mid(8, 8), QByteArray("ORDERS\0\0", 8));
        EXPECT_EQ(bytes.mid(16, 4), QByteArray("\x00\x00\x02\x01", 4));
        // Offset 20 holds the block size as a little-endian 16-bit value, the same place where
        // WriteLE16 puts 1024 in the dBase IV test below.
        EXPECT_EQ(bytes.mid(20, 2), QByteArray("\x00\x02", 2));
    }
    {
        auto memo = NewMemo<TDBFFoxProMemo>(dir.filePath("A.FPT"));
        ASSERT_EQ(FileBytes(dir.filePath("A.FPT")).size(), 512);
        // The first FoxPro value starts at block 8, since the 512-byte header fills eight 64-byte
        // blocks.
        EXPECT_EQ(memo->Write("0123456789"), 8u);
        memo->Close();
        const QByteArray bytes = FileBytes(dir.filePath("A.FPT"));
        // 512 + 64: the 8 prefix bytes and the 10 bytes of the value fit into one block, so the
        // next free block in the header is 9.
        ASSERT_EQ(bytes.size(), 576);
        EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x00\x09", 4));
        EXPECT_EQ(bytes.mid(6, 2), QByteArray("\x00\x40", 2));
        // The value's block starts with four bytes and then the length 10 (0x0A) in big-endian
        // order, followed by the text.
        EXPECT_EQ(bytes.mid(512, 18),
            QByteArray("\x00\x00\x00\x01\x00\x00\x00\x0A"
                       "0123456789",
                18));
    }
    {
        auto memo = NewMemo<TDBFMemoFile>(dir.filePath("B.DBT"));
        memo->Close();
        const QByteArray bytes = FileBytes(dir.filePath("B.DBT"));
        ASSERT_EQ(bytes.size(), 512);
        EXPECT_EQ(bytes.left(4), QByteArray("\x01\x00\x00\x00", 4));
    }
    {
        auto memo = NewMemo<TDBFHiPerSixMemo>(dir.filePath("C.SMT"));
        memo->Close();
        const QByteArray bytes = FileBytes(dir.filePath("C.SMT"));
        ASSERT_EQ(bytes.size(), 512);
        EXPECT_EQ(bytes.left(16), QByteArray("\x08\x00\x00\x00\x40\x00\x00\x00SIxMemo\0", 16));
    }
}

TEST(DBFMemo, DBaseIIIBlocksAndEndMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("M.DBT");
    auto memo = NewMemo<TDBFMemoFile>(path);
    // 510 bytes and the two end bytes fill exactly one block; 511 need two.
    EXPECT_EQ(memo->Write(Pattern(510)), 1u);
    EXPECT_EQ(memo->NextBlock(), 2u);
    EXPECT_EQ(memo->Write(Pattern(511)), 2u);
    EXPECT_EQ(memo->NextBlock(), 4u);
    // Even an empty value takes a block, for its end mark, so the file holds the header block plus
    // blocks 1 to 4, which makes five blocks.
    EXPECT_EQ(memo->Write(QByteArray()), 4u);
    EXPECT_EQ(memo->FileSize(), 5 * 512);
    memo = ReopenMemo<TDBFMemoFile>(path);
    // After reopening, the next free block comes from the header that was written on disk.
    EXPECT_EQ(memo->NextBlock(), 5u);
    EXPECT_EQ(ReadValue(*memo, 1), Pattern(510));
    EXPECT_EQ(ReadValue(*memo, 2), Pattern(511)); // the end mark is split across blocks 2 and 3
    EXPECT_EQ(ReadValue(*memo, 4), QByteArray());
}

TEST(DBFMemo, BufferedAppendsWriteTheHeaderWithTheFlush)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("B.FPT");
    auto memo = NewMemo<TDBFFoxProMemo>(path);
    memo->SetBuffered(true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(memo->Write(Pattern(100)), 8u + 2 * i); // 8 + 100 bytes: two 64-byte blocks
    // The whole file equals its first 512 bytes only when it holds no more than the header, so no
    // block has reached the disk yet.
    EXPECT_EQ(FileBytes(path), FileBytes(path).left(512)); // nothing on the disk before the flush
    memo->Flush();
    QByteArray bytes = FileBytes(path);
    // Eight header blocks plus three values of two blocks each make 14 blocks, and the header now
    // records 14 as the next free block.
    EXPECT_EQ(bytes.size(), 14 * 64);
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x00\x0E", 4));
    // Closing flushes as well.
    EXPECT_EQ(memo->Write(Pattern(10)), 14u);
    memo->Close();
    bytes = FileBytes(path);
    // 10 + 8 bytes fit into one block, so Close leaves block 15 as the next free block.
    EXPECT_EQ(bytes.left(4), QByteArray("\x00\x00\x00\x0F", 4));
    memo = ReopenMemo<TDBFFoxProMemo>(path);
    EXPECT_EQ(memo->NextBlock(), 15u);
    EXPECT_EQ(ReadValue(*memo, 12), Pattern(100));
    EXPECT_EQ(ReadValue(*memo, 14), Pattern(10));
}

TEST(DBFMemo, DBaseIIIRefusesValuesItCannotEnd)
{
    QTemporaryDir dir;
    auto memo = NewMemo<TDBFMemoFile>(dir.filePath("M.DBT"));
    // A value holding 1A 1A would end early, and a value ending in 1A would form 1A 1A 1A with its
    // end mark, so a reader looking for the first pair would stop one byte short; both are
    // refused.
    for (const QByteArray& value : {QByteArray("a\x1A\x1A"
                                               "b"),
             QByteArray("ends with\x1A")}) {
        try {
            memo->Write(value);
            FAIL() << "accepted " << value.toHex().constData();
        } catch (const TException& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("end mark 1A 1A"))) << e.what();
        }
    }
    // A refused write leaves the next free block where it was.
    EXPECT_EQ(memo->NextBlock(), 1u); // nothing written
    // A single 1A cannot be taken for the end mark, so this value is stored and read back whole.
    EXPECT_EQ(memo->Write(QByteArray("one \x1A alone")), 1u);
    EXPECT_EQ(ReadValue(*memo, 1), QByteArray("one \x1A alone"));
}

TEST(DBFMemo, LengthPrefixedLayoutsRoundTrip)
{
    QTemporaryDir dir;
    const QByteArray big = Pattern(3000);
    // These bytes hold 1A 1A, which only the layouts that store the length can keep.
    const QByteArray binary("\x00\x01\x1A\x1A\xFF", 5);
    // The type_identity tag lets each call choose T while the lambda shares dir, big and binary.
    auto check = [&]<typename T>(std::type_identity<T>, const QString& name, std::uint32_t firstBlock) {
        const QString path = dir.filePath(name);
        auto memo = NewMemo<T>(path);
        const std::uint32_t a = memo->Write(big);
        const std::uint32_t b = memo->Write(QByteArray());
        const std::uint32_t c = memo->Write(binary);
        EXPECT_EQ(a, firstBlock) << name.toStdString();
        memo = ReopenMemo<T>(path);
        EXPECT_EQ(ReadValue(*memo, a, big.size()), big) << name.toStdString();
        // The empty value is read with length 0 and must give no bytes.
        EXPECT_EQ(ReadValue(*memo, b, 0), QByteArray()) << name.toStdString();
        EXPECT_EQ(ReadValue(*memo, c, binary.size()), binary) << name.toStdString();
    };
    check(std::type_identity<TDBFClipperMemo>(), QStringLiteral("CL.DBT"), 1);
    check(std::type_identity<TDBFIVMemo>(), QStringLiteral("IV.DBT"), 1);
    // The FoxPro and HiPerSix values start after an eight-block header, the dBase ones at block 1.
    check(std::type_identity<TDBFFoxProMemo>(), QStringLiteral("FP.FPT"), 8);
    check(std::type_identity<TDBFHiPerSixMemo>(), QStringLiteral("HS.SMT"), 8);
}

TEST(DBFMemo, DBaseIVEmptyValueAndForeignBlockSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("IV.DBT");
    {
        auto memo = NewMemo<TDBFIVMemo>(path);
        // Ending the scope ends the memo object before the file bytes are read.
        EXPECT_EQ(memo->Write(QByteArray()), 1u);
    }
    QByteArray bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 1024);
    // The empty value's block header ends with the length 8, which counts the eight header bytes
    // themselves; "abc" below has 8 + 3 = 11, or 0x0B.
    EXPECT_EQ(bytes.mid(512, 8), QByteArray("\xFF\xFF\x08\x00\x08\x00\x00\x00", 8));

    // A file with 1024-byte blocks (as this store wrote them before, and dBase itself does) is
    // read and extended in 1024-byte blocks.
    bytes = QByteArray(1024, '\0');
    // The hand-built header gives 2 as the next free block and 1024 as the block size, and block 1
    // holds "abc".
    WriteLE32(bytes.data(), 2);
    WriteLE16(bytes.data() + 20, 1024);
    bytes.append("\xFF\xFF\x08\x00\x0B\x00\x00\x00"
                 "abc",
        11);
    bytes.append(QByteArray(1024 - 11, '\0'));
    WriteFileBytes(path, bytes);
    auto memo = ReopenMemo<TDBFIVMemo>(path);
    EXPECT_EQ(memo->BlockSize(), 1024);
    EXPECT_EQ(ReadValue(*memo, 1), QByteArray("abc"));
    // 1100 + 8 bytes need two 1024-byte blocks, 2 and 3, so the next free block is 4 and the file
    // holds four blocks.
    EXPECT_EQ(memo->Write(Pattern(1100)), 2u);
    EXPECT_EQ(memo->NextBlock(), 4u);
    EXPECT_EQ(memo->FileSize(), 4 * 1024);
    EXPECT_EQ(ReadValue(*memo, 2), Pattern(1100));
}

TEST(DBFMemo, ZapReturnsToTheInitialFile)
{
    QTemporaryDir dir;
    auto zapped = [&]<typename T>(std::type_identity<T>, const QString& name) {
        const QString path = dir.filePath(name);
        QByteArray initial;
        {
            auto memo = NewMemo<T>(path);
            memo->Close();
            initial = FileBytes(path);
        }
        auto memo = ReopenMemo<T>(path);
        memo->Write(Pattern(2000));
        // After Write and ZapMemo the closed file must match, byte for byte, the file NewMemo
        // wrote.
        memo->ZapMemo();
        memo->Close();
        EXPECT_EQ(FileBytes(path), initial) << name.toStdString();
    };
    zapped(std::type_identity<TDBFMemoFile>(), QStringLiteral("A.DBT"));
    zapped(std::type_identity<TDBFClipperMemo>(), QStringLiteral("B.DBT"));
    zapped(std::type_identity<TDBFIVMemo>(), QStringLiteral("C.DBT"));
    zapped(std::type_identity<TDBFFoxProMemo>(), QStringLiteral("D.FPT"));
    zapped(std::type_identity<TDBFHiPerSixMemo>(), QStringLiteral("E.SMT"));
}

TEST(DBFMemo, ReadFailures)
{
    QTemporaryDir dir;
    auto expectFailure = [](const std::function<void()>& action, const QString& message) {
        try {
            action();
            ADD_FAILURE() << "no failure, expected " << message.toStdString();
        } catch (const TException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    };
    const QString clipper = dir.filePath("CL.DBT");
    auto memo = NewMemo<TDBFClipperMemo>(clipper);
    memo->Write("value");
    QByteArray bytes = FileBytes(clipper);
    // Overwrites the first two bytes of block 1, which starts at offset 512, while the memo is
    // still open on the file.
    bytes[512] = 'x';
    bytes[513] = 'y';
    WriteFileBytes(clipper, bytes);
    expectFailure([&] { ReadValue(*memo, 1); }, QStringLiteral("Invalid DBT format"));
    // Block 7 lies beyond the end of the file, so the read gets 0 of the 512 bytes it asks for.
    expectFailure([&] { ReadValue(*memo, 7); },
        QStringLiteral("DBT read error, 0 bytes instead of 512: the memo file \"%1\" ends before the value").arg(clipper));

    const QString fox = dir.filePath("FP.FPT");
    memo = NewMemo<TDBFFoxProMemo>(fox);
    memo->Write("0123456789");
    memo->Close();
    bytes = FileBytes(fox);
    // Keeps the header, the 8 prefix bytes and 4 of the 10 value bytes, so the read reports 4
    // instead of 10.
    bytes.truncate(512 + 8 + 4); // the value is cut short
    WriteFileBytes(fox, bytes);
    memo = ReopenMemo<TDBFFoxProMemo>(fox);
    expectFailure([&] { ReadValue(*memo, 8); },
        QStringLiteral("DBT read error, 4 bytes instead of 10: the memo file \"%1\" ends before the value").arg(fox));

    const QString iv = dir.filePath("IV.DBT");
    memo = NewMemo<TDBFIVMemo>(iv);
    memo->Write("v");
    // Block 0 is the header, so its first bytes, the next free block 2, are read as the sign of a
    // block header and refused.
    expectFailure([&] { ReadValue(*memo, 0); }, QStringLiteral("Wrong DBT BlockHeader Sign 00000002"));

    // A memo file shorter than its header exists: the message says how short it is, not that it is missing.
    const auto shortHeader = [](const QString& name, int held, int header) {
        return QStringLiteral("The memo file %1 is shorter than its header: it holds %2 bytes, its header takes %3. "
                              "Restore the memo file (with its table) from a backup, or remove the table and its memo "
                              "and index files so the run creates them again.")
            .arg(name)
            .arg(held)
            .arg(header);
    };
    const QString shortFox = dir.filePath("SHORT.FPT");
    WriteFileBytes(shortFox, QByteArray(100, '\0'));
    // The header sizes differ by layout: 512 bytes for FoxPro, 22 for dBase IV and 4 for the base
    // class.
    expectFailure([&] { ReopenMemo<TDBFFoxProMemo>(shortFox); }, shortHeader(shortFox, 100, 512));
    const QString shortIV = dir.filePath("SHORT.DBT");
    WriteFileBytes(shortIV, QByteArray(10, '\0'));
    expectFailure([&] { ReopenMemo<TDBFIVMemo>(shortIV); }, shortHeader(shortIV, 10, 22));
    const QString emptyIII = dir.filePath("EMPTY.DBT");
    WriteFileBytes(emptyIII, QByteArray());
    expectFailure([&] { ReopenMemo<TDBFMemoFile>(emptyIII); }, shortHeader(emptyIII, 0, 4));
}

// A header whose next free block points into the header itself or far past the end of the file
// (a damaged file): the value goes neither over the header, where the header's next rewrite
// would erase it, nor gigabytes out into a sparse file.
TEST(DBFMemo, NextFreeBlockOutsideTheDataAreaIsNotUsed)
{
    QTemporaryDir dir;
    // The tag arrives as auto, so T is taken from its nested type.
    auto check = [&](auto type, const QString& name, std::uint32_t firstBlock) {
        using T = typename decltype(type)::type;
        const QString path = dir.filePath(name);
        auto memo = NewMemo<T>(path);
        memo->Close();
        const QByteArray fresh = FileBytes(path);
        // Next free block 0, then one far past the end of the file, in either byte order.
        for (const char* next : {"\0\0\0\0", "\x7F\xFF\xFF\xFF"}) {
            QByteArray bytes = fresh;
            std::memcpy(bytes.data(), next, 4);
            WriteFileBytes(path, bytes);
            memo = ReopenMemo<T>(path);
            const std::uint32_t block = memo->Write("value");
            EXPECT_EQ(block, firstBlock) << name.toStdString();
            EXPECT_EQ(ReadValue(*memo, block, 5), QByteArray("value")) << name.toStdString();
            memo->Close();
            // The file grows by exactly one block, so the value went to the first data block and
            // not to where the header pointed.
            EXPECT_EQ(FileBytes(path).size(), fresh.size() + memo->BlockSize()) << name.toStdString();
        }
    };
    check(std::type_identity<TDBFMemoFile>(), QStringLiteral("A.DBT"), 1);
    check(std::type_identity<TDBFIVMemo>(), QStringLiteral("C.DBT"), 1);
    check(std::type_identity<TDBFFoxProMemo>(), QStringLiteral("D.FPT"), 8);
}

TEST(DBFMemo, DecimalReferencesAsOtherProgramsWriteThem)
{
    struct TCase {
        QByteArray Text; // ten bytes, as a record holds them
        std::int64_t Block; // 0: no value referenced
    };
    const TCase cases[] = {
        {"         1", 1},
        {"0000000042", 42},
        {"42        ", 42},
        {"  \t 42 \r  ", 42},
        {"+7        ", 7},
        {"4294967295", 4294967295LL},
        {"          ", 0},
        {"0000000000", 0},
        {"-1        ", 0},
        {"4294967296", 0},
        {"9999999999", 0},
        {"4 2       ", 0},
        {"42x       ", 0},
        {"+         ", 0},
        {QByteArray(10, '\0'), 0},
    };
    for (const TCase& c : cases) {
        const QByteArray& text = c.Text;
        std::uint32_t block = 0;
        std::int64_t length = 0;
        // A decimal reference never carries a length, so length comes back as -1 in every case,
        // even when nothing is referenced.
        const bool referenced = DBFReadMemoReference(mrDecimal, text.constData(), int(text.size()), block, length);
        EXPECT_EQ(referenced, c.Block != 0) << c.Text.constData();
        if (referenced) {
            EXPECT_EQ(block, std::uint32_t(c.Block)) << c.Text.constData();
        }
        // The text may be framed by blanks, tabs or a CR, but "4 2", "42x", a lone "+", a minus
        // sign and numbers past 4294967295 all reference nothing.
        EXPECT_EQ(length, -1) << c.Text.constData();
    }
}

// The end-mark search gives QByteArrayView::indexOf's answer: marks at either end, split over the
// start offset, overlapping ("1A 1A 1A"), a lone first byte, empty texts and marks.
TEST(DBFMemo, FindMarkAnswersAsIndexOf)
{
    const QByteArray pair("\x1A\x1A", 2);
    QByteArray long1A(3000, 'x');
    // Holds a lone 1A at 1500 and a pair at 2998, where the search from the capped start offsets
    // below has to run far to find it.
    long1A[1500] = '\x1A';
    long1A[2998] = '\x1A';
    long1A[2999] = '\x1A';
    const QByteArray texts[] = {QByteArray(), QByteArray("a"), QByteArray("\x1A", 1), pair, QByteArray("ab\x1A\x1A", 4),
        QByteArray("\x1A\x1A" "cd", 4), QByteArray("a\x1A" "b\x1A", 4), QByteArray("\x1A\x1A\x1A", 3),
        QByteArray("x\x1Ay\x1A\x1Az", 6), long1A};
    const QByteArray marks[] = {pair, QByteArray("\x1A", 1), QByteArray()};
    for (const QByteArray& text : texts) {
        for (const QByteArray& mark : marks) {
            // The start offset runs one past the end of the text, but stops at 8 for the long
            // text.
            for (qsizetype from = 0; from <= std::min<qsizetype>(text.size() + 1, 8); ++from) {
                EXPECT_EQ(DBFFindMark(text, mark, from), QByteArrayView(text).indexOf(mark, from))
                    << text.size() << " bytes, mark of " << mark.size() << ", from " << from;
            }
        }
        // Starting two bytes before the end checks the pair at the very end of the long text,
        // beyond the capped offsets.
        const qsizetype nearEnd = std::max<qsizetype>(0, text.size() - 2);
        EXPECT_EQ(DBFFindMark(text, pair, nearEnd), QByteArrayView(text).indexOf(pair, nearEnd));
    }
}
