#pragma once

#include "dbf/DBFCdx.h"
#include "dbf/DBFTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDBFDBase;
class TDBFKeyExpression;
struct TDBFFieldInfo;

// The production index of one table (".CDX" beside FoxPro 2, Visual FoxPro and Codebase tables,
// ".MDX" beside dBase IV, V and VII tables):
// the tags it holds, whether the file on the disk matches the records, and writing it.
//
// The table flag 0x01 tells other programs to open and trust the file. It is on only while the
// file matches the records: the first change of records after the file was written puts it off on
// the disk before the change is written, and the file is rebuilt (to a temporary file, renamed over
// the old one) when the table's writes end (Flush, Close, pack, zap) before the flag goes on
// again. A crash in between leaves the flag off, so no program trusts a stale index.
class TDBFProductionIndex {
public:
    // The table flag (header byte 28) that tells other programs to open and trust the index.
    static constexpr std::uint8_t kIndexFlag = 0x01;
    static constexpr int kTableFlagsOffset = 28;

    explicit TDBFProductionIndex(TDBFDBase& table)
        : FTable(table)
    {
    }

    struct TTag {
        QString Name;
        int FieldNo = 0; // the first field of the key
        // Every field of the key in order (one for a plain field's tag); a key over several
        // fields joins their bytes as stored, the expression "A+STR(N,8,2)+DTOS(D)" (a Visual
        // FoxPro integer as BINTOC(I), its key bytes).
        std::vector<int> FieldNos;
        bool Descending = false;
        // A primary or unique key: a record whose key another live record holds is refused.
        bool Unique = false;
        // A nullable field's keys begin with the null marker byte, as in Visual FoxPro's own files;
        // other programs' tags (Harbour's) key such a field by its bytes alone.
        bool NullMarker = true;
        // Another program's tag on an expression this program evaluates (UPPER(NAME), ...): its
        // key and FOR condition (null: every record has a key), and the key length and decimals
        // its file gives. FieldNos then lists the fields the expression reads.
        std::shared_ptr<const TDBFKeyExpression> Key;
        std::shared_ptr<const TDBFKeyExpression> For;
        int KeyLength = 0;
        int KeyDecimals = 0;
        bool Compound() const { return FieldNos.size() > 1; }
        // A key made of the fields as they stand (not an evaluated expression).
        bool OfFields() const { return !Key; }
    };
    const std::vector<TTag>& Tags() const { return FTags; }
    bool Supported() const;
    // Why the index the table flags as current could not be read at all (its header or tag list
    // is damaged, so its tags cannot be rebuilt); empty when it could, or is not flagged.
    const QString& Unreadable() const { return FUnreadable; }
    // The index file's name (the one there, in either case).
    QString ExistingFileName() const { return FileName(true); }

    // A new table: a tag per primary key and unique constraint; what cannot be made is named in an
    // info line. Writes the empty index and sets the flag.
    void CreateFor(const TTableMembers& members);
    // An opened table: the tags of the index file, checked against the header and the record
    // count. A mismatch or damage is reported as a warning; such a file is not trusted.
    void Load();
    // Before records change.
    void BeforeChange();
    // After records changed as a whole (pack, zap): the file is rebuilt now.
    void AfterRebuildingChange();
    // CREATE INDEX: a tag over one field or the joined fields, written at once. Fails naming what
    // cannot be indexed.
    void AddTag(const QString& name, const std::vector<int>& fieldNos, bool descending = false);
    // DROP INDEX: the file is written anew without the tag; without tags left it is deleted and
    // the table flag goes off. Fails naming the index and the table when there is no such tag.
    void DropTag(const QString& name);
    // REINDEX: every tag is rebuilt from the records now.
    void Rebuild();
    // What rows written into an opened table do with the tags of its index files this program
    // cannot evaluate: stop before the first row, remove those tags, or keep them as they are
    // (they go stale; the table's index flag goes off).
    enum class TForeignTags { Stop, Drop, Keep };
    // Fails naming the tags and their expressions under Stop; removes them under Drop; warns under
    // Keep. Nothing happens when every tag is kept current.
    void PrepareForWrite(TForeignTags foreignTags);
    // The tags this program cannot evaluate, "NAME (expression)".
    const QStringList& UnkeptTags() const { return FUnkept; }
    // Fails naming the tags of the index files beside the table that this program cannot
    // evaluate (their expressions), which a rebuild leaves stale.
    void RequireEveryTagKept() const;
    // Writes the file when records changed since it was written.
    void WriteIfChanged();
    // Whether records changed since the files were written (or read) by this table object.
    bool Changed() const { return FChanged; }
    void Clear();

