#pragma once

#include "dbf/DBFFile.h"
#include "dbf/DBFTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Reading one tag of a production index file (".CDX" or ".MDX", ours or another program's) page by
// page: a seek to the first key at or after a given one, then the keys in order. Only the pages on
// the path from the root are held, so a tag of millions of keys costs a few pages of memory.
//
// Every page is checked before it is used (inside the file, not reached twice in one walk, counts
// that fit the page, keys in order): damage fails with a message naming the file and what is wrong.

// One tag as the file describes it.
struct TDBFTagEntry {
    QString Name;
    QByteArray Expression; // as written, trimmed
    int KeyLength = 0;
    char KeyType = 'C'; // MDX: the tag's key type; CDX: not stored ('C')
    bool Descending = false;
    bool Filtered = false; // a FOR condition: not every record has a key
    std::uint32_t Root = 0; // CDX: byte offset; MDX: page number
    int KeyRecord = 0; // MDX: bytes of one entry in a node
};

class TDBFTagReader {
public:
    // The tags of an index file; fails naming the file when its layout is not one this program
    // reads.
    static std::vector<TDBFTagEntry> ListTags(TDBFFile& file, TIndexFileType kind);

    // Reads the tag of an open index file (kept open by the caller while the reader lives). pad is
    // the byte the keys are padded with (CDX leaves leave it off at their ends).
    TDBFTagReader(TDBFFile& file, TIndexFileType kind, const TDBFTagEntry& tag, char pad);

    // Goes to the first key not below low (all keys: an empty low).
    void Seek(const QByteArray& low);
    // The next key and its 1-based record number; false after the last.
    bool Next(QByteArray& key, std::uint32_t& recNo);

    const TDBFTagEntry& Tag() const { return FTag; }
    // Keys are checked to come in byte order unless the caller checks their order itself (a tag
    // of its own order: descending, or number keys that do not sort as bytes).
    void SetOrderCheckedByCaller() { FCallerChecksOrder = true; }

private:
    struct TFrame {
        bool Leaf = false;
        std::vector<QByteArray> Keys;
        std::vector<std::uint32_t> Values; // children (branches) or record numbers (leaves)
        std::size_t Position = 0;
    };

    [[noreturn]] void Damaged(const QString& problem) const;
    QByteArray ReadPage(std::uint32_t address);
    TFrame ReadNode(std::uint32_t address);
    TFrame DecodeNode(std::uint32_t address);
    void ReadCdxNode(const QByteArray& page, std::uint32_t address, TFrame& frame) const;
    void ReadMdxNode(const QByteArray& page, std::uint32_t address, TFrame& frame) const;
    // Descends from the node at address to a leaf, each level at its first child whose last key is
    // not below low.
    void Descend(std::uint32_t address, const QByteArray& low);

    TDBFFile& FFile;
    TIndexFileType FKind;
    TDBFTagEntry FTag;
    char FPad;
    int FPageSize;
    std::vector<TFrame> FStack;
    // The pages one walk has read: a page reached twice is a loop.
    std::unordered_set<std::uint32_t> FSeen;
    // Nodes already read and decoded, by address: look-ups of keys near each other (a keyed
    // update's keys often come in order) read the same few pages. The file does not change while
    // a reader lives (a rewritten index gets new readers).
    std::unordered_map<std::uint32_t, TFrame> FNodes;
    QByteArray FLast; // the key Next gave before, for the order check
    bool FHaveLast = false;
    bool FCallerChecksOrder = false;
};
