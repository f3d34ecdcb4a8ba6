#include "mysql/MysqlProvider.h"

#include "dbaccess/DBProvider.h"
#include "mysql/MysqlBinaryRow.h"
#include "mysql/MysqlHandle.h"
#include "mysql/MysqlReadAhead.h"
#include "mysql/MysqlTls.h"
#include "platform/TcpKeepAlive.h"
#include "platform/TextConverter.h"

#include <QRegularExpression>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

const QString kMysqlProviderName = QStringLiteral("MySQL");

namespace {

QString FromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Errors after which the session cannot be used again. Over TLS a link the server closed reads
// as a TLS error ("unexpected eof while reading").
bool IsLinkLost(unsigned error)
{
    return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST || error == CR_SERVER_LOST_EXTENDED
        || error == ER_CONNECTION_KILLED || error == ER_SERVER_SHUTDOWN || error == CR_SSL_CONNECTION_ERROR;
}

// How a column's bytes become text.
enum class TDecode : unsigned char { Utf8, Latin1, Bit };

class TMysqlCursor;

class TMysqlSession : public TDBProviderSession {
public:
    // timeout: the seconds a read or write waits for the server (0: no limit), named with the
    // server when the link is lost.
    TMysqlSession(TMysqlHandle mysql, TDBConnectSettings settings, QString server, unsigned timeout)
        : FMysql(std::move(mysql))
        , FServerVersion(FromUtf8(mysql_get_server_info(FMysql.get())))
        , FSettings(std::move(settings))
        , FServer(std::move(server))
        , FTimeout(timeout)
    {
    }

    QString ServerVersion() const override { return FServerVersion; }
    QString ClientVersion() const override { return FromUtf8(mysql_get_client_info()); }
    bool IsAlive() const override { return FAlive; }

    std::unique_ptr<TDBProviderCommand> Prepare(const TDBStatement& statement, const TDBOptions& queryOptions) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool ChangeDatabase(const QString& database) override;
    qint64 LoadStream(
        const QString& sql, const std::function<qsizetype(char*, qsizetype)>& read, QStringList& warnings) override;
    std::unique_ptr<TDBProviderCursor> MetaData(const QString& kind, const TDBOptions& restrictions) override;

    MYSQL* Handle() const { return FMysql.get(); }
    // Sends a statement; returns its streaming result, or nullptr with affected set.
    std::unique_ptr<TDBProviderCursor> Run(const QByteArray& sql, qint64& affected, bool readAhead = false);
    // Runs a statement whose result has a FLOAT column through the binary protocol, whose values
    // of them are exact; nullptr (nothing run) for any other statement.
    std::unique_ptr<TDBProviderCursor> RunExact(const QByteArray& sql);
    // The columns of the statement's result as the server describes them when it prepares the
    // statement, which runs nothing (a view is not evaluated); an empty result. nullptr when the
    // server cannot prepare it, or it gives no rows.
    std::unique_ptr<TDBProviderCursor> DescribeResult(const QByteArray& sql);
    // Refuses a statement while a result is still being read.
    void CheckIdle() const;
    // Before a statement other than a description runs: refuses it as CheckIdle does, and forgets
    // the last description (the statement may change what it described).
    void BeginStatement()
    {
        CheckIdle();
        FDescribedSql.clear();
    }
    void AppendEscaped(QByteArray& sql, const QByteArray& utf8) const;
    // The current error of the handle as an exception; a lost link marks the session dead.
    TDBException Error();
    [[noreturn]] void Fail() { throw Error(); }
    // Reads off the results that follow the first (a CALL ends with one more); returns the
    // failure of a later one (a procedure may fail after it returned rows).
    std::optional<TDBException> SkipMoreResults();
    void ReaderStarted(const TDBProviderCursor* reader) { FReader = reader; }
    void ReaderFinished() { FReader = nullptr; }
    // Ends the statement running on this session from a short second connection, so that a result
    // left early is not read to its end first; false when the server could not be asked.
    bool KillRunningStatement() const;

private:
    // Cursors hold a reference to the session and are closed before it, so their results go
    // before the connection.
    TMysqlHandle FMysql;
    QString FServerVersion;
    TDBConnectSettings FSettings; // for the second connection that ends a running statement
    QString FServer; // host:port
    unsigned FTimeout = 0;
    bool FAlive = true;
    const TDBProviderCursor* FReader = nullptr; // the result being streamed, if any
    // The last statement described, while no other statement has run since: the steps that
    // prepare an item ask for a table's columns more than once in a row.
    QByteArray FDescribedSql;
    std::vector<TDBFieldDef> FDescribed;
};

// A streaming result (mysql_use_result). Plainly it reads one row ahead: the current row is
// copied out of the network buffer and the next one is fetched. With read-ahead a thread of its
// own fetches batches of rows meanwhile. Either way the session is free again as soon as the
// last row is current (a one-row result frees it at once).
class TMysqlCursor : public TDBProviderCursor {
public:
    TMysqlCursor(TMysqlSession& session, TMysqlResult result, bool readAhead);
    ~TMysqlCursor() override { Finish(); }

    const std::vector<TDBFieldDef>& Fields() const override { return FFields; }
    bool Fetch() override;
    bool IsNull(int column) const override { return Value(column).Length < 0; }
    QString Text(int column) const override;
    bool TextInto(int column, QString& text) const override;
    QByteArray Bytes(int column) const override;
    bool Utf8Bytes(int column, QByteArrayView& bytes) const override;
    // Read ahead, once the last row has arrived (a short result arrives whole when it opens):
    // all of them. The conversions' reader counts a small table so.
    qint64 KnownRowCount() const override
    {
        return FReadAhead && FEndReached && !FDeferredError ? FRowsArrived : -1;
    }

private:
    using TValue = TMysqlRowBatch::TValue;

    const TValue& Value(int column) const;
    void Start();
    bool FetchPending();
    bool FetchAhead();
    bool End();
    void Advance();
    void Finish();

