#include "convert/HeldRows.h"

void THeldRows::Start(int columns)
{
    Clear();
    FColumns = columns;
}

void THeldRows::Add(const QString& value)
{
    // constData, not utf16: the latter copies a text that does not own its characters.
    const char16_t* chars = reinterpret_cast<const char16_t*>(value.constData());
    FChars.insert(FChars.end(), chars, chars + value.size());
    FEnds.push_back({qsizetype(FChars.size()), value.isNull()});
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
    FChars.resize(complete == 0 ? 0 : std::size_t(FEnds.back().End));
}

void THeldRows::Clear()
{
    FRows = 0;
    FEnds.clear();
    FChars.clear(); // keeps the capacity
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
