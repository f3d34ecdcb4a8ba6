#pragma once

#include "dbf/DBFCdx.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class TDBFFile;

// Clipper's single-tag index file (".NTX"): 1024-byte pages, a B-tree whose every key appears once
// (in a leaf or between two children), keys as text (numbers as their digits, dates as DTOS()).
// Clipper has no production index: a table's tags are files of their own (see FileName).
namespace DBFNtx {

constexpr int kPageSize = 1024;
constexpr int kMaxKeyLength = 250;
constexpr int kMaxTagName = 10;

// The file of a table's tag: "<table>_<tag>.ntx" beside the table (the tag in the letter case of
// the table's extension).
QString FileName(const QString& tableFileName, const QString& tagName);
// The ".ntx" files beside a table that follow that rule (in any letter case): tag name and path.
std::vector<std::pair<QString, QString>> TagFilesBeside(const QString& tableFileName);

// The key of a number field's text as Clipper sorts it: the number right-aligned in the field's
// width and decimals, leading blanks as zeros, a negative number's digits turned below '0'.
QByteArray NumberKey(const char* text, int length, int decimals);

// The keys most a page holds for keys of this length.
int MaxKeysPerPage(int keyLength);

struct THeader {
    QByteArray Expression;
    QByteArray ForExpression;
    QString TagName;
    int KeyLength = 0;
    int KeyDecimals = 0;
    bool Unique = false;
    bool Descending = false;
};

// Reads the header of an index file; fails naming the file when it is not one.
THeader ReadHeader(TDBFFile& file);

// Writes a whole index file: the header, then the pages of keys (in order, from the source, which
// yields exactly count entries). The keys are taken as the pages are written, not held.
void WriteFile(const THeader& header, TDBFKeySource& keys, std::size_t count, const DBFCdx::TPageWriter& write);

// Every key of a file in the order a walk gives (for checks): key bytes and 1-based record numbers.
std::vector<TDBFCdxEntry> ReadEntries(TDBFFile& file);

} // namespace DBFNtx
