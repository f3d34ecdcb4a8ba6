// Reading a table or query result row by row through the database-access layer.
#include "convert/ConnDBReader.h"

#include "convert/DecimalText.h"
#include "convert/FieldValueBinder.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/DBScript.h"
#include "dbaccess/SqlLexer.h"
#include "log/Log.h"
#include "parse/FloatText.h"
#include "platform/Exception.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace {

const QString& NullText()
{
    static const QString null;
    return null;
}

const QString& EmptyText()
{
    // Not null: an empty value stays apart from NULL.
    static const QString empty = QStringLiteral("");
    return empty;
}

// Rows stream, read ahead on a thread where the provider can: a conversion reads them all.
void SetStreaming(TDBQuery& query)
{
    query.SetProviderOption(QStringLiteral("FetchAll"), QStringLiteral("False"));
    query.SetProviderOption(QStringLiteral("ReadAhead"), QStringLiteral("True"));
}

QString HexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

TConnDBReader::TConnDBReader()
    : FQuery(std::make_unique<TDBQuery>())
    , FScript(std::make_unique<TDBScript>())
{
    FQuery->SetQueryRecCount(true);
    SetStreaming(*FQuery);
    FScript->SetDataSet(FQuery.get());
}

TConnDBReader::~TConnDBReader()
{
    try {
        Close();
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(QStringLiteral("Cannot close the source query: ") + error.Message());
    }
}

void TConnDBReader::SetConnection(TDBConnection* connection)
{
    FConnection = connection;
    FQuery->SetConnection(connection);
    FScript->SetConnection(connection);
    SetStreaming(*FQuery);
    FQuery->SetQueryRecCount(true);
    FHelper = connection ? TDBObjectFactory::CreateDBHelper(connection->ProviderName()) : nullptr;
}

void TConnDBReader::NewQuery()
{
    const bool recCount = FQuery->QueryRecCount();
    FQuery->Close();
    auto query = std::make_unique<TDBQuery>(FConnection);
    query->SetFetchRows(50);
    query->SetQueryRecCount(recCount);
    SetStreaming(*query);
    FScript->SetDataSet(query.get());
    FQuery = std::move(query);
}

void TConnDBReader::Open()
{
    TLogger& log = TLog::GlobalLogger();
    log.Debug(QStringLiteral("TConnDBReader.Open"));
    log.Debug(SqlText);
    if (!FConnection || !FHelper)
        throw TException(QStringLiteral("No source database is connected to read from."));
    Close();
    NewQuery();
    // A table's FLOAT columns are read through a cast already (SelectSql); a query's come exact
    // where the provider can give them so.
    if (ItemKind != QLatin1String("Table"))
        FQuery->SetProviderOption(QStringLiteral("ExactFloats"), QStringLiteral("True"));
    FQuery->SetUniDirectional(!SqlText.toLower().contains(QLatin1String("declare ")));
    try {
        CountBeforeReading();
        RunScript();
    } catch (...) {
        EndSnapshot();
        throw;
    }
    if (ColumnNames.isEmpty())
        ColumnNames = FQuery->FieldNames();
    DescribeColumns();
    RowIndex = 1;
}

namespace {

// MySQL's zero date or date-time ("0000-00-00", "0000-00-00 00:00:00.000"): no value. It arrives
// as an empty text, which a date field stores as no date and a text field as an empty text, the
// same "no value" in both. A partial zero date ("2020-00-15") is left to fail its row.
bool IsZeroMoment(const QString& text)
{
    // Asked of every date of every row: most fail at the first character.
    if (text.isEmpty() || text.front() != u'0' || !text.startsWith(QLatin1String("0000-00-00")))
        return false;
    for (qsizetype i = 10; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'0' && c != u' ' && c != u':' && c != u'.')
            return false;
    }
    return true;
}

} // namespace

