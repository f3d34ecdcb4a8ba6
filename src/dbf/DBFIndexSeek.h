#pragma once

#include "dbf/DBFFile.h"
#include "dbf/DBFTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct TDBFCdxTag;

// Reading one tag of an index file (".CDX" or ".MDX", ours or another program's, or a Clipper ".NTX")
// page by page: a seek to the first key at or after a given one, then the keys in order. Only the
// pages on the path from the root are held, so a tag of millions of keys costs a few pages of
// memory. Keys compare as bytes, except the multiple index's number and date keys, which compare by
// their values (see CompareKeys).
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
    QByteArray ForExpression; // its text where the file keeps it (CDX)
    bool Unique = false; // each key once
    std::uint32_t Root = 0; // CDX: byte offset; MDX: page number
    int KeyRecord = 0; // MDX: bytes of one entry in a node
};

class TDBFTagReader {
public:
    // The tags of an index file; fails naming the file when its layout is not one this program
    // reads.
    // (A Clipper file holds one tag.)
    static std::vector<TDBFTagEntry> ListTags(TDBFFile& file, TIndexFileType kind);
    // How two keys of a tag of this kind compare (below zero when a comes first, ascending).
    static int CompareKeys(TIndexFileType kind, char keyType, const char* a, const char* b, int keyLength);

    // Reads the tag of an open index file (kept open by the caller while the reader lives). pad is
    // the byte the keys are padded with (CDX leaves leave it off at their ends).
    TDBFTagReader(TDBFFile& file, TIndexFileType kind, const TDBFTagEntry& tag, char pad);

    // Goes to the first key not below low (all keys: an empty low). A key inside the leaf the
    // reader stands on (keys of a keyed update often come in order) is found in that leaf alone.
    void Seek(const QByteArray& low) { Seek(low.constData(), int(low.size())); }
    void Seek(const char* low, int size);
    // The next key and its 1-based record number; false after the last.
    bool Next(QByteArray& key, std::uint32_t& recNo);
    // The same without a copy: key points at the tag's KeyLength bytes, valid until the next call.
    bool Next(const char*& key, std::uint32_t& recNo);

    const TDBFTagEntry& Tag() const { return FTag; }
    // Keys are checked to come in byte order unless the caller checks their order itself (a tag
    // of its own order: descending, or number keys that do not sort as bytes).
    void SetOrderCheckedByCaller() { FCallerChecksOrder = true; }

    // Walks every key from the first, counting them and the range of their record numbers. The
    // keys must come in order: as bytes, or as order compares them (a tag of its own order:
    // descending, or the multiple index's number and date keys); keys out of order fail as damage.
    struct TKeyCount {
        std::int64_t Keys = 0;
        std::uint32_t MinRecNo = 0;
        std::uint32_t MaxRecNo = 0;
    };
    TKeyCount CountKeys(const TDBFCdxTag* order = nullptr);

    // Bytes of decoded nodes a reader keeps at most.
    static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;
    // Bytes the kept nodes take now (for tests).
    std::size_t KeptBytes() const { return FKeptBytes; }

private:
    // A decoded page: its keys back to back (KeyLength bytes each, the pad bytes a leaf leaves off
    // put back) and one value per key, children (branches) or record numbers (leaves). A Clipper
    // page keeps a record with every key and a child before each key and after the last
    // (Children, Count + 1 of them, 0 for none): its walk gives a child's keys, then the key after it.
    struct TNode {
        bool Leaf = false;
        bool Mixed = false; // a Clipper branch: Children as above
        bool OpenEnd = false; // a multiple index branch: the last child has no key of its own
        int Count = 0;
        std::vector<char> Keys;
        std::vector<std::uint32_t> Values;
        std::vector<std::uint32_t> Children;
        std::size_t Bytes() const
        {
            return sizeof(TNode) + Keys.size() + (Values.size() + Children.size()) * sizeof(std::uint32_t);
        }
    };
    using TNodePtr = std::shared_ptr<const TNode>;
    struct TFrame {
        TNodePtr Node;
        std::uint32_t Address = 0;
        int Position = 0;
        bool ChildDone = false; // a Clipper branch: the child before Position was walked
    };

    [[noreturn]] void Damaged(const QString& problem) const;
    const char* ReadPage(std::uint32_t address);
    TNodePtr ReadNode(std::uint32_t address);
    void ReadCdxNode(const char* page, std::uint32_t address, TNode& node) const;
    void ReadMdxNode(const char* page, std::uint32_t address, TNode& node) const;
    void ReadNtxNode(const char* page, std::uint32_t address, TNode& node) const;
    int Compare(const char* key, const char* low, int size) const;
    const char* KeyAt(const TNode& node, int n) const
    {
        return node.Keys.data() + std::size_t(n) * std::size_t(FTag.KeyLength);
    }
    // The first position whose key is not below low (Count when none).
    int LowerBound(const TNode& node, const char* low, int size) const;
    // Descends from the node at address to a leaf, each level at its first child whose last key is
    // not below low.
    void Descend(std::uint32_t address, const char* low, int size);

    TDBFFile& FFile;
    TIndexFileType FKind;
    TDBFTagEntry FTag;
    char FPad;
    int FPageSize;
    std::vector<char> FPage; // the page being decoded
    std::vector<TFrame> FStack;
    // Pages one walk entered: a walk that enters more pages than the file holds goes round a loop.
    std::int64_t FWalked = 0;
    std::int64_t FPageLimit = 0;
    // Nodes already read and decoded, by address, within kKeptBytes: look-ups of keys near each
    // other read the same few pages once. The file does not change while a reader lives (a
    // rewritten index gets new readers).
    std::unordered_map<std::uint32_t, TNodePtr> FNodes;
    std::size_t FKeptBytes = 0;
    std::vector<char> FLast; // the key Next gave before, for the order check
    bool FHaveLast = false;
    bool FCallerChecksOrder = false;
};