    TMysqlSession& FSession;
    TMysqlResult FResult; // declared before FAhead: the thread ends before the result goes
    bool FReadAhead;
    bool FStarted = false;
    bool FEndReached = false; // the last row (or a failure) came: nothing is left to end
    MYSQL_ROW FPending = nullptr; // the next row, still in the network buffer
    unsigned long* FPendingLengths = nullptr;
    std::unique_ptr<TMysqlReadAhead> FAhead; // while the thread may still use the connection
    std::optional<TDBException> FDeferredError; // a failure met while reading ahead
    std::unique_ptr<TMysqlRowBatch> FBatch; // holds the current row
    qsizetype FRow = -1; // the current row in FBatch; -1 for none
    qint64 FRowsArrived = 0; // taken from the connection so far
    std::vector<TDBFieldDef> FFields;
    std::vector<TDecode> FDecode;
};

// A statement whose ":name" parameters are replaced by escaped literals at each execution.
class TMysqlCommand : public TDBProviderCommand {
public:
    TMysqlCommand(TMysqlSession& session, const TDBStatement& statement, bool readAhead = false,
        bool columnsOnly = false, bool exactFloats = false);

    std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) override;
    qint64 RowsAffected() const override { return FAffected; }

private:
    void AppendLiteral(const TDBParam& param);

    TMysqlSession& FSession;
    std::vector<QByteArray> FPieces; // the UTF-8 text around the parameters, one more than FRefIndexes
    std::vector<int> FRefIndexes;
    qsizetype FParamCount;
    QByteArray FBuffer; // reused between executions
    qint64 FAffected = -1;
    bool FReadAhead;
    bool FColumnsOnly; // only the result's columns are wanted: described where the server can
    bool FExactFloats; // FLOAT values are wanted exact, not as the server's six-digit text
};

// ---- field description

int MaxCharLength(unsigned charsetNr)
{
    const MARIADB_CHARSET_INFO* info = mariadb_get_charset_by_nr(charsetNr);
    return info && info->char_maxlen > 0 ? int(info->char_maxlen) : 1;
}

TDBFieldDef DescribeField(const MYSQL_FIELD& field, TDecode& decode)
{
    TDBFieldDef def;
    def.Name = QString::fromUtf8(field.name, int(field.name_length));
    def.Required = (field.flags & NOT_NULL_FLAG) != 0;
    const bool binary = field.charsetnr == 63;
    const bool isUnsigned = (field.flags & UNSIGNED_FLAG) != 0;
    const int chars = int(field.length / unsigned(MaxCharLength(field.charsetnr)));
    decode = TDecode::Utf8;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        def.DataType = TFieldType::ftInteger;
        break;
    case MYSQL_TYPE_LONG:
        def.DataType = isUnsigned ? TFieldType::ftLargeint : TFieldType::ftInteger;
        break;
    case MYSQL_TYPE_LONGLONG:
        // Unsigned values up to 18446744073709551615 do not fit a signed 64-bit integer: they are
        // an exact decimal of 20 digits.
        def.DataType = isUnsigned ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
        def.Precision = isUnsigned ? 20 : 0;
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        // Exact decimals keep every digit: never a floating-point type.
        def.DataType = TFieldType::ftFMTBcd;
        def.Scale = int(field.decimals);
        def.Precision = int(field.length) - (field.decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        break;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        def.DataType = TFieldType::ftFloat;
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        def.DataType = TFieldType::ftDate;
        break;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        def.DataType = TFieldType::ftTime;
        def.Scale = field.decimals <= 6 ? int(field.decimals) : 0; // digits of the fraction of a second
        break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        def.DataType = TFieldType::ftDateTime;
        def.Scale = field.decimals <= 6 ? int(field.decimals) : 0; // digits of the fraction of a second
        break;
    case MYSQL_TYPE_BIT:
        def.DataType = field.length == 1 ? TFieldType::ftBoolean : TFieldType::ftLargeint;
        decode = TDecode::Bit;
        break;
    case MYSQL_TYPE_STRING:
        if ((field.flags & (ENUM_FLAG | SET_FLAG)) != 0) {
            def.DataType = TFieldType::ftString;
            def.Size = chars;
        } else if (binary) {
            def.DataType = TFieldType::ftBytes;
            def.Size = int(field.length);
        } else {
            def.DataType = TFieldType::ftFixedChar;
            def.Size = chars;
        }
        break;
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        def.DataType = binary ? TFieldType::ftVarBytes : TFieldType::ftString;
        def.Size = binary ? int(field.length) : chars;
        break;
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        def.DataType = TFieldType::ftString;
        def.Size = chars;
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        def.DataType = binary ? TFieldType::ftBlob : TFieldType::ftMemo;
        break;
    case MYSQL_TYPE_JSON:
        // MySQL 8 labels JSON with the binary character set, yet its text is always UTF-8.
        def.DataType = TFieldType::ftMemo;
        return def;
    case MYSQL_TYPE_GEOMETRY:
        def.DataType = TFieldType::ftBlob;
        break;
    default:
        def.DataType = TFieldType::ftString;
        def.Size = chars;
        break;
    }
    if (binary
        && (def.DataType == TFieldType::ftBytes || def.DataType == TFieldType::ftVarBytes
            || def.DataType == TFieldType::ftBlob))
        decode = TDecode::Latin1;
    return def;
}

// ---- TMysqlCursor