void TConnDBReader::DescribeColumns()
{
    FColumns.clear();
    FColumns.resize(std::size_t(FQuery->FieldCount()));
    for (int i = 0; i < FQuery->FieldCount(); ++i) {
        const TDBField& field = FQuery->Field(i);
        const TFieldType type = field.DataType();
        TColumnRead& column = FColumns[std::size_t(i)];
        column.Binary = IsBinaryFieldType(type);
        column.Float = type == TFieldType::ftFloat || type == TFieldType::ftSingle;
        column.Single = column.Float
            && (type == TFieldType::ftSingle || SingleColumns.contains(field.FieldName(), Qt::CaseInsensitive));
        column.Moment = type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
    }
}

void TConnDBReader::CountBeforeReading()
{
    // A streaming result holds the connection until its last row, so the count runs first; a
    // snapshot makes the rows read next the ones counted.
    const QStringList statements = TSqlLexer::SplitStatements(SqlText, FConnection->Syntax());
    const bool oneSelect = statements.size() == 1
        && QStringList {QStringLiteral("SELECT"), QStringLiteral("WITH")}.contains(
            TSqlLexer::FirstKeyword(statements.first(), FConnection->Syntax()));
    if (!oneSelect) {
        FQuery->SetQueryRecCount(false);
        TotalRows = -1;
        return;
    }
    FCountByReading = false;
    const bool countCheap = IsCountCheap();
    if (countCheap && CountsByReading()) {
        // Rows read in one go are the rows counted: no snapshot, no count before them.
        FQuery->SetQueryRecCount(false);
        FCountByReading = true;
        return;
    }
    FInSnapshot = FHelper->StartSnapshot(FConnection);
    if (!countCheap) {
        FQuery->SetQueryRecCount(false);
        TotalRows = -1;
        return;
    }
    if (UsesEstimate()) {
        FQuery->SetQueryRecCount(false);
        TotalRows = FEstimatedRows;
        CountEstimated = true;
        return;
    }
    if (FHelper->UseQueryRecCount(FConnection, SqlText)) {
        FQuery->SetQueryRecCount(true);
        return;
    }
    FQuery->SetQueryRecCount(false);
    CalcRecordCount();
}

