#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Rows of texts kept in one growing buffer: a row's values are copied in as they pass, without
// an allocation per value, and the storage is reused after Clear. The reader's own buffers stay
// free for its next row (a kept copy of them would make it allocate anew for every value).
class THeldRows {
public:
    // Clears and sets how many values a row has.
    void Start(int columns);
    // Adds a value of the row being kept; NULL (a null text) stays apart from an empty text.
    void Add(const QString& value);
    // The values added since the last complete row are one row more.
    void EndRow();
    // Forgets the values added since the last complete row.
    void DropPartialRow();
    void Clear();
    // Forgets the complete rows at the positions given (ascending); the later rows move up.
    void RemoveRows(const std::vector<int>& rows);
    // Forgets all complete rows but the last count; those move to the front.
    void KeepLast(int count);

    int Size() const { return FRows; }
    bool Empty() const { return FRows == 0; }
    QStringList Row(int row) const;

private:
    struct TEnd {
        qsizetype End;
        bool Null;
    };
    int FColumns = 0;
    int FRows = 0;
    // Characters in use are FChars[0, FUsed); the rest is room kept for the next values.
    std::vector<char16_t> FChars;
    std::size_t FUsed = 0;
    std::vector<TEnd> FEnds;
};
