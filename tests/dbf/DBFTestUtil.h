/*
 * Helpers for DBF table tests. They build column descriptions and typed values, read and write raw
 * file bytes, and create or reopen tables through CreateDBFTable. They also insert rows followed
 * by a deleted record, read every record back, and turn values into tagged strings that compare
 * and print readably.
 */
#pragma once

#include "common/QtPrinters.h"
#include "dbf/DBFTable.h"
#include "dbf/DBFTableFactory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <vector>

inline TColumnInfo Column(
    const QString& name, const QString& type, int length = -1, int scale = -1, bool notNull = false)
{
    TColumnInfo column;
    column.Name = name;
    column.DataType = type;
    column.Length = length;
    column.Scale = scale;
    column.NotNull = notNull;
    return column;
}

inline TVirtualValue Txt(const QString& text)
{
    return TVirtualValue::FromText(text);
}
inline TVirtualValue Int(qint64 value)
{
    return TVirtualValue::FromInteger(value);
}
inline TVirtualValue Flt(double value)
{
    return TVirtualValue::FromFloat(value);
}
inline TVirtualValue Bin(const QByteArray& value)
{
    return TVirtualValue::FromBytes(value);
}
inline TVirtualValue Nul()
{
    return TVirtualValue();
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields an empty array instead of an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // If opening fails nothing is written; otherwise earlier content is replaced.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Creates a table of the format in folder and leaves it open.
inline std::unique_ptr<TDBFDBase> NewTable(TDBFFormat format, const QString& folder, const QString& name,
    const std::vector<TColumnInfo>& columns, TDBFCodePage codePage = dpDefault)
{
    auto table = CreateDBFTable(format, folder, name, codePage);
    TTableMembers members;
    members.Columns = columns;
    table->CreateTable(folder, name, members);
    return table;
}

// Appends the rows, then one more record marked deleted, which readers must not show.
inline void InsertRowsAndOneDeleted(TDBFDBase& table, std::vector<std::vector<TVirtualValue>> rows, std::size_t columns)
{
    for (auto& row : rows)
        table.InsertRecord(row);
    // The extra record holds one default value per column, with only the first set to text, so
    // columns must be at least 1 or gone[0] is out of range.
    std::vector<TVirtualValue> gone(columns);
    gone[0] = Txt("deleted record");
    table.InsertRecord(gone);
    // Marks the record just inserted, so this call must follow the InsertRecord above.
    table.SetRecordDeleted(true);
}

inline std::unique_ptr<TDBFDBase> OpenTable(TDBFFormat format, const QString& folder, const QString& name,
    TDBFCodePage codePage = dpDefault, TDBFConnectMode mode = cmShared)
{
    auto table = CreateDBFTable(format, folder, name, codePage, mode);
    table->Open();
    return table;
}

// Every record's values, deleted ones included, in file order.
inline std::vector<std::vector<TVirtualValue>> ReadAllRecords(TDBFDBase& table)
{
    std::vector<std::vector<TVirtualValue>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        // A failed read ends the walk early, so the result holds only the records read before it.
        if (!table.ReadRecord())
            break;
        rows.push_back(table.GetRecordValues());
    }
    return rows;
}

inline QString Describe(const TVirtualValue& value)
{
    switch (value.ValueType) {
    case vkNull:
        return QStringLiteral("<null>");
    case vkInteger:
        return QStringLiteral("int:") + QString::number(value.IntValue);
    case vkFloat:
        // Seventeen significant digits keep distinct doubles distinct in the text, e.g. 0.1 prints
        // as 0.10000000000000001.
        return QStringLiteral("float:") + QString::number(value.FloatValue, 'g', 17);
    case vkBytes:
        // Bytes are shown as hex so binary content stays printable.
        return QStringLiteral("bytes:") + QString::fromLatin1(value.BytesValue.toHex());
    default:
        // Every kind not matched above, text included, is reported through TextValue.
        return QStringLiteral("text:") + value.TextValue;
    }
}
