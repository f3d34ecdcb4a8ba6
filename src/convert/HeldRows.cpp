#include "convert/HeldRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

void THeldRows::Start(int columns)
{
    Clear();
    FColumns = columns;
}

namespace {

// Values are short: copied here eight bytes at a step. Through the C library's copy, called for
// every value, holding the rows took a fifth of a whole run's CPU on a machine whose library
// copies with AVX-512; with this loop the run takes no longer than one that holds nothing. The
// attribute keeps GCC from turning the loop back into that call.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
void CopyChars(char16_t* to, const char16_t* from, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, from + i, sizeof word);
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < count; ++i)
        to[i] = from[i];
}

} // namespace

void THeldRows::Add(const QString& value)
{
    // constData, not utf16: the latter copies a text that does not own its characters. Copied
    // into room already there: an insert at the vector's end cost more than the copy.
    const std::size_t size = std::size_t(value.size());
    if (size > 0) {
        if (FUsed + size > FChars.size())
            FChars.resize(std::max(FChars.size() * 2, FUsed + size + 4096));
        CopyChars(FChars.data() + FUsed, reinterpret_cast<const char16_t*>(value.constData()), size);
        FUsed += size;
    }
    FEnds.push_back({qsizetype(FUsed), value.isNull()});
}

void THeldRows::EndRow()
{
    ++FRows;
}

void THeldRows::DropPartialRow()
{
    const std::size_t complete = std::size_t(FRows) * std::size_t(FColumns);
    if (FEnds.size() <= complete)
        return;
    FEnds.resize(complete);
    FUsed = complete == 0 ? 0 : std::size_t(FEnds.back().End);
}

void THeldRows::Clear()
{
    FRows = 0;
    FEnds.clear();
    FUsed = 0; // the room stays for the next rows
}

void THeldRows::RemoveRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    THeldRows kept;
    kept.Start(FColumns);
    auto removed = rows.begin();
    for (int row = 0; row < FRows; ++row) {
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
    std::memmove(FChars.data(), FChars.data() + start, (FUsed - std::size_t(start)) * sizeof(char16_t));
    FUsed -= std::size_t(start);
    FEnds.erase(FEnds.begin(), FEnds.begin() + qsizetype(droppedEnds));
    for (TEnd& end : FEnds)
        end.End -= start;
    FRows -= drop;
}

QStringList THeldRows::Row(int row) const
{
    QStringList values;
    values.reserve(FColumns);
    const std::size_t first = std::size_t(row) * std::size_t(FColumns);
    qsizetype begin = first == 0 ? 0 : FEnds[first - 1].End;
    for (std::size_t i = first; i < first + std::size_t(FColumns) && i < FEnds.size(); ++i) {
        const TEnd& end = FEnds[i];
        if (end.Null)
            values << QString();
        else if (end.End == begin)
            values << QStringLiteral(""); // empty, not NULL
        else
            values << QString(reinterpret_cast<const QChar*>(FChars.data() + begin), end.End - begin);
        begin = end.End;
    }
    return values;
}