    // The key length and pad byte of a field's tag; false for a field type that has no key here.
    // A nullable field's key (Visual FoxPro) is one byte longer: a marker byte comes first.
    static bool KeyFormOf(TIndexFileType kind, const TDBFFieldInfo& info, bool nullable, int& keyLength, char& pad);
    // The marker byte before the key of a nullable field's value: NULLs sort before every value
    // (after them in a descending tag), as in Visual FoxPro's own index files.
    static constexpr unsigned char kNullMarker = 0x00;
    static constexpr unsigned char kNotNullMarker = 0x80;
    // A nullable field's key in a record image: the marker, then the value's key or, for NULL,
    // pad bytes.
    static QByteArray NullableKeyOf(const TDBFFieldInfo& info, const char* record);
    // The compact index's key (character, or a number, date or date-time made to sort as bytes).
    static QByteArray KeyOf(const TDBFFieldInfo& info, const char* record);
    // The key in the index of this kind: the multiple index keys numbers and dates its own way.
    static QByteArray KeyOf(TIndexFileType kind, const TDBFFieldInfo& info, const char* record);
    // How keys of the field compare in the index of this kind ('C', 'N', 'D'; see TDBFCdxTag).
    static char KeyTypeOf(TIndexFileType kind, const TDBFFieldInfo& info);
    // A tag's key in a record image: its bytes in the record where they are the key as they
    // stand, else made in room (reused from call to call); valid until room or the record changes.
    const char* TagKey(const TTag& tag, const char* record, QByteArray& room) const;
    // Whether the record has a key in the tag: false where its FOR condition refuses it.
    static bool HasKey(const TTag& tag, const char* record);
    // The bytes of the tag's keys (0 when its fields give no key here).
    int KeyLengthOf(const TTag& tag) const;

private:
    static bool PlainKeyFormOf(TIndexFileType kind, const TDBFFieldInfo& info, int& keyLength, char& pad);
    // What a tag writes: its expression, key length, pad byte and key type. False with the reason
    // when the tag's fields give no key here.
    struct TForm {
        QByteArray Expression;
        QByteArray ForExpression;
        int KeyLength = 0;
        char Pad = ' ';
        char KeyType = 'C';
    };
    bool FormOf(const TTag& tag, TForm& form, QString& reason) const;
    // The tag an expression read from a file stands for (false when this program cannot keep it).
    bool TagOfExpression(const QByteArray& expression, TTag& tag) const;
    // The same for another program's expression, evaluated: false with the reason when the
    // expression is not one this program evaluates or its keys would not be the file's.
    bool EvaluatedTag(const QByteArray& expression, const QByteArray& forExpression, int keyLength,
        int keyDecimals, char keyType, TTag& tag, QString& reason) const;
    // The key of an evaluated tag in room.
    void ExpressionKey(const TTag& tag, const char* record, QByteArray& room) const;
    QString FreeTagName(const QString& wanted) const;
    QString FileName(bool existing) const;
    void SetTableFlag(bool on);
    void Write();
    // Clipper: a file per tag beside the table (DBFNtx::FileName).
    void LoadNtx();
    void WriteNtx();
    // Writes a whole index file under a temporary name, syncs it and renames it over name.
    static void WriteWhole(const QString& name, const std::function<void(const DBFCdx::TPageWriter&)>& pages);
    // An info line naming a Clipper table's index files.
    void LogNtxFiles() const;
    static QString UnkeptText(const QString& tag, const QByteArray& expression, bool filtered);
    // dBase: the descriptors of the tagged fields say so.
    void MarkTaggedFields();
    // dBase: the descriptor of a field left without a tag of its own says so again.
    void UnmarkField(int fieldNo);
    TIndexFileType Kind() const;
    // Whether the tag's keys are stored from the highest down.
    bool StoresDescending(const TTag& tag) const;
    void Warn(const QString& text) const;

    TDBFDBase& FTable;
    std::vector<TTag> FTags;
    // Records changed since the file was written.
    bool FChanged = false;
    QString FUnreadable;
    // The tags of the files beside the table that cannot be kept: "NAME (expression)".
    QStringList FUnkept;
    // The tags of the file this program can keep, while others in it cannot be kept.
    std::vector<TTag> FKeepable;
    // Clipper: the files of the tags that cannot be kept.
    QStringList FUnkeptFiles;
};
