#pragma once

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBProvider.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDBDataSet;

// One column of an open data set: its description, and the value of the current row.
class TDBField {
public:
    TDBField(const TDBDataSet* dataSet, int index, TDBFieldDef def)
        : FDataSet(dataSet)
        , FIndex(index)
        , FDef(std::move(def))
    {
    }

    int Index() const { return FIndex; }
    const QString& FieldName() const { return FDef.Name; }
    TFieldType DataType() const { return FDef.DataType; }
    const TDBFieldDef& Def() const { return FDef; }
    int Size() const { return FDef.Size; }

    bool IsNull() const;
    QString AsString() const; // empty for NULL
    QByteArray AsBytes() const; // binary values as stored
    qint64 AsLargeInt() const; // 0 for NULL or a text that is no integer; raises for an integer beyond 64 bits
    double AsFloat() const; // 0 for NULL or a text that is no number (C-locale form)
    bool AsBoolean() const; // "1", "True", "T", "Y", "Yes" (any case) and non-zero numbers are true

private:
    const TDBDataSet* FDataSet;
    int FIndex;
    TDBFieldDef FDef;
};

// What TDBQuery and TDBMetaData share: an open result read forward row by row. After opening,
// the first row (if any) is current; Eof tells that no row is current any more.
class TDBDataSet : protected TDBConnectionClient {
public:
    explicit TDBDataSet(TDBConnection* connection = nullptr);
    virtual ~TDBDataSet();
    TDBDataSet(const TDBDataSet&) = delete;
    TDBDataSet& operator=(const TDBDataSet&) = delete;

    TDBConnection* Connection() const { return FConnection; }
    // Closes the data set when the connection changes.
    virtual void SetConnection(TDBConnection* connection);

    bool Active() const { return FCursor != nullptr; }
    virtual void Close();

    bool Eof() const { return !FHasRow; }
    // Moves to the next row; at the last row Eof becomes true. Raises when not active.
    void Next();
    // The 1-based number of the current row (the last row once Eof; 0 for an empty result).
    qint64 RecNo() const { return FRecNo; }
    // The number of rows of the result. Raises when the data set cannot tell (see TDBQuery).
    virtual qint64 RecordCount() const;

    int FieldCount() const { return int(FFields.size()); }
    const TDBField& Field(int index) const;
    const TDBField* FindField(const QString& name) const; // without regard to case
    const TDBField& FieldByName(const QString& name) const;
    QStringList FieldNames() const;

    // Values of the current row by 0-based column; raise when no row is current.
    bool IsNull(int column) const;
    // Why the current row could not be read (TDBProviderCursor::RowFault); empty: it could.
    QString RowFault() const { return FCursor && FHasRow ? FCursor->RowFault() : QString(); }
    QString AsText(int column) const; // empty for NULL
    // The text into a string kept by the caller between rows (its storage is reused when no one
    // else holds it); false for NULL.
    bool AsTextInto(int column, QString& text) const
    {
        CheckRow(column);
        return FCursor->TextInto(column, text);
    }
    QByteArray AsBytes(int column) const;
    // The UTF-8 bytes of the value's text where the provider holds them so (valid until Next);
    // false for NULL and for values the provider keeps in another form.
    bool AsUtf8(int column, QByteArrayView& bytes) const
    {
        CheckRow(column);
        return FCursor->Utf8Bytes(column, bytes);
    }

protected:
    // Takes the result and moves to its first row.
    void OpenCursor(std::unique_ptr<TDBProviderCursor> cursor);
    TDBConnection& RequireConnection() const;
    // Closes what refers to the session (the result and, in TDBQuery, the prepared command).
    virtual void ReleaseSession();

    void ConnectionClosing() override;
    void ConnectionDestroyed() override;

private:
    // Inline: every value read passes here.
    void CheckRow(int column) const
    {
        if (!FHasRow || column < 0 || column >= FieldCount())
            FailRow(column);
    }
    [[noreturn]] void FailRow(int column) const;

    TDBConnection* FConnection = nullptr;
    std::unique_ptr<TDBProviderCursor> FCursor;
    std::vector<TDBField> FFields;
    bool FHasRow = false;
    qint64 FRecNo = 0;
};
