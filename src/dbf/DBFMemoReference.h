#pragma once

#include "dbf/DBFFormatFacts.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// A record's reference to its memo value, in the form of a format (TDBFMemoReference).

// The block (and, for HiPerSix, the value's length; -1 otherwise) a field of length bytes at
// data references; false when it references none.
bool DBFReadMemoReference(
    TDBFMemoReference kind, const char* data, int length, std::uint32_t& block, std::int64_t& valueLength);
// Writes the reference to block (0 and a valueLength of -1 for no value) into the field; the
// messages name the field.
void DBFWriteMemoReference(TDBFMemoReference kind, char* data, int length, std::uint32_t block,
    std::int64_t valueLength, const QString& fieldName);

// Where mark first occurs in bytes at or after from, -1 when it does not (QByteArrayView::indexOf's
// answer). The end mark of a dBase III memo value, 1A 1A, is looked for in every value written and
// checked: found by its rare first byte, it costs a fraction of a general search.
qsizetype DBFFindMark(QByteArrayView bytes, QByteArrayView mark, qsizetype from = 0);
