#include "DBFTestUtil.h"

#include "dbf/DBFFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

// Reads through the read-ahead window see every write of the file since the window was read,
// buffered or not, and end where the file ends.
TEST(DBFFile, ReadAheadSeesTheWritesSinceTheWindowWasRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("F.BIN");
    TDBFFile file(path);
    file.Create(false);
    file.WriteAt(0, "0123456789", 10);
    file.SetReadAhead(8);
    char back[10];
    ASSERT_EQ(file.ReadAt(0, back, 4), 4); // reads the window 0..7
    EXPECT_EQ(QByteArray(back, 4), QByteArray("0123"));
    file.WriteAt(4, "ab", 2); // written through: the window is stale
    ASSERT_EQ(file.ReadAt(4, back, 4), 4);
    EXPECT_EQ(QByteArray(back, 4), QByteArray("ab67"));
    file.SetBuffered(true);
    file.WriteAt(5, "X", 1); // buffered: laid over the window
    ASSERT_EQ(file.ReadAt(4, back, 3), 3);
    EXPECT_EQ(QByteArray(back, 3), QByteArray("aX6"));
    file.Flush();
    ASSERT_EQ(file.ReadAt(8, back, 4), 2); // the file ends inside the window
    EXPECT_EQ(QByteArray(back, 2), QByteArray("89"));
    ASSERT_EQ(file.ReadAt(0, back, 10), 10); // more than a window: read directly
    EXPECT_EQ(QByteArray(back, 10), QByteArray("0123aX6789"));
    file.WriteAt(10, "ZZ", 2); // appended after a window that ended at the file's end
    ASSERT_EQ(file.ReadAt(8, back, 4), 4);
    EXPECT_EQ(QByteArray(back, 4), QByteArray("89ZZ"));
    file.Close();
}

TEST(DBFFile, BufferedRangesMergeAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("F.BIN");
    TDBFFile file(path);
    file.Create(false);
    file.WriteAt(0, "0123456789", 10);
    file.SetBuffered(true);
    file.WriteAt(20, "klm", 3); // a range of its own
    file.WriteAt(2, "ab", 2); // inside the written part
    file.WriteAt(23, "no", 2); // appended to the second range
    file.WriteAt(18, "xyz", 3); // overlaps the start of the second range
    file.WriteAt(8, "ABCDEFGHIJ", 10); // joins both ranges
    EXPECT_EQ(FileBytes(path), QByteArray("0123456789")); // nothing written yet
    EXPECT_EQ(file.Size(), 25);
    char back[25];
    ASSERT_EQ(file.ReadAt(0, back, 25), 25); // a read sees the buffered writes without writing them
    EXPECT_EQ(QByteArray(back, 25), QByteArray("01ab4567ABCDEFGHIJxyzlmno"));
    EXPECT_EQ(FileBytes(path), QByteArray("0123456789"));
    file.Flush();
    EXPECT_EQ(FileBytes(path), QByteArray("01ab4567ABCDEFGHIJxyzlmno"));
    // New ranges after a flush reuse its buffers: none of the flushed bytes may show through.
    file.WriteAt(30, "end", 3);
    file.WriteAt(40, "far", 3);
    file.WriteAt(41, "AR", 2);
    file.WriteAt(41, "a", 1); // inside a range that was appended to
    // Past the file's end: the gap before a buffered range reads as the zeros it will hold.
    char tail[20];
    ASSERT_EQ(file.ReadAt(24, tail, 20), 19);
    EXPECT_EQ(QByteArray(tail, 19), QByteArray("o\0\0\0\0\0end\0\0\0\0\0\0\0faR", 19));
    file.Close(); // closing writes the rest
    EXPECT_EQ(FileBytes(path).mid(24), QByteArray("o\0\0\0\0\0end\0\0\0\0\0\0\0faR", 19));
}
