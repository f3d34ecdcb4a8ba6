#pragma once

#include "dbf/DBFKeySorter.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The compound compact index of the FoxPro family (".CDX"): 512-byte pages, a tag directory that
// is itself a B-tree keyed by tag name, and per tag a header and a B-tree of compressed leaves.
// Record numbers in the file are 1-based.

struct TDBFCdxEntry {
    QByteArray Key; // KeyLength bytes, trailing pad bytes included
    std::uint32_t RecNo = 0; // 1-based
};

struct TDBFCdxTag {
    QString Name; // up to 10 characters
    QByteArray Expression; // the key expression: the field's name
    QByteArray ForExpression; // the FOR condition (another program's tag), empty for none
    int KeyLength = 0;
    // The byte that pads keys and that the leaves leave out at their end: a space for character
    // keys, zero for the binary number and date keys.
    char PadByte = ' ';
    bool Unique = false;
    // How keys compare: 'C' as bytes (every key of the compact index, whose number and date keys
    // are written to sort as bytes), 'N' and 'D' as the multiple index's decimal numbers and
    // Julian-day doubles.
    char KeyType = 'C';
    // The tag's order is descending (the header says so).
    bool Descending = false;
    // The keys are stored from the highest down: dBase's descending tags. The FoxPro family stores
    // a descending tag's keys ascending, as any other tag's, and walks them backwards.
    bool StoredDescending = false;
    std::vector<TDBFCdxEntry> Entries; // sorted by the writer
    // What a reading walk counted (also when it keeps no entries).
    std::size_t KeyCount = 0;
    std::uint32_t MinRecNo = 0;
    std::uint32_t MaxRecNo = 0;

    // A walk's next key: checked against the one before, counted, kept when keep is set.
    bool AddRead(const QByteArray& key, std::uint32_t recNo, bool keep);
    // Below zero when a sorts before b by its value (ascending, whatever Descending says).
    int CompareKeys(const QByteArray& a, const QByteArray& b) const;
    // The entries in their stored order: by key (descending when stored so), then record number.
    void SortEntries();

private:
    QByteArray LastRead;
};

namespace DBFCdx {

constexpr int kPageSize = 512;
constexpr int kMaxKeyLength = 240;
constexpr int kMaxTagName = 10;

// Key bytes that sort as the values do: a big-endian double with the sign bit set (positive) or
// every bit inverted (negative); an integer field keeps 4 bytes with the sign bit flipped.
QByteArray NumberKey(double value);
QByteArray IntegerKey(std::int32_t value);
// The same four bytes written to out.
void IntegerKeyInto(std::int32_t value, char* out);
// Dates are keyed by their Julian day number (0 for a blank date).
double JulianDay(const QDate& date);

// The bytes of a whole index file with these tags (sorted by name in the directory). Fails when a
// key does not fit a page's compressed entry.
QByteArray BuildFile(std::vector<TDBFCdxTag>& tags);

// Entries held in memory (and kept by the caller while the source lives), in order.
std::unique_ptr<TDBFKeySource> MemorySource(const std::vector<TDBFCdxEntry>& entries);

// Where a builder's bytes go: each call writes size bytes at offset of the file. Pages come in
// file order mostly; headers are written once what they point at is known.
using TPageWriter = std::function<void(std::int64_t offset, const char* data, std::int64_t size)>;

// Writes a whole index file with these tags (their entries unused): keys[t] gives tag t's entries
// in order. The pages are written as they fill; memory holds a page per level and the last key of
// each page of the level being written.
void WriteFile(const std::vector<TDBFCdxTag>& tags, const std::vector<TDBFKeySource*>& keys, const TPageWriter& write);

// Reads every tag of an index file: its header, expression and entries in key order. Damage of any
// kind (a page out of the file, a loop, counts that do not fit the page, keys out of order) fails
// with a message naming the file and what is wrong; it never reads outside the bytes. padByteOf
// gives the pad byte of a tag's expression. Without keepEntries only the count and the range of
// record numbers are kept. The program itself reads tags page by page (DBFIndexSeek); this reader
// of the whole file checks its writers independently.
std::vector<TDBFCdxTag> ReadFile(const QByteArray& bytes, const QString& fileName,
    const std::function<char(const QByteArray&)>& padByteOf, bool keepEntries = true);

} // namespace DBFCdx
