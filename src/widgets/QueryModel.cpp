#include "widgets/QueryModel.h"

#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "widgets/UserDialogs.h"

#include <QBrush>
#include <QFont>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {
// Longest start of a long text a cell shows; the view elides what does not fit.
constexpr int kShownTextChars = 200;

struct TBinaryKind {
    QByteArray Magic;
    const char* Name;
};
const TBinaryKind kBinaryKinds[] = {
    {QByteArrayLiteral("\x89PNG\r\n\x1a\n"), "PNG"},
    {QByteArrayLiteral("\xff\xd8\xff"), "JPEG"},
    {QByteArrayLiteral("GIF87a"), "GIF"},
    {QByteArrayLiteral("GIF89a"), "GIF"},
    {QByteArrayLiteral("%PDF-"), "PDF"},
    {QByteArrayLiteral("PK\x03\x04"), "ZIP"},
    {QByteArrayLiteral("BM"), "BMP"},
    {QByteArrayLiteral("\x1f\x8b"), "GZIP"},
};

QString BinaryKind(const QByteArray& bytes)
{
    for (const TBinaryKind& kind : kBinaryKinds)
        if (bytes.startsWith(kind.Magic))
            return QString::fromLatin1(kind.Name);
    return QStringLiteral("Binary");
}

QString SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    if (bytes < 1024 * 1024)
        return QString::number((bytes + 512) / 1024) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// A number's digits, sign and point; a date's or a time's text.
int DeclaredCharsOf(const TDBFieldDef& def)
{
    if (IsIntegerFieldType(def.DataType) || IsFloatFieldType(def.DataType))
        return def.Precision > 0 && def.Precision <= 40 ? def.Precision + (def.Scale > 0 ? 2 : 1) : 0;
    switch (def.DataType) {
    case TFieldType::ftDate:
        return 10;
    case TFieldType::ftTime:
        return 8;
    default:
        return IsDateTimeFieldType(def.DataType) ? 19 : 0;
    }
}

const QVariant& NullCell()
{
    static const QVariant null;
    return null;
}
} // namespace

TQueryModel::TQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TQueryModel::SetQuery(TDBQuery* query)
{
    beginResetModel();
    FWriter = nullptr;
    FQuery = query;
    FBlocks.clear();
    FNames.clear();
    FTypes.clear();
    FScales.clear();
    FDeclaredChars.clear();
    FTotal = -1;
    FShown = 0;
    FFirst = 0;
    FStreamRow = 0;
    FRead = 0;
    FEnded = false;
    FReadError.clear();
    if (FQuery && FQuery->Active()) {
        FNames = FQuery->FieldNames();
        for (int i = 0; i < FQuery->FieldCount(); ++i) {
            FTypes.push_back(FQuery->Field(i).DataType());
            // A N(10,2) value 999.90 comes as the number 999.9: it is shown with the field's
            // decimals. A scale past a double's digits says "not fixed" and is left alone.
            const int scale = FQuery->Field(i).Def().Scale;
            FScales.push_back(scale > 0 && scale <= 15 ? scale : 0);
            FDeclaredChars.push_back(DeclaredCharsOf(FQuery->Field(i).Def()));
        }
        try {
            FTotal = FQuery->RecordCount();
        } catch (const TException&) {
            FTotal = -1; // not counted: rows appear as they are read
        }
        FShown = std::max<qint64>(FTotal, 0);
    } else {
        FQuery = nullptr;
    }
    endResetModel();
    if (FQuery && FTotal < 0 && canFetchMore({}))
        fetchMore({});
}

void TQueryModel::SetHeldRows(int rows)
{
    FHeldRows = rows;
    DropOldBlocks();
}

void TQueryModel::DetachQuery()
{
    FStreamRow = -1;
}

void TQueryModel::Reopen() const
{
    FStreamRow = -1;
    if (!FReopen)
        throw TException(QStringLiteral("The rows before row %1 are no longer held; run the statement again to see them")
                             .arg(FRead + 1));
    FReopen();
    FStreamRow = 0;
}

// Reads forward (reopening when the query stands past it) until the query stands on row.
bool TQueryModel::SkipTo(qint64 row) const
{
    if (FStreamRow < 0 || FStreamRow > row || !FQuery->Active())
        Reopen();
    while (FStreamRow < row && FQuery->Active() && !FQuery->Eof()) {
        FQuery->Next();
        ++FStreamRow;
    }
    FRead = std::max(FRead, FStreamRow);
    if (!FQuery->Active() || FQuery->Eof()) {
        NoteEnd();
        return false;
    }
    return true;
}

