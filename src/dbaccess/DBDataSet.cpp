/*
 * Holds one provider cursor and one TDBField per result column, and tracks the current row through
 * FHasRow and FRecNo. TDBField reads its value by calling back into the data set with its column
 * index, so every value read passes the row check there before it reaches the cursor. A derived
 * class opens a result with OpenCursor, Next then walks forward, and Close drops the cursor and
 * the fields together. The data set is a client of its connection, which tells it when it closes
 * or is destroyed; both paths end in the virtual ReleaseSession.
 */
#include "dbaccess/DBDataSet.h"

#include <QRegularExpression>

// ---- TDBField

bool TDBField::IsNull() const
{
    return FDataSet->IsNull(FIndex);
}

QString TDBField::AsString() const
{
    return FDataSet->AsText(FIndex);
}

QByteArray TDBField::AsBytes() const
{
    return FDataSet->AsBytes(FIndex);
}

qint64 TDBField::AsLargeInt() const
{
    // Trimmed first, so " 42 " gives 42. "1.5" and "abc" fail both the conversion and the pattern
    // below and give 0, while "18446744073709551615" passes the pattern and raises.
    const QString text = AsString().trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok)
        return value;
    // An integer beyond 64 bits (an unsigned BIGINT from 2^63 on) is no 0.
    static const QRegularExpression integer(QStringLiteral("\\A[+-]?\\d+\\z"));
    if (integer.match(text).hasMatch())
        throw TException(QStringLiteral("The value %1 of column %2 does not fit a 64-bit integer").arg(text, FieldName()));
    return 0;
}

double TDBField::AsFloat() const
{
    return AsString().trimmed().toDouble();
}

bool TDBField::AsBoolean() const
{
    // Words match whole: "Yes" is true and "ye" is not. Otherwise "2" and "-0.5" are true, and
    // "0", "abc" and an empty NULL text are false.
    const QString text = AsString().trimmed();
    for (const char* word : {"true", "t", "yes", "y"}) {
        if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && number != 0;
}

// ---- TDBDataSet

TDBDataSet::TDBDataSet(TDBConnection* connection)
{
    SetConnection(connection);
}

TDBDataSet::~TDBDataSet()
{
    // The cursor is freed while the connection is still attached, since it may refer to the
    // session.
    FCursor.reset();
    if (FConnection)
        FConnection->Detach(this);
}

void TDBDataSet::SetConnection(TDBConnection* connection)
{
    // Setting the same connection again leaves an open result open.
    if (connection == FConnection)
        return;
    // The release runs before detaching, while the old connection is still set; called from the
    // constructor it is always TDBDataSet's own ReleaseSession.
    ReleaseSession();
    if (FConnection)
        FConnection->Detach(this);
    FConnection = connection;
    if (FConnection)
        FConnection->Attach(this);
}

TDBConnection& TDBDataSet::RequireConnection() const
{
    if (!FConnection)
        throw TException(QStringLiteral("No connection is set"));
    return *FConnection;
}

void TDBDataSet::Close()
{
    // Freeing the cursor ends the result on the session (a streaming one is read off to its end).
    FCursor.reset();
    // Fields go with the cursor, because each refers to this data set by a column index of the
    // closed result.
    FFields.clear();
    FHasRow = false;
    FRecNo = 0;
}

void TDBDataSet::ReleaseSession()
{
    Close();
}

void TDBDataSet::ConnectionClosing()
{
    // Only the result is dropped; the data set stays attached and can open again once the
    // connection does.
    ReleaseSession();
}

void TDBDataSet::ConnectionDestroyed()
{
    // The session is gone with the connection; drop what referred to it without touching it.
    FConnection = nullptr;
    // With FConnection already null, the destructor does not Detach from the destroyed connection.
    ReleaseSession();
}

void TDBDataSet::OpenCursor(std::unique_ptr<TDBProviderCursor> cursor)
{
    // Qualified call: only this class's Close runs here, not an override's extra work.
    TDBDataSet::Close();
    FCursor = std::move(cursor);
    const std::vector<TDBFieldDef>& defs = FCursor->Fields();
    FFields.reserve(defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i)
        FFields.emplace_back(this, int(i), defs[i]);
    // The first row is fetched at once, so an empty result opens with Eof true and RecNo 0.
    FHasRow = FCursor->Fetch();
    FRecNo = FHasRow ? 1 : 0;
}

void TDBDataSet::Next()
{
    if (!FCursor)
        throw TException(QStringLiteral("The data set is not open"));
    // At Eof nothing is fetched again, so RecNo stays at the last row. With 3 rows, Next moves 1
    // to 2 to 3, and the following Next only sets Eof, leaving RecNo at 3.
    if (!FHasRow)
        return;
    FHasRow = FCursor->Fetch();
    if (FHasRow)
        ++FRecNo;
}

qint64 TDBDataSet::RecordCount() const
{
    // A closed data set counts as unknown and raises the same way.
    const qint64 known = FCursor ? FCursor->KnownRowCount() : -1;
    if (known < 0)
        throw TException(QStringLiteral("The number of records is not known"));
    return known;
}

const TDBField& TDBDataSet::Field(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw TException(QStringLiteral("Field index %1 out of range (%2 fields)").arg(index).arg(FieldCount()));
    return FFields[std::size_t(index)];
}

const TDBField* TDBDataSet::FindField(const QString& name) const
{
    // Names of another length never match without regard to case either (each UTF-16 unit folds
    // to one): asked for every column of every row of a schema's reading, most fields are passed
    // over by their length alone.
    for (const TDBField& field : FFields) {
        const QString& fieldName = field.FieldName();
        // The exact comparison is tried first as the cheaper one. With duplicate names, the first
        // column in order wins.
        if (fieldName.size() == name.size() && (fieldName == name || fieldName.compare(name, Qt::CaseInsensitive) == 0))
            return &field;
    }
    return nullptr;
}

const TDBField& TDBDataSet::FieldByName(const QString& name) const
{
    if (const TDBField* field = FindField(name))
        return *field;
    throw TException(QStringLiteral("Field '%1' not found").arg(name));
}

QStringList TDBDataSet::FieldNames() const
{
    QStringList names;
    for (const TDBField& field : FFields)
        names.append(field.FieldName());
    return names;
}

void TDBDataSet::FailRow(int column) const
{
    // A missing row is reported before a bad column, so a wrong index is only named while a row is
    // current. A cursor with no row means the result was read to its end.
    if (!FHasRow)
        throw TException(FCursor ? QStringLiteral("The data set has no current record")
                                 : QStringLiteral("The data set is not open"));
    throw TException(QStringLiteral("Field index %1 out of range (%2 fields)").arg(column).arg(FieldCount()));
}

bool TDBDataSet::IsNull(int column) const
{
    // After CheckRow a row is current, which only happens with a cursor set, so FCursor is valid
    // here.
    CheckRow(column);
    return FCursor->IsNull(column);
}

QString TDBDataSet::AsText(int column) const
{
    CheckRow(column);
    return FCursor->Text(column);
}

QByteArray TDBDataSet::AsBytes(int column) const
{
    CheckRow(column);
    return FCursor->Bytes(column);
}
