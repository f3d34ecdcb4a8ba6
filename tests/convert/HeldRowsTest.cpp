#include "convert/HeldRows.h"

#include <gtest/gtest.h>

#include <vector>

// The rows a converter keeps until the writer commits them are what the bad-record file gets when
// the commit never comes: each value as it was read, NULL apart from empty.
TEST(HeldRowsTest, RowsComeBackAsAddedWithNullApartFromEmptyAndWithoutAPartialRow)
{
    THeldRows rows;
    rows.Start(3);
    const QString reused = QStringLiteral("first");
    for (const QStringList& row : {QStringList {"1", reused, QString()}, QStringList {"2", "", "Ünïcödé 日本語"}}) {
        for (const QString& value : row)
            rows.Add(value);
        rows.EndRow();
    }
    // A row that failed before it was written: its first values are dropped.
    rows.Add("3");
    rows.Add("half");
    rows.DropPartialRow();
    ASSERT_EQ(rows.Size(), 2);
    EXPECT_EQ(rows.Row(0), (QStringList {"1", "first", QString()}));
    EXPECT_TRUE(rows.Row(0)[2].isNull());
    EXPECT_EQ(rows.Row(1), (QStringList {"2", "", "Ünïcödé 日本語"}));
    EXPECT_FALSE(rows.Row(1)[1].isNull());
    EXPECT_TRUE(rows.Row(1)[1].isEmpty());

    rows.Clear();
    EXPECT_TRUE(rows.Empty());
    rows.Add("");
    rows.Add("x");
    rows.Add(QString());
    rows.EndRow();
    ASSERT_EQ(rows.Size(), 1);
    EXPECT_FALSE(rows.Row(0)[0].isNull());
    EXPECT_EQ(rows.Row(0), (QStringList {"", "x", QString()}));
    EXPECT_TRUE(rows.Row(0)[2].isNull());
}

// Rows the target refused leave the held rows; the others keep their values and order, and rows
// held after them line up as before.
TEST(HeldRowsTest, RemovedRowsLeaveTheOthersInOrder)
{
    THeldRows rows;
    rows.Start(2);
    for (int row = 0; row < 5; ++row) {
        rows.Add(QString::number(row));
        rows.Add(row == 3 ? QString() : QStringLiteral("v%1").arg(row));
        rows.EndRow();
    }
    rows.RemoveRows({0, 2, 4});
    ASSERT_EQ(rows.Size(), 2);
    EXPECT_EQ(rows.Row(0), (QStringList {"1", "v1"}));
    EXPECT_EQ(rows.Row(1), (QStringList {"3", QString()}));
    EXPECT_TRUE(rows.Row(1)[1].isNull());
    rows.Add("5");
    rows.Add("");
    rows.EndRow();
    ASSERT_EQ(rows.Size(), 3);
    EXPECT_EQ(rows.Row(2), (QStringList {"5", ""}));
    EXPECT_FALSE(rows.Row(2)[1].isNull());
}

// A value is copied in blocks, the last of them where the value ends: every length comes back
// whole, at every place in the buffer (which grows while the rows come), its neighbours untouched.
TEST(HeldRowsTest, ValuesOfEveryLengthComeBackWhole)
{
    constexpr int kLongest = 40;
    constexpr int kRows = 12; // about 10,000 units: past the room the first value makes
    THeldRows rows;
    rows.Start(kLongest + 1);
    std::vector<QStringList> added;
    for (int row = 0; row < kRows; ++row) {
        QStringList values;
        for (int length = 0; length <= kLongest; ++length) {
            QString value(length, Qt::Uninitialized);
            for (int i = 0; i < length; ++i)
                value[i] = QChar(char16_t(u'A' + (row * 7 + length + i) % 26 + (i % 5 == 0 ? 0xC0 : 0)));
            values << value;
            rows.Add(value);
        }
        rows.EndRow();
        added.push_back(values);
    }
    ASSERT_EQ(rows.Size(), kRows);
    for (int row = 0; row < kRows; ++row)
        EXPECT_EQ(rows.Row(row), added[std::size_t(row)]) << "row " << row;
}

// Values the writer took straight from the reader's UTF-8 bytes are held as those bytes and come
// back as the texts the reader makes of them, beside values held as texts: through a partial row,
// a commit that keeps the last rows, rows removed, and bytes that grow past the first room.
TEST(HeldRowsTest, ValuesHeldAsBytesComeBackAsTheirTexts)
{
    THeldRows rows;
    rows.Start(3);
    std::vector<QStringList> added;
    for (int row = 0; row < 400; ++row) {
        const QString text = QStringLiteral("Kunde M\u00fcller \u00e9 %1 \u65e5").arg(row);
        const QString number = QString::number(row * 7);
        rows.AddUtf8(number.toUtf8());
        rows.Add(row % 3 == 0 ? QString() : QStringLiteral("t%1").arg(row));
        rows.AddUtf8(text.toUtf8());
        rows.EndRow();
        added.push_back({number, row % 3 == 0 ? QString() : QStringLiteral("t%1").arg(row), text});
    }
    rows.AddUtf8("half");
    rows.Add(QStringLiteral("row"));
    rows.DropPartialRow();
    ASSERT_EQ(rows.Size(), 400);
    EXPECT_EQ(rows.Row(0), added[0]);
    EXPECT_TRUE(rows.Row(0)[1].isNull());
    EXPECT_EQ(rows.Row(399), added[399]);
    // A commit stored all but the last 5 rows; one of those is refused.
    rows.KeepLast(5);
    rows.RemoveRows({1});
    ASSERT_EQ(rows.Size(), 4);
    EXPECT_EQ(rows.Row(0), added[395]);
    for (int row = 1; row < 4; ++row)
        EXPECT_EQ(rows.Row(row), added[std::size_t(396 + row)]) << "row " << row;
    rows.AddUtf8("x");
    rows.Add(QStringLiteral(""));
    rows.AddUtf8("\xC3\xA9");
    rows.EndRow();
    EXPECT_EQ(rows.Row(4), (QStringList {"x", "", "\u00e9"}));
    EXPECT_FALSE(rows.Row(4)[1].isNull());
}