TMysqlCursor::TMysqlCursor(TMysqlSession& session, TMysqlResult result, bool readAhead)
    : FSession(session)
    , FResult(std::move(result))
    , FReadAhead(readAhead)
{
    const unsigned count = mysql_num_fields(FResult.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(FResult.get());
    FFields.reserve(count);
    FDecode.resize(count);
    for (unsigned i = 0; i < count; ++i)
        FFields.push_back(DescribeField(fields[i], FDecode[i]));
}

const TMysqlCursor::TValue& TMysqlCursor::Value(int column) const
{
    static constexpr TValue null {};
    return FRow < 0 ? null : FBatch->Value(FRow, column);
}

void TMysqlCursor::Start()
{
    FStarted = true;
    if (FReadAhead) {
        FAhead = std::make_unique<TMysqlReadAhead>(FSession.Handle(), FResult.get());
        return;
    }
    FBatch = std::make_unique<TMysqlRowBatch>(qsizetype(FFields.size()));
    Advance();
}

void TMysqlCursor::Finish()
{
    // A result still open here is left before its end (a stop, a closed view): the server would
    // send every remaining row, and freeing the result reads them all. Ended on the server first,
    // only what is already under way arrives; the reading thread, which may wait for a row, gets
    // the end at once too.
    if (FResult && !FEndReached)
        FSession.KillRunningStatement();
    // The thread ends before anything else touches the connection.
    FAhead.reset();
    FPending = nullptr;
    if (!FResult)
        return;
    // Reads off the rows not fetched yet, one at a time, without keeping them.
    FResult.reset();
    FSession.ReaderFinished();
    std::optional<TDBException> later = FSession.SkipMoreResults();
    if (later && !FDeferredError)
        FDeferredError = std::move(later);
}

void TMysqlCursor::Advance()
{
    FPending = FResult ? mysql_fetch_row(FResult.get()) : nullptr;
    if (FPending) {
        FPendingLengths = mysql_fetch_lengths(FResult.get());
        return;
    }
    if (FResult && mysql_errno(FSession.Handle()) != 0)
        FDeferredError = FSession.Error();
    FEndReached = true;
    Finish();
}

bool TMysqlCursor::FetchPending()
{
    if (!FPending)
        return false;
    FBatch->Clear();
    FBatch->AppendRow(FPending, FPendingLengths);
    FRow = 0;
    Advance();
    return true;
}

bool TMysqlCursor::FetchAhead()
{
    if (FBatch && FRow + 1 < FBatch->Rows()) {
        ++FRow;
        return true;
    }
    FRow = -1;
    while (FAhead) {
        try {
            FBatch = FAhead->Next(std::move(FBatch));
        } catch (...) {
            Finish();
            throw;
        }
        FRowsArrived += FBatch->Rows();
        if (FBatch->Last) {
            // The thread has ended: the connection is this thread's again.
            if (FBatch->ReadFailed)
                FDeferredError = FSession.Error();
            FEndReached = true;
            Finish();
        }
        if (FBatch->Rows() > 0) {
            FRow = 0;
            return true;
        }
    }
    return false;
}

bool TMysqlCursor::End()
{
    FRow = -1;
    if (FDeferredError) {
        const TDBException error = *FDeferredError;
        FDeferredError.reset();
        throw error;
    }
    return false;
}

bool TMysqlCursor::Fetch()
{
    if (!FStarted)
        Start();
    if (FReadAhead ? FetchAhead() : FetchPending())
        return true;
    return End();
}

// A value's bytes as text, decoded as its column says.
void DecodeInto(TDecode decode, QByteArrayView bytes, QString& text)
{
    switch (decode) {
    case TDecode::Utf8:
        AssignUtf8(text, bytes);
        return;
    case TDecode::Latin1:
        AssignLatin1(text, bytes);
        return;
    case TDecode::Bit: {
        quint64 number = 0;
        for (const char byte : bytes)
            number = (number << 8) | quint8(byte);
        text = QString::number(number);
        return;
    }
    }
}

QString TMysqlCursor::Text(int column) const
{
    QString text;
    TextInto(column, text);
    return text;
}

bool TMysqlCursor::TextInto(int column, QString& text) const
{
    const TValue& value = Value(column);
    if (value.Length < 0)
        return false;
    // An empty value has a pointer too, so it stays empty text apart from NULL.
    DecodeInto(FDecode[std::size_t(column)], QByteArrayView(FBatch->Bytes(value), value.Length), text);
    return true;
}

bool TMysqlCursor::Utf8Bytes(int column, QByteArrayView& bytes) const
{
    const TValue& value = Value(column);
    if (value.Length < 0 || FDecode[std::size_t(column)] != TDecode::Utf8)
        return false;
    bytes = QByteArrayView(FBatch->Bytes(value), value.Length);
    return true;
}

QByteArray TMysqlCursor::Bytes(int column) const
{
    const TValue& value = Value(column);
    return value.Length < 0 ? QByteArray() : QByteArray(FBatch->Bytes(value), value.Length);
}

// ---- TMysqlStmtCursor

// A result read through the binary protocol (see mysql/MysqlBinaryRow.h), streamed like a
// TMysqlCursor: the statement holds the connection until its last row, and one left early is
// ended on the server first.
class TMysqlStmtCursor : public TDBProviderCursor {
public:
    TMysqlStmtCursor(TMysqlSession& session, TMysqlStmt statement, TMysqlResult metadata)
        : FSession(session)
        , FStatement(std::move(statement))
        , FRow(FStatement.get(), metadata.get())
    {
        const unsigned count = mysql_num_fields(metadata.get());
        const MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
        FFields.reserve(count);
        FDecode.resize(count);
        for (unsigned i = 0; i < count; ++i)
            FFields.push_back(DescribeField(fields[i], FDecode[i]));
    }
    ~TMysqlStmtCursor() override { Finish(); }

    bool Bind() { return FRow.Bind(); }
    const std::vector<TDBFieldDef>& Fields() const override { return FFields; }
    bool Fetch() override;
    bool IsNull(int column) const override { return !FOnRow || FRow.IsNull(column); }
    QString Text(int column) const override;
    bool TextInto(int column, QString& text) const override;
    QByteArray Bytes(int column) const override;

private:
    void Finish();

    TMysqlSession& FSession;
    TMysqlStmt FStatement;
    TMysqlBinaryRow FRow;
    bool FOnRow = false;
    bool FEndReached = false;
    std::vector<TDBFieldDef> FFields;
    std::vector<TDecode> FDecode;
};

TDBException StatementError(MYSQL_STMT* statement)
{
    return TDBException(FromUtf8(mysql_stmt_error(statement)), int(mysql_stmt_errno(statement)),
        FromUtf8(mysql_stmt_sqlstate(statement)));
}

bool TMysqlStmtCursor::Fetch()
{
    FOnRow = false;
    if (FEndReached)
        return false;
    switch (FRow.Fetch()) {
    case TMysqlBinaryRow::TFetch::Row:
        FOnRow = true;
        return true;
    case TMysqlBinaryRow::TFetch::End:
        FEndReached = true;
        Finish();
        return false;
    case TMysqlBinaryRow::TFetch::Failed:
        break;
    }
    FEndReached = true;
    const bool lost = IsLinkLost(mysql_stmt_errno(FStatement.get()));
    const TDBException error = lost ? FSession.Error() : StatementError(FStatement.get());
    Finish();
    throw error;
}

void TMysqlStmtCursor::Finish()
{
    if (!FStatement)
        return;
    if (!FEndReached)
        FSession.KillRunningStatement();
    FStatement.reset(); // reads off what is still on its way
    FSession.ReaderFinished();
}

QString TMysqlStmtCursor::Text(int column) const
{
    QString text;
    TextInto(column, text);
    return text;
}

bool TMysqlStmtCursor::TextInto(int column, QString& text) const
{
    if (IsNull(column))
        return false;
    DecodeInto(FDecode[std::size_t(column)], FRow.Value(column), text);
    return true;
}

QByteArray TMysqlStmtCursor::Bytes(int column) const
{
    return IsNull(column) ? QByteArray() : FRow.Value(column).toByteArray();
}

// ---- TMysqlCommand

TMysqlCommand::TMysqlCommand(
    TMysqlSession& session, const TDBStatement& statement, bool readAhead, bool columnsOnly, bool exactFloats)
    : FSession(session)
    , FRefIndexes(statement.RefParamIndexes())
    , FParamCount(statement.ParamNames().size())
    , FReadAhead(readAhead)
    , FColumnsOnly(columnsOnly)
    , FExactFloats(exactFloats)
{
    const QString& text = statement.Text();
    qsizetype from = 0;
    for (const TSqlParamRef& ref : statement.ParamRefs()) {
        FPieces.push_back(text.mid(from, ref.Position - from).toUtf8());
        from = ref.Position + ref.Length;
    }
    FPieces.push_back(text.mid(from).toUtf8());
}

void TMysqlCommand::AppendLiteral(const TDBParam& param)
{
    switch (param.Kind()) {
    case TDBValueKind::Null:
        FBuffer.append("NULL");
        break;
    case TDBValueKind::Integer:
        FBuffer.append(QByteArray::number(param.AsInteger()));
        break;
    case TDBValueKind::Double: {
        const double value = param.AsDouble();
        if (!std::isfinite(value))
            throw TException(QStringLiteral("Parameter \"%1\": MySQL cannot store the number %2")
                                 .arg(param.Name(), QString::number(value)));
        FBuffer.append(QByteArray::number(value, 'g', 17));
        break;
    }
    case TDBValueKind::Text:
        FBuffer.append('\'');
        FSession.AppendEscaped(FBuffer, param.TextValue().toUtf8());
        FBuffer.append('\'');
        break;
    case TDBValueKind::Bytes:
        // Hexadecimal literals pass any bytes, whatever the connection's character set.
        FBuffer.append("X'");
        FBuffer.append(param.AsBytes().toHex());
        FBuffer.append('\'');
        break;
    }
}

std::unique_ptr<TDBProviderCursor> TMysqlCommand::Execute(const std::vector<TDBParam>& params)
{
    if (qsizetype(params.size()) != FParamCount)
        throw TException(QStringLiteral("The statement needs %1 parameter values, %2 were given")
                             .arg(FParamCount)
                             .arg(params.size()));
    // Before escaping: that reads the connection, which a read-ahead thread may be using.
    FSession.CheckIdle();
    FBuffer.resize(0);
    FBuffer.append(FPieces[0]);
    for (std::size_t i = 0; i < FRefIndexes.size(); ++i) {
        AppendLiteral(params[std::size_t(FRefIndexes[i])]);
        FBuffer.append(FPieces[i + 1]);
    }
    FAffected = -1;
    if (FColumnsOnly) {
        if (std::unique_ptr<TDBProviderCursor> described = FSession.DescribeResult(FBuffer))
            return described;
    }
    if (FExactFloats) {
        if (std::unique_ptr<TDBProviderCursor> exact = FSession.RunExact(FBuffer))
            return exact;
    }
    return FSession.Run(FBuffer, FAffected, FReadAhead);
}

// ---- TMysqlSession

void TMysqlSession::CheckIdle() const
{
    if (FReader)
        throw TException(QStringLiteral("Another query on this connection is still reading its rows; "
                                        "close it before running a new statement"));
}

TDBException TMysqlSession::Error()
{
    const unsigned code = mysql_errno(FMysql.get());
    QString message = FromUtf8(mysql_error(FMysql.get()));
    if (IsLinkLost(code)) {
        FAlive = false;
        // What happened first, the client library's words (often a TLS or socket error) after it.
        if (FTimeout > 0)
            message = QStringLiteral("The MySQL server %1 sent or took nothing for %2 seconds (mysql_timeout), or the "
                                     "connection to it was lost (%3); check the server and the network, then run again")
                          .arg(FServer)
                          .arg(FTimeout)
                          .arg(message);
    }
    return TDBException(message, int(code), FromUtf8(mysql_sqlstate(FMysql.get())));
}

void TMysqlSession::AppendEscaped(QByteArray& sql, const QByteArray& utf8) const
{
    const qsizetype start = sql.size();
    sql.resize(start + utf8.size() * 2 + 1);
    const unsigned long written
        = mysql_real_escape_string(FMysql.get(), sql.data() + start, utf8.constData(), (unsigned long)utf8.size());
    sql.resize(start + qsizetype(written));
}

std::optional<TDBException> TMysqlSession::SkipMoreResults()
{
    while (mysql_more_results(FMysql.get())) {
        const int next = mysql_next_result(FMysql.get());
        if (next > 0)
            return Error();
        if (next != 0)
            break;
        const TMysqlResult skipped(mysql_use_result(FMysql.get())); // freed at once, rows unread
    }
    return std::nullopt;
}

std::unique_ptr<TDBProviderCursor> TMysqlSession::Run(const QByteArray& sql, qint64& affected, bool readAhead)
{
    BeginStatement();
    if (mysql_real_query(FMysql.get(), sql.constData(), (unsigned long)sql.size()) != 0)
        Fail();
    TMysqlResult result(mysql_use_result(FMysql.get()));
    if (!result) {
        if (mysql_field_count(FMysql.get()) != 0)
            Fail();
        affected = qint64(mysql_affected_rows(FMysql.get()));
        if (std::optional<TDBException> later = SkipMoreResults())
            throw *later;
        return nullptr;
    }
    affected = -1;
    auto cursor = std::make_unique<TMysqlCursor>(*this, std::move(result), readAhead);
    FReader = cursor.get();
    return cursor;
}

// ---- local streams

namespace {

// What a LOAD DATA LOCAL statement reads: only the stream of the statement that runs, whatever
// file name the server asks for.
struct TLocalStream {
    const std::function<qsizetype(char*, qsizetype)>* Read = nullptr;
    QByteArray Failure;
};

int RefuseLocalInit(void** data, const char*, void*)
{
    *data = nullptr;
    return 1;
}

int RefuseLocalRead(void*, char*, unsigned int)
{
    return -1;
}

void LocalEnd(void*) { }

int RefuseLocalError(void*, char* message, unsigned int size)
{
    qstrncpy(message, "This program sends the server no local files", size);
    return CR_UNKNOWN_ERROR;
}

int StreamInit(void** data, const char*, void* stream)
{
    *data = stream;
    return 0;
}

int StreamRead(void* data, char* buffer, unsigned int size)
{
    auto* stream = static_cast<TLocalStream*>(data);
    try {
        return int((*stream->Read)(buffer, qsizetype(size)));
    } catch (const TException& error) {
        stream->Failure = error.Message().toUtf8();
    } catch (const std::exception& error) {
        stream->Failure = QByteArray(error.what());
    }
    return -1;
}

int StreamError(void* data, char* message, unsigned int size)
{
    const auto* stream = static_cast<const TLocalStream*>(data);
    qstrncpy(message, stream && !stream->Failure.isEmpty() ? stream->Failure.constData() : "The rows could not be read",
        size);
    return CR_UNKNOWN_ERROR;
}

// Every connection refuses the server's requests for local files, except while one of its own
// statements streams rows.
void RefuseLocalFiles(MYSQL* mysql)
{
    mysql_set_local_infile_handler(mysql, RefuseLocalInit, RefuseLocalRead, LocalEnd, RefuseLocalError, nullptr);
}

} // namespace

qint64 TMysqlSession::LoadStream(
    const QString& sql, const std::function<qsizetype(char*, qsizetype)>& read, QStringList& warnings)
{
    BeginStatement();
    MYSQL* mysql = FMysql.get();
    TLocalStream stream;
    stream.Read = &read;
    mysql_set_local_infile_handler(mysql, StreamInit, StreamRead, LocalEnd, StreamError, &stream);
    const QByteArray text = sql.toUtf8();
    const int failed = mysql_real_query(mysql, text.constData(), (unsigned long)text.size());
    RefuseLocalFiles(mysql);
    if (failed != 0) {
        if (!stream.Failure.isEmpty())
            throw TException(QString::fromUtf8(stream.Failure));
        Fail();
    }
    const qint64 affected = qint64(mysql_affected_rows(mysql));
    if (mysql_warning_count(mysql) > 0) {
        qint64 ignored = 0;
        std::unique_ptr<TDBProviderCursor> said = Run(QByteArrayLiteral("show warnings"), ignored);
        while (said && said->Fetch())
            warnings << said->Text(0) + u' ' + said->Text(1) + QStringLiteral(": ") + said->Text(2);
    }
    return affected;
}

std::unique_ptr<TDBProviderCursor> TMysqlSession::RunExact(const QByteArray& sql)
{
    BeginStatement();
    TMysqlStmt statement(mysql_stmt_init(FMysql.get()));
    // What cannot be prepared, or gives no FLOAT, runs as usual in the text protocol.
    if (!statement || mysql_stmt_prepare(statement.get(), sql.constData(), (unsigned long)sql.size()) != 0)
        return nullptr;
    TMysqlResult metadata(mysql_stmt_result_metadata(statement.get()));
    if (!metadata || !HasSingleColumn(metadata.get()))
        return nullptr;
    if (mysql_stmt_execute(statement.get()) != 0) {
        if (IsLinkLost(mysql_stmt_errno(statement.get())))
            Fail();
        throw StatementError(statement.get());
    }
    auto cursor = std::make_unique<TMysqlStmtCursor>(*this, std::move(statement), std::move(metadata));
    FReader = cursor.get();
    if (!cursor->Bind())
        throw TException(QStringLiteral("The client library cannot read this result's columns"));
    return cursor;
}

namespace {

// What a description is kept under: a whole table's select, asked for with or without the false
// condition and the limit that keep a statement that is run from returning rows ("select * from
// `t` where 1=0" and "... LIMIT 0"), has the columns of the table's plain select.
QByteArray DescribedKey(const QByteArray& sql)
{
    static const QRegularExpression tableSelect(
        QStringLiteral("\\A(select \\* from (?:`[^`]+`\\.)?`[^`]+`)(?: where 1=0)?(?:\\nLIMIT 0)?\\z"));
    const QRegularExpressionMatch match = tableSelect.match(QString::fromUtf8(sql));
    return match.hasMatch() ? match.captured(1).toUtf8() : sql;
}

} // namespace

std::unique_ptr<TDBProviderCursor> TMysqlSession::DescribeResult(const QByteArray& sql)
{
    CheckIdle();
    const QByteArray key = DescribedKey(sql);
    if (!FDescribedSql.isEmpty() && FDescribedSql == key)
        return std::make_unique<TDBMemoryCursor>(FDescribed);
    FDescribedSql.clear();
    const TMysqlStmt statement(mysql_stmt_init(FMysql.get()));
    // A statement the server cannot prepare (several at once, some administrative ones) is run
    // instead; a lost link then shows in that run.
    if (!statement || mysql_stmt_prepare(statement.get(), sql.constData(), (unsigned long)sql.size()) != 0)
        return nullptr;
    const TMysqlResult metadata(mysql_stmt_result_metadata(statement.get()));
    if (!metadata)
        return nullptr;
    const unsigned count = mysql_num_fields(metadata.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
    std::vector<TDBFieldDef> defs;
    defs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        TDecode decode = TDecode::Utf8;
        defs.push_back(DescribeField(fields[i], decode));
    }
    FDescribedSql = key;
    FDescribed = defs;
    return std::make_unique<TDBMemoryCursor>(std::move(defs));
}

std::unique_ptr<TDBProviderCommand> TMysqlSession::Prepare(
    const TDBStatement& statement, const TDBOptions& queryOptions)
{
    // Reading ahead on a thread pays off for long results read to the end (conversions).
    const bool readAhead = queryOptions.BoolValue(QStringLiteral("ReadAhead"), false);
    const bool columnsOnly = queryOptions.BoolValue(QStringLiteral("ColumnsOnly"), false);
    const bool exactFloats = queryOptions.BoolValue(QStringLiteral("ExactFloats"), false);
    return std::make_unique<TMysqlCommand>(*this, statement, readAhead, columnsOnly, exactFloats);
}

void TMysqlSession::StartTransaction()
{
    qint64 affected = 0;
    Run(QByteArrayLiteral("START TRANSACTION"), affected);
}

void TMysqlSession::Commit()
{
    BeginStatement();
    if (mysql_commit(FMysql.get()) != 0)
        Fail();
}

void TMysqlSession::Rollback()
{
    BeginStatement();
    if (mysql_rollback(FMysql.get()) != 0)
        Fail();
}

bool TMysqlSession::ChangeDatabase(const QString& database)
{
    // MySQL cannot leave a database without reconnecting.
    if (database.isEmpty())
        return false;
    BeginStatement();
    if (mysql_select_db(FMysql.get(), database.toUtf8().constData()) != 0)
        Fail();
    return true;
}

// ---- metadata

struct TMetaKind {
    const char* Name;
    QStringList Restrictions;
};

const std::vector<TMetaKind>& MetaKinds()
{
    static const std::vector<TMetaKind> kinds = {
        {"MetaDataKinds", {}},
        {"Restrictions", {QStringLiteral("METADATA_NAME")}},
        {"Tables",
            {QStringLiteral("TABLE_CATALOG"), QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"),
                QStringLiteral("TABLE_TYPE")}},
        {"Columns",
            {QStringLiteral("TABLE_CATALOG"), QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"),
                QStringLiteral("COLUMN_NAME")}},
        {"Indexes",
            {QStringLiteral("TABLE_CATALOG"), QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"),
                QStringLiteral("INDEX_NAME")}},
        {"IndexColumns",
            {QStringLiteral("TABLE_CATALOG"), QStringLiteral("TABLE_SCHEMA"), QStringLiteral("TABLE_NAME"),
                QStringLiteral("INDEX_NAME"), QStringLiteral("COLUMN_NAME")}},
    };
    return kinds;
}

// Builds "WHERE ..." with one parameter per restriction given; the schema defaults to the
// connection's current database.
class TMetaQuery {
public:
    TMetaQuery(QString select, const TDBOptions& restrictions)
        : FSql(std::move(select))
        , FRestrictions(restrictions)
    {
        QString schema = restrictions.Value(QStringLiteral("TABLE_SCHEMA")).trimmed();
        const QString catalog = restrictions.Value(QStringLiteral("TABLE_CATALOG")).trimmed();
        // MySQL has one catalog ("def"); a database name given as the catalog names the schema.
        if (schema.isEmpty() && catalog.compare(QLatin1String("def"), Qt::CaseInsensitive) != 0)
            schema = catalog;
        if (schema.isEmpty()) {
            FSql += QStringLiteral(" WHERE TABLE_SCHEMA = DATABASE()");
        } else {
            FSql += QStringLiteral(" WHERE TABLE_SCHEMA = :TABLE_SCHEMA");
            Bind(QStringLiteral("TABLE_SCHEMA"), schema);
        }
    }

    void Filter(const QString& restriction, const QString& column, const QString& value)
    {
        if (value.isEmpty())
            return;
        FSql += QStringLiteral(" AND ") + column + QStringLiteral(" = :") + restriction;
        Bind(restriction, value);
    }
    void Filter(const QString& name) { Filter(name, name, FRestrictions.Value(name)); }
    void Append(const QString& text) { FSql += text; }

    std::unique_ptr<TDBProviderCursor> Run(TMysqlSession& session, const TSqlSyntax& syntax)
    {
        const TDBStatement statement(FSql, syntax);
        std::vector<TDBParam> params;
        for (const QString& name : statement.ParamNames()) {
            params.emplace_back(name);
            params.back().SetText(FValues.Value(name));
        }
        TMysqlCommand command(session, statement);
        std::unique_ptr<TDBProviderCursor> cursor = command.Execute(params);
        // Metadata lists are small: hold them in memory so the session is free while they are read.
        auto rows = std::make_unique<TDBMemoryCursor>(cursor->Fields());
        const int columns = int(cursor->Fields().size());
        while (cursor->Fetch()) {
            std::vector<QVariant> values;
            values.reserve(std::size_t(columns));
            for (int i = 0; i < columns; ++i)
                values.push_back(cursor->IsNull(i) ? QVariant() : QVariant(cursor->Text(i)));
            rows->AppendRow(std::move(values));
        }
        return rows;
    }

private:
    void Bind(const QString& name, const QString& value) { FValues.SetValue(name, value); }

    QString FSql;
    const TDBOptions& FRestrictions;
    TDBOptions FValues;
};

QString TableTypeRestriction(const TDBOptions& restrictions)
{
    const QString type = restrictions.Value(QStringLiteral("TABLE_TYPE")).trimmed();
    // The generic dictionary asks for "TABLE"; MySQL calls them "BASE TABLE".
    if (type.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("BASE TABLE");
    return type;
}

std::unique_ptr<TDBProviderCursor> ListMetaKinds(const QString& kind, const TDBOptions& restrictions)
{
    if (kind.compare(QLatin1String("MetaDataKinds"), Qt::CaseInsensitive) == 0) {
        auto rows = std::make_unique<TDBMemoryCursor>(QStringList {QStringLiteral("METADATA_NAME")});
        for (const TMetaKind& k : MetaKinds())
            rows->AppendRow({QString::fromLatin1(k.Name)});
        return rows;
    }
    const QString only = restrictions.Value(QStringLiteral("METADATA_NAME"));
    auto rows = std::make_unique<TDBMemoryCursor>(
        QStringList {QStringLiteral("METADATA_NAME"), QStringLiteral("RESTRICTION_NAME")});
    for (const TMetaKind& k : MetaKinds()) {
        const QString name = QString::fromLatin1(k.Name);
        if (!only.isEmpty() && name.compare(only, Qt::CaseInsensitive) != 0)
            continue;
        for (const QString& restriction : k.Restrictions)
            rows->AppendRow({name, restriction});
    }
    return rows;
}

std::unique_ptr<TDBProviderCursor> TMysqlSession::MetaData(const QString& kind, const TDBOptions& restrictions)
{
    const auto is = [&kind](const char* name) { return kind.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("MetaDataKinds") || is("Restrictions"))
        return ListMetaKinds(kind, restrictions);
    const QString unique = QStringLiteral("CASE WHEN NON_UNIQUE = 0 THEN 1 ELSE 0 END AS `UNIQUE`");
    const QString primaryFirst = QStringLiteral(" ORDER BY TABLE_NAME, INDEX_NAME <> 'PRIMARY', INDEX_NAME");
    if (is("Tables")) {
        TMetaQuery query(QStringLiteral("SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE "
                                        "FROM information_schema.TABLES"),
            restrictions);
        query.Filter(QStringLiteral("TABLE_NAME"));
        query.Filter(QStringLiteral("TABLE_TYPE"), QStringLiteral("TABLE_TYPE"), TableTypeRestriction(restrictions));
        query.Append(QStringLiteral(" ORDER BY TABLE_NAME"));
        return query.Run(*this, TSqlSyntax::MySql());
    }
    if (is("Columns")) {
        TMetaQuery query(
            QStringLiteral("SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION AS POSITION, "
                           "DATA_TYPE, CHARACTER_MAXIMUM_LENGTH AS DATA_LENGTH, NUMERIC_PRECISION AS DATA_PRECISION, "
                           "NUMERIC_SCALE AS DATA_SCALE, CASE WHEN IS_NULLABLE = 'YES' THEN 1 ELSE 0 END AS NULLABLE, "
                           "COLUMN_DEFAULT AS DEFAULT_VALUE, COLUMN_TYPE, EXTRA, IS_NULLABLE, COLUMN_KEY "
                           "FROM information_schema.COLUMNS"),
            restrictions);
        query.Filter(QStringLiteral("TABLE_NAME"));
        query.Filter(QStringLiteral("COLUMN_NAME"));
        query.Append(QStringLiteral(" ORDER BY TABLE_NAME, ORDINAL_POSITION"));
        return query.Run(*this, TSqlSyntax::MySql());
    }
    if (is("Indexes")) {
        TMetaQuery query(QStringLiteral("SELECT DISTINCT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, ")
                + unique + QStringLiteral(", INDEX_TYPE FROM information_schema.STATISTICS"),
            restrictions);
        query.Filter(QStringLiteral("TABLE_NAME"));
        query.Filter(QStringLiteral("INDEX_NAME"));
        query.Append(primaryFirst);
        return query.Run(*this, TSqlSyntax::MySql());
    }
    if (is("IndexColumns")) {
        TMetaQuery query(QStringLiteral("SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME, "
                                        "SEQ_IN_INDEX AS COLUMN_POSITION, "
                                        "CASE WHEN COLLATION = 'D' THEN 'DESC' ELSE 'ASC' END AS SORT_ORDER, ")
                + unique + QStringLiteral(" FROM information_schema.STATISTICS"),
            restrictions);
        query.Filter(QStringLiteral("TABLE_NAME"));
        query.Filter(QStringLiteral("INDEX_NAME"));
        query.Filter(QStringLiteral("COLUMN_NAME"));
        query.Append(primaryFirst + QStringLiteral(", SEQ_IN_INDEX"));
        return query.Run(*this, TSqlSyntax::MySql());
    }
    throw TException(QStringLiteral("Unsupported metadata kind"));
}

// ---- TMysqlProvider

class TMysqlProvider : public TDBProvider {
public:
    QString Name() const override { return kMysqlProviderName; }
    const TSqlSyntax& Syntax() const override { return TSqlSyntax::MySql(); }
    std::unique_ptr<TDBProviderSession> Connect(const TDBConnectSettings& settings) override;
};

// Sets an option of a connection not yet made; a refusal would leave the connection unlike
// the one this provider promises, so it ends the connect.
void SetOption(MYSQL* mysql, mysql_option option, const char* name, const void* value)
{
    if (mysql_options(mysql, option, value) != 0)
        throw TException(QStringLiteral("Could not set the MySQL option %1. Check that the installed MariaDB "
                                        "Connector/C library (libmariadb) is complete and current, then connect again")
                             .arg(QLatin1String(name)));
}

// The seconds a read or write waits for a silent server (0: no limit).
unsigned IoTimeoutOf(const TDBConnectSettings& settings)
{
    bool ok = false;
    const unsigned seconds = settings.Options.Value(QStringLiteral("ReadTimeout")).trimmed().toUInt(&ok);
    return ok ? seconds : 0;
}

// What a failed logon means and what to do, for the failures a user meets most; the client's own
// words stay with it. The server's words lead where they are already plain (a refused password).
struct TConnectFailure {
    unsigned Error;
    bool ClientWordsFirst;
    const char* Text; // {at}: host:port, {user}, {database}, {host}
};
const TConnectFailure kConnectFailures[] = {
    {CR_CONNECTION_ERROR, false,
        "Cannot reach the MySQL server at {at}. Check that the server runs and listens on that port, and that the "
        "host and port are right"},
    {CR_CONN_HOST_ERROR, false,
        "Cannot reach the MySQL server at {at}. Check that the server runs and listens on that port, that the host "
        "and port are right and that no firewall blocks the port"},
    {CR_SERVER_LOST, false,
        "The MySQL server at {at} closed the connection while logging on. Check that the port is a MySQL server's "
        "port and that the server accepts connections from this computer"},
    {CR_UNKNOWN_HOST, false, "The server name \"{host}\" is not known. Check the server's host name or address"},
    {ER_ACCESS_DENIED_ERROR, true,
        "The MySQL server at {at} refused the user name \"{user}\" with this password: check the user name and the "
        "password and log on again"},
    {ER_DBACCESS_DENIED_ERROR, true,
        "The user \"{user}\" may not use the database \"{database}\" on the MySQL server at {at}: choose another database or "
        "ask the server's administrator for access"},
    {ER_BAD_DB_ERROR, true, "The database \"{database}\" does not exist on the MySQL server at {at}: choose one that does"},
};

QString ConnectFailureText(unsigned error, const QString& said, const TDBConnectSettings& settings, const QString& host,
    unsigned port)
{
    for (const TConnectFailure& failure : kConnectFailures) {
        if (failure.Error != error)
            continue;
        const QString text = QString::fromLatin1(failure.Text)
                                 .replace(QStringLiteral("{at}"), host + u':' + QString::number(port))
                                 .replace(QStringLiteral("{user}"), settings.Username)
                                 .replace(QStringLiteral("{database}"), settings.Database)
                                 .replace(QStringLiteral("{host}"), host);
        return failure.ClientWordsFirst ? said + QStringLiteral(". ") + text
                                        : text + QStringLiteral(" (the client said: ") + said + u')';
    }
    return said;
}

// A connected handle with this provider's options.
TMysqlHandle OpenHandle(const TDBConnectSettings& settings)
{
    static std::once_flag libraryInit;
    // A failure leaves the flag unset: the next connect tries again.
    std::call_once(libraryInit, [] {
        if (mysql_library_init(0, nullptr, nullptr) != 0)
            throw TException(QStringLiteral("Could not initialise the MySQL client library. Check that the "
                                            "installed MariaDB Connector/C library (libmariadb) is complete"));
    });

    TMysqlHandle owner(mysql_init(nullptr));
    MYSQL* mysql = owner.get();
    if (!mysql)
        throw TException(QStringLiteral("Out of memory while connecting to MySQL"));
    bool ok = false;
    const unsigned timeout = settings.Options.Value(QStringLiteral("ConnectionTimeout")).toUInt(&ok);
    const unsigned connectTimeout = ok && timeout > 0 ? timeout : 15;
    const unsigned protocol = MYSQL_PROTOCOL_TCP;
    // Bulk loads stream rows as a local file; the handler set below refuses every other request,
    // so no server can read a file of this machine.
    const unsigned localInfile = 1;
    SetOption(mysql, MYSQL_OPT_CONNECT_TIMEOUT, "MYSQL_OPT_CONNECT_TIMEOUT", &connectTimeout);
    SetOption(mysql, MYSQL_OPT_PROTOCOL, "MYSQL_OPT_PROTOCOL", &protocol);
    SetOption(mysql, MYSQL_OPT_LOCAL_INFILE, "MYSQL_OPT_LOCAL_INFILE", &localInfile);
    SetOption(mysql, MYSQL_SET_CHARSET_NAME, "MYSQL_SET_CHARSET_NAME", "utf8mb4");
    ApplyMysqlTls(mysql, settings.Options);
    // A server that stops answering ends the statement after this many seconds (none: waits).
    const unsigned ioTimeout = IoTimeoutOf(settings);
    if (ioTimeout > 0) {
        SetOption(mysql, MYSQL_OPT_READ_TIMEOUT, "MYSQL_OPT_READ_TIMEOUT", &ioTimeout);
        SetOption(mysql, MYSQL_OPT_WRITE_TIMEOUT, "MYSQL_OPT_WRITE_TIMEOUT", &ioTimeout);
    }

    const QByteArray host
        = settings.Server.trimmed().isEmpty() ? QByteArrayLiteral("localhost") : settings.Server.trimmed().toUtf8();
    const QByteArray user = settings.Username.toUtf8();
    const QByteArray password = settings.Password.toUtf8();
    const QByteArray database = settings.Database.toUtf8();
    const unsigned port = settings.Port > 0 ? unsigned(settings.Port) : 3306;
    // Found rows: an UPDATE reports the rows it matched, so "no row updated" means "no such row".
    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
    // Before the handshake too: a server may answer any statement, even one sent while connecting,
    // with a request for a local file.
    RefuseLocalFiles(mysql);
    if (!mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(),
            database.isEmpty() ? nullptr : database.constData(), port, nullptr, flags)) {
        const unsigned error = mysql_errno(mysql);
        const QString hint = error == CR_SSL_CONNECTION_ERROR ? MysqlTlsFailureHint(settings.Options, QString::fromUtf8(host)) : QString();
        const QString said = FromUtf8(mysql_error(mysql)) + hint;
        throw TDBException(ConnectFailureText(error, said, settings, QString::fromUtf8(host), port), int(error),
            FromUtf8(mysql_sqlstate(mysql)));
    }
    CheckMysqlTls(mysql, settings.Options, QString::fromUtf8(host), int(port));
    RefuseLocalFiles(mysql);
    EnableTcpKeepAlive(int(mysql_get_socket(mysql)));
    return owner;
}

std::unique_ptr<TDBProviderSession> TMysqlProvider::Connect(const TDBConnectSettings& settings)
{
    TMysqlHandle handle = OpenHandle(settings);
    const QString host = settings.Server.trimmed().isEmpty() ? QStringLiteral("localhost") : settings.Server.trimmed();
    const QString server = host + u':' + QString::number(settings.Port > 0 ? settings.Port : 3306);
    return std::make_unique<TMysqlSession>(std::move(handle), settings, server, IoTimeoutOf(settings));
}

bool TMysqlSession::KillRunningStatement() const
{
    // Through the same way as the session (an SSH tunnel forwards every connection it accepts).
    // Should the server not be reached or refuse, the rows are read off as before: slower, but
    // the session stays usable.
    if (!FAlive)
        return false;
    const unsigned long id = mysql_thread_id(FMysql.get());
    // A stop must not wait long for a server that does not answer.
    TDBConnectSettings settings = FSettings;
    bool ok = false;
    const unsigned timeout = settings.Options.Value(QStringLiteral("ConnectionTimeout")).toUInt(&ok);
    const unsigned shortTimeout = ok && timeout > 0 && timeout < 5 ? timeout : 5;
    settings.Options.SetValue(QStringLiteral("ConnectionTimeout"), QString::number(shortTimeout));
    try {
        const TMysqlHandle killer = OpenHandle(settings);
        const QByteArray sql = QByteArrayLiteral("KILL QUERY ") + QByteArray::number(quint64(id));
        return mysql_real_query(killer.get(), sql.constData(), (unsigned long)sql.size()) == 0;
    } catch (const TException&) {
        return false;
    }
}

} // namespace

TDBFieldDef DescribeMysqlField(const MYSQL_FIELD& field, bool* decodedAsText)
{
    TDecode decode = TDecode::Utf8;
    TDBFieldDef def = DescribeField(field, decode);
    if (decodedAsText)
        *decodedAsText = decode == TDecode::Utf8;
    return def;
}

void RegisterMysqlProvider()
{
    TDBProviders::Register(kMysqlProviderName, [] { return std::make_unique<TMysqlProvider>(); });
}

TMySQLConnProvider::TMySQLConnProvider()
{
    RegisterMysqlProvider();
}