bool TConnDBReader::UsesEstimate() const
{
    // Below this a count costs little, and an exact one lets the progress end at its total.
    constexpr qint64 kEstimateFrom = 100000;
    if (ItemKind != QLatin1String("Table") || FEstimatedRows < kEstimateFrom)
        return false;
    // The estimate is of the whole table: a statement that picks rows is counted.
    static const QRegularExpression picksRows(QStringLiteral("\\b(where|limit|join|group|having|union|distinct)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return !SqlText.contains(picksRows);
}

bool TConnDBReader::CountsByReading() const
{
    // Well below the rows a streaming result hands over at once (512), so that an estimate that
    // is somewhat behind still finds them all there; one far behind leaves the count unknown.
    constexpr qint64 kCountByReadingBelow = 100;
    return ItemKind == QLatin1String("Table") && FEstimatedRows >= 0 && FEstimatedRows < kCountByReadingBelow;
}

bool TConnDBReader::IsCountCheap()
{
    FEstimatedRows = -1;
    // Counting a query's or a view's rows runs it once more than reading them does: their progress
    // shows a count that grows instead.
    if (ItemKind == QLatin1String("Query"))
        return false;
    if (ItemKind != QLatin1String("Table"))
        return true;
    if (FDictionary) {
        if (const auto known = FDictionary->TableInRun(SchemaName, TableName)) {
            FEstimatedRows = known->Rows;
            return !known->View;
        }
    }
    try {
        return !FHelper->IsView(FConnection, SchemaName, TableName, FEstimatedRows);
    } catch (const TException& error) {
        TLog::GlobalLogger().Debug(QStringLiteral("Whether %1 is a view is not known, so it is counted: %2")
                                       .arg(TableName, error.Message()));
        return true;
    }
}

void TConnDBReader::RunScript()
{
    FScript->SetSQL(SqlText);
    FScript->SetOnError([](const QString& statement, const TException& error) {
        TLog::GlobalLogger().Debug(QStringLiteral("Script Error: ") + statement + QStringLiteral("\r\n") + error.Message());
        TLog::GetLogger(QStringLiteral("cmdline"))
            .Error(QStringLiteral("Run sql error: ") + statement + QStringLiteral("\r\n") + error.Message());
        // A source that cannot be read must fail the item, never look like an empty one.
        return TScriptErrorAction::Fail;
    });
    FScript->Execute();
    if (!FQuery->Active())
        throw TException(QStringLiteral("The source statement returns no rows: ") + SqlText);
    if (FQuery->QueryRecCount()) {
        try {
            TotalRows = FQuery->RecordCount();
        } catch (const TException&) {
            CalcRecordCount();
        }
    } else if (FCountByReading) {
        try {
            TotalRows = FQuery->RecordCount();
        } catch (const TException&) {
            TotalRows = -1; // more rows than the estimate said: they are read to their end
        }
    }
}

void TConnDBReader::CalcRecordCount()
{
    const QString sql = QStringLiteral("select count(1) from (") + SqlText + QStringLiteral(") a");
    try {
        TDBQuery count(FConnection);
        count.SetParamCheck(false);
        count.SetSQL(sql);
        count.Open();
        TotalRows = count.Eof() ? -1 : count.AsText(0).toLongLong();
        count.Close();
    } catch (const TException& error) {
        TLog::GlobalLogger().Debug(QStringLiteral("count query error: ") + sql + QStringLiteral("\r\n") + error.Message());
        TotalRows = -1;
    }
}

void TConnDBReader::EndSnapshot()
{
    if (!FInSnapshot)
        return;
    FInSnapshot = false;
    if (FConnection && FConnection->IsConnected())
        FConnection->ExecSQL(QStringLiteral("commit"));
}

void TConnDBReader::Close()
{
    ColumnNames.clear();
    FColumns.clear();
    if (FQuery)
        FQuery->Close();
    TotalRows = 0;
    CountEstimated = false;
    EndSnapshot();
}

void TConnDBReader::OpenFirst(int count)
{
    if (ItemKind == QLatin1String("Query")) {
        Open();
        return;
    }
    SqlText = FHelper->AddLimit(SqlText, count);
    TLog::GlobalLogger().Debug(QStringLiteral("TConnDBReader.OpenFirst ") + SqlText);
    FQuery->Close();
    FQuery->SetUniDirectional(true);
    FQuery->SetSQL(SqlText);
    try {
        FQuery->Open();
    } catch (const TDBException& error) {
        if (error.Kind() != TDBFailureKind::InvalidExpression)
            throw;
        FQuery->Open();
    }
    if (ColumnNames.isEmpty())
        ColumnNames = FQuery->FieldNames();
    DescribeColumns();
    try {
        TotalRows = FQuery->RecordCount();
    } catch (const TException&) {
        TotalRows = -1;
    }
}

void TConnDBReader::GotoIndex(int index)
{
    TLog::GlobalLogger().Debug(QStringLiteral("TConnDBReader.GotoIndex, param index: %1, self index: %2, RecNo: %3")
                                   .arg(index)
                                   .arg(RowIndex)
                                   .arg(FQuery ? FQuery->RecNo() : 0));
    if (index == 1 && RowIndex != 1) {
        if (!FQuery)
            throw TException(QStringLiteral("Query is nil"));
        if (!FQuery->Active())
            throw TException(QStringLiteral("Query is not active"));
        if (FQuery->Eof())
            throw TException(QStringLiteral("Query is end"));
    }
    while (RowIndex < index && HasNext())
        Next();
}

bool TConnDBReader::HasNext()
{
    return FQuery && FQuery->Active() && !FQuery->Eof();
}

void TConnDBReader::Next()
{
    ++RowIndex;
    FQuery->Next();
}

QString TConnDBReader::RowFault()
{
    return FQuery ? FQuery->RowFault() : QString();
}

QString TConnDBReader::ColumnName(int index)
{
    return FQuery->Field(index).FieldName();
}

void TConnDBReader::FailValue(int index, const QString& value, const QString& reason) const
{
    throw TException(ValueFailure(RowIndex, FQuery->Field(index).FieldName(), value, reason));
}

void TConnDBReader::ShortenFloatText(int index, QString& text, bool single) const
{
    // The server's text is read and written again in the C locale's form: the same value in
    // its fewest digits, whatever the desktop's number format.
    char buffer[64];
    const qsizetype n = text.size();
    if (n >= qsizetype(sizeof buffer))
        FailValue(index, text, QStringLiteral("not a number"));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        buffer[i] = c < 0x80 ? char(c) : '?';
    }
    double value = 0;
    const char* begin = buffer[0] == '+' ? buffer + 1 : buffer;
    const auto read = std::from_chars(begin, buffer + n, value);
    if (read.ec != std::errc() || read.ptr != buffer + n || !std::isfinite(value))
        FailValue(index, text, QStringLiteral("not a finite number"));
    char shortest[kShortestFloatBuffer];
    const int length = single ? WriteShortestFloatText(float(value), shortest) : WriteShortestFloatText(value, shortest);
    // Written over the server's text in its own storage: no allocation per value.
    text.resize(length);
    QChar* out = text.data();
    for (int i = 0; i < length; ++i)
        out[i] = QLatin1Char(shortest[i]);
}

const QString& TConnDBReader::Text(int index)
{
    if (std::size_t(index) >= FColumns.size()) {
        DescribeColumns(); // the result changed under the reader
        if (std::size_t(index) >= FColumns.size()) {
            FQuery->IsNull(index); // raises the data set's own message: not open, or no such column
            throw TException(QStringLiteral("The source has no column number %1.").arg(index + 1));
        }
    }
    TColumnRead& column = FColumns[std::size_t(index)];
    // The buffer the writer no longer holds: it may still hold the value of the row before.
    QString* text = &column.Texts[0];
    if (!text->isNull() && !text->isDetached())
        ++text;
    if (column.Binary) {
        if (FQuery->IsNull(index))
            return NullText();
        *text = HexText(FQuery->AsBytes(index));
        // No bytes are an empty value, never NULL.
        return text->isEmpty() ? EmptyText() : *text;
    }
    // Date and date-time texts of the server are already ISO, with their whole fraction.
    if (!FQuery->AsTextInto(index, *text))
        return NullText();
    if (text->isEmpty() || (column.Moment && IsZeroMoment(*text)))
        return EmptyText();
    // Times keep their text as the server wrote it, "-838:59:59" as "12:00:00": whether a value
    // fits a time-of-day field is the destination's question.
    // Most DOUBLE texts of a server already are their shortest form: reading and writing each
    // of them again cost more than the rest of the value's way.
    if (column.Float && !(!column.Single && IsShortestDoubleText(*text)))
        ShortenFloatText(index, *text, column.Single);
    return *text;
}

bool TConnDBReader::FilteredBytes(int index, QByteArrayView& utf8)
{
    if (std::size_t(index) >= FColumns.size())
        return false;
    const TColumnRead& column = FColumns[std::size_t(index)];
    // Binary values become hex texts: Text makes them.
    if (column.Binary || !FQuery->AsUtf8(index, utf8) || utf8.isEmpty())
        return false;
    // A floating-point number that is not yet its shortest form is written again by Text.
    if (column.Float)
        return !column.Single && IsShortestDoubleText(utf8);
    // A zero date is no value (Text gives an empty text).
    return !(column.Moment && utf8.startsWith("0000-00-00"));
}

void TConnDBReader::SetFetchRows(int count)
{
    FQuery->SetFetchRows(count);
}

int TConnDBReader::GetFetchRows()
{
    return FQuery->FetchRows();
}
