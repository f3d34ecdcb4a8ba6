/*
 * Reads the rows of an executed prepared statement through result bindings and turns each value
 * into text. The constructor classifies each column from the metadata and sizes its buffer. Bind
 * points the library at those buffers and must come before Fetch. Fetch reads a row, regrows and
 * rereads any byte value that did not fit, then formats each non-null value into the column's
 * Bytes. FBinds holds pointers into FColumns, so FColumns is never resized after construction, and
 * Value views stay valid only until the next Fetch.
 */
#include "mysql/MysqlBinaryRow.h"

#include <mysql.h>

#include <array>
#include <charconv>
#include <cstdio>

// The deleter of TMysqlStmt: it closes the statement once when its owner goes.
void TMysqlStmtClose::operator()(st_mysql_stmt* statement) const noexcept
{
    mysql_stmt_close(statement);
}

namespace {

enum class TKind : unsigned char { Single, Double, Date, DateTime, Time, Bytes };

// FLOAT, DOUBLE, date and time fields get binary buffers. Every other type, including integers,
// decimals and strings, is read as the bytes the server sends.
TKind KindOf(const MYSQL_FIELD& field)
{
    switch (field.type) {
    case MYSQL_TYPE_FLOAT:
        return TKind::Single;
    case MYSQL_TYPE_DOUBLE:
        return TKind::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return TKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return TKind::DateTime;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return TKind::Time;
    default:
        return TKind::Bytes;
    }
}

// Room for a value bound as bytes before the first longer one asks for more.
constexpr unsigned long kFirstCapacity = 256;

} // namespace

struct TMysqlBinaryRow::TColumn {
    TKind Kind = TKind::Bytes;
    unsigned Decimals = 0; // digits of a second's fraction that dates and times print
    // Null, Error and Length are written by the client library through the bind's pointers on each
    // fetch.
    my_bool Null = 0;
    my_bool Error = 0;
    unsigned long Length = 0;
    float Single = 0;
    double Double = 0;
    MYSQL_TIME Time {};
    std::vector<char> Bytes; // the bound buffer of a Bytes column; the text of the others
    unsigned long TextLength = 0;
};

TMysqlBinaryRow::TMysqlBinaryRow(st_mysql_stmt* statement, st_mysql_res* metadata)
    : FStatement(statement)
{
    const unsigned count = mysql_num_fields(metadata);
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
    FColumns.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        FColumns[i].Kind = KindOf(fields[i]);
        // A decimals value above 6 prints no fraction.
        FColumns[i].Decimals = fields[i].decimals <= 6 ? fields[i].decimals : 0;
        // 40 characters hold any of the texts made here; bytes start small and grow.
        FColumns[i].Bytes.resize(FColumns[i].Kind == TKind::Bytes ? kFirstCapacity : 40);
    }
}

TMysqlBinaryRow::~TMysqlBinaryRow() = default;

bool TMysqlBinaryRow::Bind()
{
    // assign zeroes every MYSQL_BIND, so fields left unset here keep their defaults.
    FBinds.assign(FColumns.size(), MYSQL_BIND {});
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        TColumn& column = FColumns[i];
        MYSQL_BIND& bind = FBinds[i];
        bind.is_null = &column.Null;
        bind.error = &column.Error;
        bind.length = &column.Length;
        switch (column.Kind) {
        case TKind::Single:
            bind.buffer_type = MYSQL_TYPE_FLOAT;
            bind.buffer = &column.Single;
            break;
        case TKind::Double:
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &column.Double;
            break;
        case TKind::Date:
        case TKind::DateTime:
        case TKind::Time:
            bind.buffer_type = column.Kind == TKind::Date ? MYSQL_TYPE_DATE
                : column.Kind == TKind::Time              ? MYSQL_TYPE_TIME
                                                          : MYSQL_TYPE_DATETIME;
            bind.buffer = &column.Time;
            bind.buffer_length = sizeof(MYSQL_TIME);
            break;
        case TKind::Bytes:
            bind.buffer_type = MYSQL_TYPE_STRING;
            // The bind points into the vector. If Bytes grows, the bind must be set again, which
            // FetchTruncated does.
            bind.buffer = column.Bytes.data();
            bind.buffer_length = (unsigned long)column.Bytes.size();
            break;
        }
    }
    // The client library returns 0 when it accepts the bindings.
    return mysql_stmt_bind_result(FStatement, FBinds.data()) == 0;
}

