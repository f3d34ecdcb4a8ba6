#pragma once

#include "dbf/DBFCdx.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The multiple index of dBase IV, V and VII (".MDX"): a header with a table of up to 47 tags, per
// tag a header block and a B-tree of 1024-byte blocks (page numbers count 512-byte units). Leaves
// hold record numbers (1-based) and keys; a branch holds child pages with the last key of each and
// one more child, for the keys after the last, in the slot after its entries. Keys are character
// ('C', blank-padded), numeric ('N': 12 bytes of decimal digits, see NumberKey) or date ('D': the
// Julian day as a little-endian double).
namespace DBFMdx {

constexpr int kBlockSize = 1024;
constexpr int kMaxTags = 47;
constexpr int kMaxKeyLength = 100;

constexpr int kNumberKeyLength = 12;
constexpr int kDateKeyLength = 8;

// The key of a number given as decimal text (a numeric field's bytes): the position of the decimal
// point plus 52, then the count of digits shifted left by 2 with bit 0 set and the sign in bit 7,
// then up to 20 digits two to a byte, the first in the high half. Blank or unreadable text keys as 0.
QByteArray NumberKey(const QByteArray& text);
QByteArray DateKey(double julianDay);
// Below zero when the number or date key a is lower than b.
int CompareNumberKeys(const QByteArray& a, const QByteArray& b);
int CompareDateKeys(const QByteArray& a, const QByteArray& b);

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
