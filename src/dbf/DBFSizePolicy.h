#pragma once

// How large a table file and its memo file may grow. By default neither passes 2 GB, the size up
// to which most programs read DBF files (their file offsets are signed 32-bit numbers); allowing
// large files raises the limit to what the format itself can address. A write that would pass the
// limit fails naming the file and the limit, and the table goes back to its last commit.

#include "dbf/DBFTypes.h"

#include <QString>

#include <cstdint>

struct TDBFSizeLimit {
    std::int64_t TableFile = 0; // the largest size in bytes
    std::int64_t MemoFile = 0;
    std::int64_t Records = 0; // the most records the header counts
};

// The size most readers handle: 2 GB less one byte.
inline constexpr std::int64_t kDBFCommonSizeLimit = (std::int64_t(1) << 31) - 1;

// The limits of the format with large files allowed (its own hard limits) or not (2 GB).
TDBFSizeLimit DBFSizeLimit(TDBFFormat format, bool largeFiles);

// "2 GB (2147483647 bytes)".
QString DBFSizeLimitText(std::int64_t bytes);

// Test seam: every limit is at most this many bytes (0: the real limits again).
void DBFSetSizeLimitForTests(std::int64_t bytes);