TMysqlBinaryRow::TFetch TMysqlBinaryRow::Fetch()
{
    // mysql_stmt_fetch returns 0 for a row, MYSQL_NO_DATA at the end, 1 on error, and
    // MYSQL_DATA_TRUNCATED when some value did not fit its buffer.
    const int status = mysql_stmt_fetch(FStatement);
    if (status == MYSQL_NO_DATA)
        return TFetch::End;
    if (status == 1)
        return TFetch::Failed;
    if (status == MYSQL_DATA_TRUNCATED && !FetchTruncated())
        return TFetch::Failed;
    // Formatting waits until truncated values have been read in full.
    for (TColumn& column : FColumns)
        if (!column.Null)
            Format(column);
    return TFetch::Row;
}

// A value longer than its buffer: the buffer grows to it and the value is read again, and the
// column stays bound to the larger buffer for the rows that follow.
bool TMysqlBinaryRow::FetchTruncated()
{
    bool rebind = false;
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        TColumn& column = FColumns[i];
        // Only Bytes columns can be too small. For example, a 300-byte value in a 256-byte buffer
        // reports Length 300, so the buffer grows to 300 and the column is read again from offset
        // 0.
        if (column.Kind != TKind::Bytes || column.Null || column.Length <= column.Bytes.size())
            continue;
        column.Bytes.resize(column.Length);
        MYSQL_BIND& bind = FBinds[i];
        bind.buffer = column.Bytes.data();
        bind.buffer_length = (unsigned long)column.Bytes.size();
        if (mysql_stmt_fetch_column(FStatement, &bind, unsigned(i), 0) != 0)
            return false;
        rebind = true;
    }
    // bind_result is redone only when some buffer moved, because the statement still holds the old
    // buffer addresses.
    return !rebind || mysql_stmt_bind_result(FStatement, FBinds.data()) == 0;
}

void TMysqlBinaryRow::Format(TColumn& column)
{
    // Columns other than Bytes use their Bytes vector (40 characters) as the buffer for their
    // text.
    char* out = column.Bytes.data();
    char* const end = out + column.Bytes.size();
    switch (column.Kind) {
    case TKind::Bytes:
        // A Bytes value already is its text. It keeps the length it was received with.
        column.TextLength = column.Length;
        return;
    case TKind::Single:
        // to_chars without a precision gives the shortest text that reads back as the same float.
        // For example, 16777216 prints as "16777216".
        column.TextLength = (unsigned long)(std::to_chars(out, end, column.Single).ptr - out);
        return;
    case TKind::Double:
        column.TextLength = (unsigned long)(std::to_chars(out, end, column.Double).ptr - out);
        return;
    case TKind::Date:
    case TKind::DateTime:
    case TKind::Time:
        break;
    }
    const MYSQL_TIME& t = column.Time;
    int length = 0;
    const auto size = std::size_t(end - out);
    if (column.Kind == TKind::Date) {
        length = std::snprintf(out, size, "%04u-%02u-%02u", t.year, t.month, t.day);
    } else if (column.Kind == TKind::DateTime) {
        length = std::snprintf(out, size, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
            t.minute, t.second);
    } else {
        // A TIME may span days (up to 838 hours); the server prints them as hours.
        length = std::snprintf(out, size, "%s%02u:%02u:%02u", t.neg ? "-" : "", t.day * 24 + t.hour, t.minute,
            t.second);
    }
    if (column.Decimals > 0) {
        std::array<char, 8> fraction {};
        // second_part holds microseconds and is printed as six digits, then cut to Decimals
        // digits. For example, 120000 with Decimals 3 gives ".120".
        std::snprintf(fraction.data(), fraction.size(), "%06lu", t.second_part % 1000000);
        length += std::snprintf(out + length, size - std::size_t(length), ".%.*s", int(column.Decimals),
            fraction.data());
    }
    column.TextLength = (unsigned long)length;
}

bool TMysqlBinaryRow::IsNull(int column) const
{
    return FColumns[std::size_t(column)].Null != 0;
}

QByteArrayView TMysqlBinaryRow::Value(int column) const
{
    const TColumn& value = FColumns[std::size_t(column)];
    // A null column keeps the text of an earlier row here, so IsNull is checked first.
    return QByteArrayView(value.Bytes.data(), qsizetype(value.TextLength));
}

bool HasSingleColumn(st_mysql_res* metadata)
{
    // The scan stops at the first FLOAT field, and metadata with no fields gives false.
    const unsigned count = mysql_num_fields(metadata);
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
    for (unsigned i = 0; i < count; ++i)
        if (fields[i].type == MYSQL_TYPE_FLOAT)
            return true;
    return false;
}
