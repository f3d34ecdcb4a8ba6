#pragma once

#include "dbf/DBFCdx.h"
#include "dbf/DBFTypes.h"

#include <QString>

#include <vector>

class TDBFDBase;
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
    explicit TDBFProductionIndex(TDBFDBase& table)
        : FTable(table)
    {
    }

    struct TTag {
        QString Name;
        int FieldNo = 0;
    };
    const std::vector<TTag>& Tags() const { return FTags; }
    bool Supported() const;

    // A new table: a tag per single-field primary key and unique constraint; what cannot be made is
    // named in an info line. Writes the empty index and sets the flag.
    void CreateFor(const TTableMembers& members);
    // An opened table: the tags of the index file, checked against the header and the record
    // count. A mismatch or damage is reported as a warning; such a file is not trusted.
    void Load();
    // Before records change.
    void BeforeChange();
    // After records changed as a whole (pack, zap): the file is rebuilt now.
    void AfterRebuildingChange();
    // CREATE INDEX: a tag over one field, written at once. Fails naming what cannot be indexed.
    void AddTag(const QString& name, int fieldNo);
    // REINDEX: every tag is rebuilt from the records now.
    void Rebuild();
    // Writes the file when records changed since it was written.
    void WriteIfChanged();
    void Clear();

    // The key bytes of a field's value in a record image; false for a field type that has no key
    // here. The key length and pad byte of the field's tag.
    static bool KeyFormOf(TIndexFileType kind, const TDBFFieldInfo& info, bool nullable, int& keyLength, char& pad);
    static QByteArray KeyOf(const TDBFFieldInfo& info, const char* record);

private:
    QString FileName(bool existing) const;
    void SetTableFlag(bool on);
    void Write();
    // dBase: the descriptors of the tagged fields say so.
    void MarkTaggedFields();
    TIndexFileType Kind() const;
    void Warn(const QString& text) const;

    TDBFDBase& FTable;
    std::vector<TTag> FTags;
    // Records changed since the file was written.
    bool FChanged = false;
};
