/*
 * Keeps rows of text values in flat buffers: UTF-16 characters in FChars, UTF-8 bytes in FBytes,
 * and per value an entry in FEnds holding both buffers' fill levels after it, so a value spans
 * from the previous entry's offsets to its own. A row is FColumns consecutive entries, and Start
 * sets that count before values are added.
 */
#include "convert/HeldRows.h"

#include "platform/TextConverter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

void THeldRows::Start(int columns)
{
    Clear();
    FColumns = columns;
}

// Doubles the buffer, or grows it to what is needed plus 4096, whichever is larger: from empty, a
// 10-character value makes room for 4106.
void THeldRows::Grow(std::size_t size)
{
    // Room for the values to come, kept after Clear: an insert at the vector's end per value cost
    // more than the copy.
    FChars.resize(std::max(FChars.size() * 2, FUsed + size + 4096));
}

void THeldRows::GrowEnds()
{
    FEnds.resize(std::max<std::size_t>(FEnds.size() * 2, 1024));
}

void THeldRows::GrowBytes(std::size_t size)
{
    FBytes.resize(std::max(FBytes.size() * 2, FBytesUsed + size + 4096));
}

void THeldRows::DropPartialRow()
{
    // With 3 complete rows of 4 columns, 12 entries stay, so 14 entries would mean 2 values of an
    // unfinished row.
    const std::size_t complete = std::size_t(FRows) * std::size_t(FColumns);
    if (FEndCount <= complete)
        return;
    FEndCount = complete;
    FUsed = complete == 0 ? 0 : std::size_t(FEnds[complete - 1].End);
    FBytesUsed = complete == 0 ? 0 : std::size_t(FEnds[complete - 1].BytesEnd);
}

void THeldRows::Clear()
{
    FRows = 0;
    FEndCount = 0; // the room stays too
    FUsed = 0; // the room stays for the next rows
    FBytesUsed = 0;
}

void THeldRows::RemoveRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    // Rebuilt through Add, so UTF-8 values come back stored as UTF-16 characters and null stays
    // apart from empty.
    THeldRows kept;
    kept.Start(FColumns);
    auto removed = rows.begin();
    for (int row = 0; row < FRows; ++row) {
        // The positions are walked alongside the rows, so they must be ascending; a repeated or
        // out-of-order one stops every later position from matching.
        if (removed != rows.end() && *removed == row) {
            ++removed;
            continue;
        }
        for (const QString& value : Row(row))
            kept.Add(value);
        kept.EndRow();
    }
    *this = std::move(kept);
}

void THeldRows::KeepLast(int count)
{
    const int drop = FRows - std::max(count, 0);
    if (drop <= 0)
        return;
    const std::size_t droppedEnds = std::size_t(drop) * std::size_t(FColumns);
    const qsizetype start = droppedEnds == 0 ? 0 : FEnds[droppedEnds - 1].End;
    const qsizetype bytesStart = droppedEnds == 0 ? 0 : FEnds[droppedEnds - 1].BytesEnd;
    // memmove, because the kept tail overlaps the front of the buffer.
    std::memmove(FChars.data(), FChars.data() + start, (FUsed - std::size_t(start)) * sizeof(char16_t));
    FUsed -= std::size_t(start);
    if (FBytesUsed > std::size_t(bytesStart))
        std::memmove(FBytes.data(), FBytes.data() + bytesStart, FBytesUsed - std::size_t(bytesStart));
    FBytesUsed -= std::size_t(bytesStart);
    std::move(FEnds.begin() + qsizetype(droppedEnds), FEnds.begin() + qsizetype(FEndCount), FEnds.begin());
    FEndCount -= droppedEnds;
    // Rebased: with 120 characters cut, an entry ending at 150 now ends at 30.
    for (std::size_t i = 0; i < FEndCount; ++i) {
        FEnds[i].End -= start;
        FEnds[i].BytesEnd -= bytesStart;
    }
    FRows -= drop;
}

QStringList THeldRows::Row(int row) const
{
    QStringList values;
    values.reserve(FColumns);
    const std::size_t first = std::size_t(row) * std::size_t(FColumns);
    qsizetype begin = first == 0 ? 0 : FEnds[first - 1].End;
    qsizetype bytesBegin = first == 0 ? 0 : FEnds[first - 1].BytesEnd;
    for (std::size_t i = first; i < first + std::size_t(FColumns) && i < FEndCount; ++i) {
        const TEnd& end = FEnds[i];
        if (end.Utf8) {
            // Decoded as the reader decodes the same bytes into its text.
            QString text;
            AssignUtf8(text, QByteArrayView(FBytes.data() + bytesBegin, end.BytesEnd - bytesBegin));
            values << text;
        } else if (end.Null) {
            values << QString();
        } else if (end.End == begin) {
            values << QStringLiteral(""); // empty, not NULL
        } else {
            values << QString(reinterpret_cast<const QChar*>(FChars.data() + begin), end.End - begin);
        }
        begin = end.End;
        bytesBegin = end.BytesEnd;
    }
    return values;
}
