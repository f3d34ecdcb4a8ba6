#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>
#include <vector>

// Rows of texts kept in one growing buffer: a row's values are copied in as they pass, without
// an allocation per value, and the storage is reused after Clear. The reader's own buffers stay
// free for its next row (a kept copy of them would make it allocate anew for every value).
class THeldRows {
public:
    // Clears and sets how many values a row has.
    void Start(int columns);
    // Adds a value of the row being kept; NULL (a null text) stays apart from an empty text.
    // Inline: it is called for every value of every row.
    void Add(const QString& value)
    {
        // constData, not utf16: the latter copies a text that does not own its characters.
        const std::size_t size = std::size_t(value.size());
        if (size > 0) {
            if (FUsed + size > FChars.size())
                Grow(size);
            CopyUnits(FChars.data() + FUsed, reinterpret_cast<const char16_t*>(value.constData()), size);
            FUsed += size;
        }
        PushEnd({qsizetype(FUsed), qsizetype(FBytesUsed), value.isNull(), false});
    }
    // Adds a value given as the UTF-8 bytes of its text (not empty), kept as they are: the text
    // is made only when the row is asked for.
    void AddUtf8(QByteArrayView bytes)
    {
        const std::size_t size = std::size_t(bytes.size());
        if (FBytesUsed + size > FBytes.size())
            GrowBytes(size);
        CopyUnits(FBytes.data() + FBytesUsed, bytes.data(), size);
        FBytesUsed += size;
        PushEnd({qsizetype(FUsed), qsizetype(FBytesUsed), false, true});
    }
    // The values added since the last complete row are one row more.
    void EndRow() { ++FRows; }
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
        qsizetype End; // in FChars
        qsizetype BytesEnd; // in FBytes
        bool Null;
        bool Utf8; // the value is in FBytes
    };
    // Values are short: copied in blocks of 16 bytes, the last block where the value ends
    // (overlapping the one before), with neither a call of the C library's copy (its set-up per
    // value cost more than the copying) nor a step per unit.
    template <typename TUnit> static void CopyUnits(TUnit* to, const TUnit* from, std::size_t count)
    {
        constexpr std::size_t block = 16 / sizeof(TUnit);
        if (count >= block) {
            std::size_t i = 0;
            for (; i + block < count; i += block)
                CopyBlock<16>(to + i, from + i);
            CopyBlock<16>(to + count - block, from + count - block);
        } else if (count >= block / 2) {
            CopyBlock<8>(to, from);
            CopyBlock<8>(to + count - block / 2, from + count - block / 2);
        } else {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = from[i];
        }
    }
    template <std::size_t Bytes, typename TUnit> static void CopyBlock(TUnit* to, const TUnit* from)
    {
        unsigned char block[Bytes];
        std::memcpy(block, from, Bytes);
        std::memcpy(to, block, Bytes);
    }
    // Every value's end, kept in FEnds[0, FEndCount): the vector's own push_back was a call per
    // value; its room is reused after Clear.
    void PushEnd(const TEnd& end)
    {
        if (FEndCount == FEnds.size())
            GrowEnds();
        FEnds[FEndCount++] = end;
    }
    void GrowEnds();
    void Grow(std::size_t size);
    void GrowBytes(std::size_t size);
    int FColumns = 0;
    int FRows = 0;
    // Characters in use are FChars[0, FUsed); the rest is room kept for the next values.
    std::vector<char16_t> FChars;
    std::size_t FUsed = 0;
    // Values added as UTF-8 bytes: FBytes[0, FBytesUsed) in use.
    std::vector<char> FBytes;
    std::size_t FBytesUsed = 0;
    std::vector<TEnd> FEnds;
    std::size_t FEndCount = 0;
};
