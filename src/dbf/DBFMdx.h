#pragma once

#include "dbf/DBFCdx.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The multiple index of dBase IV, V and VII (".MDX"): a header with a table of up to 47 tags, per
// tag a header block and a B-tree of 1024-byte blocks (page numbers count 512-byte units). Leaves
// hold record numbers (1-based) and keys; a branch holds child pages with the last key of each and
// one more child, for the keys after the last, in the slot after its entries. Character keys only.
namespace DBFMdx {

constexpr int kBlockSize = 1024;
constexpr int kMaxTags = 47;
constexpr int kMaxKeyLength = 100;

// The bytes of a whole index file for the table file tableBaseName (tags sorted by name).
QByteArray BuildFile(std::vector<TDBFCdxTag>& tags, const QString& tableBaseName);
// The same file written as its nodes fill: keys[t] gives tag t's entries in order (the tags'
// entries are unused).
void WriteFile(const std::vector<TDBFCdxTag>& tags, const std::vector<TDBFKeySource*>& keys,
    const QString& tableBaseName, const DBFCdx::TPageWriter& write);

// Reads every tag; damage fails with a message naming the file and what is wrong, never reading
// outside the bytes or following a loop.
std::vector<TDBFCdxTag> ReadFile(const QByteArray& bytes, const QString& fileName, bool keepEntries = true);

} // namespace DBFMdx