bool TQueryModel::ReadBlock(qint64 index) const
{
    const qint64 start = index * FBlockRows;
    if (!SkipTo(start))
        return false;
    TBlock block;
    const int columns = int(FTypes.size());
    for (int n = 0; n < FBlockRows && FQuery->Active() && !FQuery->Eof(); ++n) {
        TRow row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (FQuery->IsNull(c))
                continue;
            if (IsBinaryFieldType(FTypes[std::size_t(c)]))
                row[std::size_t(c)] = FQuery->AsBytes(c);
            else
                row[std::size_t(c)] = FQuery->AsText(c);
        }
        block.Rows.push_back(std::move(row));
        FQuery->Next();
        ++FStreamRow;
    }
    FRead = std::max(FRead, FStreamRow);
    if (!FQuery->Active() || FQuery->Eof())
        NoteEnd();
    block.Used = ++FTick;
    FBlocks[index] = std::move(block);
    return true;
}

void TQueryModel::NoteEnd() const
{
    if (FEnded)
        return;
    FEnded = true;
    // The table lost rows between the count and the read: the view learns the true number
    // once it has finished asking.
    if (FTotal > FRead) {
        auto* self = const_cast<TQueryModel*>(this);
        QTimer::singleShot(0, self, [self] {
            self->beginResetModel();
            self->FTotal = self->FRead;
            self->FShown = self->FRead;
            self->FFirst = std::min(self->FFirst, std::max<qint64>(0, self->FShown - self->FWindowRows));
            self->endResetModel();
        });
    }
}

// A block not held is read with the blocks before it, up to half of what may be held: scrolling
// back from a row reached by a jump finds them without reading the result again.
const TQueryModel::TBlock* TQueryModel::Block(qint64 index) const
{
    if (auto found = FBlocks.find(index); found != FBlocks.end()) {
        found->second.Used = ++FTick;
        return &found->second;
    }
    if (!FQuery || !FReadError.isEmpty() || (FEnded && index * FBlockRows >= FRead))
        return nullptr;
    try {
        const qint64 half = std::max<qint64>(1, FHeldRows / FBlockRows / 2);
        qint64 from = std::max<qint64>(0, index - half + 1);
        if (FStreamRow >= 0 && FStreamRow <= index * FBlockRows)
            from = std::max(from, FStreamRow / FBlockRows);
        for (qint64 i = from; i <= index; ++i)
            if (!FBlocks.contains(i) && !ReadBlock(i))
                break;
    } catch (const TException& error) {
        FReadError = error.Message();
        TLog::GlobalLogger().Error(QStringLiteral("Reading the rows of the result failed: ") + FReadError);
    }
    DropOldBlocks();
    auto found = FBlocks.find(index);
    return found == FBlocks.end() ? nullptr : &found->second;
}

void TQueryModel::DropOldBlocks() const
{
    const std::size_t most = std::size_t(std::max(2, FHeldRows / FBlockRows));
    while (FBlocks.size() > most) {
        auto oldest = std::min_element(
            FBlocks.begin(), FBlocks.end(), [](const auto& a, const auto& b) { return a.second.Used < b.second.Used; });
        FBlocks.erase(oldest);
    }
}

// Reads the block after the rows known; false when no row was added.
bool TQueryModel::ReadOn() const
{
    const qint64 before = FRead;
    return Block(FRead / FBlockRows) && FRead > before;
}

const TQueryModel::TRow* TQueryModel::ResultRow(qint64 row) const
{
    if (row < 0 || (FTotal >= 0 && row >= FTotal))
        return nullptr;
    const TBlock* block = Block(row / FBlockRows);
    const qint64 at = row % FBlockRows;
    if (!block || at >= qint64(block->Rows.size()))
        return nullptr;
    return &block->Rows[std::size_t(at)];
}

int TQueryModel::HeldRows() const
{
    int rows = 0;
    for (const auto& [index, block] : FBlocks)
        rows += int(block.Rows.size());
    return rows;
}

void TQueryModel::FetchAll()
{
    if (!FQuery)
        return;
    // Reads block by block to the end; only the last blocks stay held.
    while (!FEnded && FReadError.isEmpty())
        if (!ReadOn())
            break;
    if (FTotal < 0 && FRead != FShown) {
        beginResetModel();
        FShown = FRead;
        endResetModel();
    }
}

void TQueryModel::MoveWindow(qint64 firstRow)
{
    if (FTotal < 0) {
        // Rows the window will show are read first, so that their number is known.
        while (!FEnded && FReadError.isEmpty() && FRead < firstRow + FWindowRows)
            if (!ReadOn())
                break;
        FShown = std::max(FShown, std::min<qint64>(FRead, firstRow + FWindowRows));
    }
    firstRow = std::clamp<qint64>(firstRow, 0, std::max<qint64>(0, FShown - FWindowRows));
    if (firstRow == FFirst)
        return;
    beginResetModel();
    FFirst = firstRow;
    endResetModel();
}

bool TQueryModel::HasRowsAfterWindow() const
{
    return FFirst + rowCount() < FShown || (FTotal < 0 && FQuery && !FEnded && FReadError.isEmpty());
}

int TQueryModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(std::clamp<qint64>(FShown - FFirst, 0, FWindowRows));
}

int TQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FNames.size());
}

const QVariant& TQueryModel::Cell(int row, int column) const
{
    const TRow* values = ResultRow(FFirst + row);
    if (!values || column < 0 || column >= int(values->size()))
        return NullCell();
    return (*values)[std::size_t(column)];
}

QString TQueryModel::ValueText(const QVariant& value) const
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return value.toString();
}

QString TQueryModel::CellText(int row, int column) const
{
    return ValueText(Cell(row, column));
}

namespace {
// A number's text padded with zeros to the field's decimals ("999.9" -> "999.90", "0" -> "0.00");
// any other text, or one with more digits, is left as it is.
QString WithDecimals(const QString& text, int scale)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[-+]?\d+(\.\d*)?\s*$)"));
    if (!number.match(text).hasMatch())
        return text;
    QString result = text.trimmed();
    const qsizetype point = result.indexOf(u'.');
    const qsizetype decimals = point < 0 ? 0 : result.size() - point - 1;
    if (decimals >= scale)
        return result;
    if (point < 0)
        result += u'.';
    return result + QString(scale - decimals, u'0');
}
} // namespace

QString TQueryModel::DisplayText(int row, int column) const
{
    const QVariant& value = Cell(row, column);
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return BinaryKind(bytes) + QStringLiteral(", ") + SizeText(bytes.size());
    }
    QString text = value.toString();
    if (const int scale = column < int(FScales.size()) ? FScales[std::size_t(column)] : 0; scale > 0)
        return WithDecimals(text, scale);
    if (!IsMemoFieldType(ColumnType(column)) && text.size() <= kShownTextChars)
        return text;
    // The first line that holds something, cut where it gets long; "…" says there is more.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    qsizetype first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    QString shown = first < lines.size() ? lines[first] : QString();
    const bool more = first + 1 < lines.size() || shown.size() > kShownTextChars;
    if (shown.size() > kShownTextChars)
        shown.truncate(kShownTextChars);
    return more ? shown + QChar(0x2026) : shown;
}

QVariant TQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const bool null = (role == Qt::DisplayRole || role == Qt::ForegroundRole || role == Qt::FontRole)
        && Cell(index.row(), index.column()).isNull();
    // NULL is drawn as such, grey and slanted, so it is never taken for an empty text.
    if (role == Qt::DisplayRole)
        return null ? QStringLiteral("NULL") : DisplayText(index.row(), index.column());
    if (role == Qt::ForegroundRole && null)
        return QBrush(Qt::gray);
    if (role == Qt::FontRole && null) {
        QFont font;
        font.setItalic(true);
        return font;
    }
    if (role == Qt::EditRole)
        return CellText(index.row(), index.column());
    if (role == Qt::ToolTipRole && IsBinaryFieldType(ColumnType(index.column())) && !Cell(index.row(), index.column()).isNull())
        return QStringLiteral("Double-click to view");
    return {};
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return FFirst + section + 1;
    return section < FNames.size() ? FNames[section] : QVariant();
}

Qt::ItemFlags TQueryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Memo and binary cells open their viewer on double-click instead of an editor.
    if (FWriter && index.isValid() && !IsBinaryFieldType(ColumnType(index.column()))
        && !IsMemoFieldType(ColumnType(index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// The value is stored only once the database took it; a refused edit keeps the old one.
bool TQueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!FWriter || !index.isValid() || role != Qt::EditRole)
        return false;
    const QVariant& current = Cell(index.row(), index.column());
    if (!current.isNull() && current.toString() == value.toString())
        return true;
    bool posted = false;
    GuardSlot([&] {
        FWriter(index.row(), index.column(), value);
        posted = true;
    });
    if (!posted)
        return false;
    // The row is held: it was read for the edit. A block dropped later is read again, edit and all.
    if (auto found = FBlocks.find((FFirst + index.row()) / FBlockRows); found != FBlocks.end())
        found->second.Rows[std::size_t((FFirst + index.row()) % FBlockRows)][std::size_t(index.column())] = value.toString();
    Q_EMIT dataChanged(index, index);
    return true;
}

bool TQueryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && FQuery && FTotal < 0 && rowCount() < FWindowRows && FReadError.isEmpty()
        && !(FEnded && FShown >= FRead);
}

void TQueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const qint64 wanted = std::min<qint64>(FShown + FBlockRows, FFirst + FWindowRows);
    while (FRead < wanted && !FEnded && FReadError.isEmpty())
        if (!ReadOn())
            break;
    const qint64 shown = std::min(FRead, wanted);
    if (shown <= FShown)
        return;
    beginInsertRows({}, int(FShown - FFirst), int(shown - FFirst - 1));
    FShown = shown;
    endInsertRows();
}
