// Readers that narrow an inner reader's columns or rows without copying data.
#include "convert/FilterDataReader.h"

#include "platform/Exception.h"

QString TFilterDataReader::Describe()
{
    // The inner reader's description follows on its own indented line.
    return QStringLiteral("FilterDataReader class ") + ClassName() + QStringLiteral("\r\n ") + FInner->Describe();
}

TPartColumnDataReader::TPartColumnDataReader(TDataReader* inner, const QStringList& columnIndexes)
    : TFilterDataReader(inner)
{
    for (const QString& entry : columnIndexes) {
        bool ok = false;
        // Entries are trimmed, so " 2 " is accepted as column 2.
        const int index = entry.trimmed().toInt(&ok);
        if (!ok || index < 0)
            throw TException(QStringLiteral("\"%1\" is not a valid column index").arg(entry));
        FIndexes.push_back(index);
    }
}

int TPartColumnDataReader::InnerIndex(int index) const
{
    // Rejects indexes past the subset's size before mapping to the inner column.
    if (index < 0 || std::size_t(index) >= FIndexes.size())
        throw TException(QStringLiteral("Column index %1 out of range").arg(index));
    return FIndexes[std::size_t(index)];
}

TPartRowDataReader::TPartRowDataReader(TDataReader* inner, int maxRows, int startRow)
    : TFilterDataReader(inner)
    , FMaxRows(maxRows)
    , FStartRow(startRow)
{
}

int TPartRowDataReader::RecordCount()
{
    const int total = FInner->RecordCount();
    if (total < 0)
        return FMaxRows;
    // Rows from StartRow to the inner total, capped at MaxRows and never below 0: total 100, start
    // 11, max 50 gives 50; total 5, start 11 gives 0.
    return std::max(0, std::min(total + 1 - FStartRow, FMaxRows));
}

TDataReader* TPartColumnDataReaderAdapter::Wrap(TDataReader* inner, const QStringList& columnIndexes)
{
    // The previous wrapper is destroyed first; if construction throws, none is held. The returned
    // pointer lives until the next Wrap.
    FWrapper.reset();
    FWrapper = std::make_unique<TPartColumnDataReader>(inner, columnIndexes);
    return FWrapper.get();
}
