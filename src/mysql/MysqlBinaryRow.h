#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <memory>
#include <vector>

// The rows of an executed prepared statement, read through the binary protocol, every value
// handed on as text. It exists for FLOAT columns: the server's text of a FLOAT keeps six digits
// (16777216 prints as 16777200), while its four bytes in the binary protocol are exact. FLOAT and
// DOUBLE become the shortest text that reads back as the same number; dates and times the text
// the server prints for them; every other value the bytes the server sends.

struct st_mysql_stmt;
struct st_mysql_res;
struct st_mysql_bind;

struct TMysqlStmtClose {
    void operator()(st_mysql_stmt* statement) const noexcept;
};
using TMysqlStmt = std::unique_ptr<st_mysql_stmt, TMysqlStmtClose>;

class TMysqlBinaryRow {
public:
    enum class TFetch { Row, End, Failed };

    // metadata: the statement's result metadata (mysql_stmt_result_metadata), read here only.
    TMysqlBinaryRow(st_mysql_stmt* statement, st_mysql_res* metadata);
    ~TMysqlBinaryRow();
    TMysqlBinaryRow(const TMysqlBinaryRow&) = delete;
    TMysqlBinaryRow& operator=(const TMysqlBinaryRow&) = delete;

    // Binds the columns; false when the client library refuses (its error is on the statement).
    bool Bind();
    // The next row; Failed leaves the error on the statement.
    TFetch Fetch();
    bool IsNull(int column) const;
    // The current row's value as text bytes; valid until the next Fetch.
    QByteArrayView Value(int column) const;

private:
    struct TColumn;

    bool FetchTruncated();
    void Format(TColumn& column);

    st_mysql_stmt* FStatement;
    std::vector<TColumn> FColumns;
    std::vector<st_mysql_bind> FBinds;
};

// Whether any column of the metadata is a FLOAT, whose text the server shortens.
bool HasSingleColumn(st_mysql_res* metadata);
