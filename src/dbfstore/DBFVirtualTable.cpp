#include "dbfstore/DBFVirtualTable.h"

#include "dbf/DBFDamage.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFTable.h"
#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "dbfstore/DBFQueryLayer.h"
#include "platform/Exception.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace {

// idxNum of xBestIndex: a scan of all records, a record by its rowid, or a field's index (2 + field).
constexpr int kScanAll = 0;
constexpr int kByRowid = 1;
constexpr int kByField = 2;
// A field's production-index tag: kByTag | field << 4 | what the arguments are.
constexpr int kByTag = 1 << 28;
constexpr int kTagEqual = 1;
constexpr int kTagLow = 2;
constexpr int kTagHigh = 4;
constexpr int kTagFlags = 15;

struct TDBFVTab : sqlite3_vtab {
    TDBFQueryLayer* Layer = nullptr;
    TDBFData* Data = nullptr;
    QString Name;
    std::vector<TVirtualValue> Values; // reused by every insert and update
    std::vector<bool> Keep; // per field of an update: not set by the statement
};

struct TDBFVCursor : sqlite3_vtab_cursor {
    TDBFVTab* Table = nullptr;
    bool UseCandidates = false;
    std::vector<int> Candidates;
    std::size_t NextCandidate = 0;
    int End = 0; // records at the start of a full scan
    // An indexed number search for an exact value (bound as integer or text): SQLite compares
    // such numbers as doubles, so candidates of another exact value are passed over here.
    int ExactField = -1;
    QByteArray ExactValue;
    int RecNo = -1;
    bool AtEnd = true;
    // A plain read of a damaged source: its damaged records are rows too, each with its fault.
    bool FaultRows = false;
    int WholeRecords = 0; // records past these are torn or missing: never loaded
};

int Fail(TDBFVTab* vtab, const QString& message)
{
    vtab->Layer->SetPendingError(message);
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

// No C++ exception may cross SQLite's frames: failures become the virtual table's error.
template <typename F> int Guard(TDBFVTab* vtab, F&& body)
{
    try {
        return body();
    } catch (const TException& error) {
        return Fail(vtab, error.Message());
    } catch (const std::exception& error) {
        return Fail(vtab, QString::fromUtf8(error.what()));
    } catch (...) {
        return Fail(vtab, QStringLiteral("Unknown failure in table %1").arg(vtab->Name));
    }
}

const char* AffinityOf(TDBFKeyClass keyClass)
{
    switch (keyClass) {
    case TDBFKeyClass::Text:
        return "TEXT";
    case TDBFKeyClass::Number:
        return "NUMERIC";
    default:
        return "BLOB";
    }
}

QString Declaration(TDBFData& data)
{
    const std::vector<TDBFColumn>& columns = data.Columns();
    if (columns.empty())
        throw TException(QStringLiteral("Table %1 has no fields").arg(data.Name()));
    QStringList parts;
    std::set<QString> used;
    for (const TDBFColumn& column : columns) {
        // SQLite refuses two columns of one name; a second one (a damaged file) gets a suffix.
        QString name = column.Desc.Name;
        for (int n = 2; used.count(name.toLower()); ++n)
            name = column.Desc.Name + u'_' + QString::number(n);
        used.insert(name.toLower());
        QString quoted = name;
        quoted.replace(u'"', QLatin1String("\"\""));
        QString part = u'"' + quoted + QLatin1String("\" ") + QLatin1String(AffinityOf(column.KeyClass));
        if (column.Desc.IsHidden)
            part += QLatin1String(" HIDDEN");
        parts << part;
    }
    return QStringLiteral("CREATE TABLE x(%1)").arg(parts.join(QLatin1String(", ")));
}

int Connect(sqlite3* db, void* aux, int, const char* const* argv, sqlite3_vtab** out, char** error)
{
    auto* layer = static_cast<TDBFQueryLayer*>(aux);
    const QString name = QString::fromUtf8(argv[2]);
    TDBFData* data = layer->PendingDeclaration();
    if (!data)
        data = layer->DeclaredTable(name);
    if (!data)
        data = layer->Database().FindTable(name);
    if (!data) {
        *error = sqlite3_mprintf("Table %s not found", argv[2]);
        return SQLITE_ERROR;
    }
    try {
        const int rc = sqlite3_declare_vtab(db, Declaration(*data).toUtf8().constData());
        if (rc != SQLITE_OK)
            throw TException(QString::fromUtf8(sqlite3_errmsg(db)));
    } catch (const TException& failure) {
        layer->SetPendingError(failure.Message());
        *error = sqlite3_mprintf("%s", failure.Message().toUtf8().constData());
        return SQLITE_ERROR;
    }
    auto* vtab = new TDBFVTab();
    vtab->pModule = nullptr;
    vtab->nRef = 0;
    vtab->zErrMsg = nullptr;
    vtab->Layer = layer;
    vtab->Data = data;
    vtab->Name = name;
    layer->Remember(name, data);
    *out = vtab;
    return SQLITE_OK;
}

// Also when SQLite drops its schema after a failed transaction; it connects again on next use.
int Disconnect(sqlite3_vtab* base)
{
    auto* vtab = static_cast<TDBFVTab*>(base);
    vtab->Layer->Forget(vtab->Name);
    sqlite3_free(vtab->zErrMsg);
    delete vtab;
    return SQLITE_OK;
}

// The conditions a field's tag answers: equality, or a range from its lower and upper bounds.
// Text fields only for equality (their keys' byte order is not SQLite's order of texts), wide
// numbers likewise.
bool TagPlan(TDBFVTab* vtab, sqlite3_index_info* info, double records)
{
    TDBFIndexReading* reading = vtab->Data->TagSearch();
    if (!reading)
        return false;
    const int fields = int(vtab->Data->Columns().size());
    struct TUse {
        int Equal = -1;
        int Low = -1;
        int High = -1;
    };
    std::map<int, TUse> uses;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.iColumn < 0 || constraint.iColumn >= fields)
            continue;
        const char letter = reading->SearchLetter(constraint.iColumn);
        // Wide numbers that read as text: SQLite compares the value bound to the search as a
        // double, so a neighbouring number would pass its check again; they are scanned.
        if (letter == 0 || letter == 'n')
            continue;
        const char* collation = sqlite3_vtab_collation(info, i);
        const bool binary = !collation || sqlite3_stricmp(collation, "BINARY") == 0;
        const bool ranges = letter == 'N' || letter == 'F' || letter == 'I' || (letter == 'D' && binary);
        TUse& use = uses[constraint.iColumn];
        switch (constraint.op) {
        case SQLITE_INDEX_CONSTRAINT_EQ:
            if (binary || letter != 'C')
                use.Equal = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_GT:
        case SQLITE_INDEX_CONSTRAINT_GE:
            if (ranges)
                use.Low = i;
            break;
        case SQLITE_INDEX_CONSTRAINT_LT:
        case SQLITE_INDEX_CONSTRAINT_LE:
            if (ranges)
                use.High = i;
            break;
        default:
            break;
        }
    }
    // The best: an equality, else a range with both ends, else one end.
    int field = -1;
    int score = 0;
    for (const auto& [fieldNo, use] : uses) {
        const int s
            = use.Equal >= 0 ? 3 : (use.Low >= 0 && use.High >= 0 ? 2 : (use.Low >= 0 || use.High >= 0 ? 1 : 0));
        if (s > score) {
            score = s;
            field = fieldNo;
        }
    }
    if (field < 0)
        return false;
    const TUse& use = uses[field];
    int flags = 0;
    if (use.Equal >= 0) {
        info->aConstraintUsage[use.Equal].argvIndex = 1;
        flags = kTagEqual;
        info->estimatedCost = 1 + std::log2(records);
        info->estimatedRows = 2;
    } else {
        int next = 1;
        if (use.Low >= 0) {
            info->aConstraintUsage[use.Low].argvIndex = next++;
            flags |= kTagLow;
        }
        if (use.High >= 0) {
            info->aConstraintUsage[use.High].argvIndex = next++;
            flags |= kTagHigh;
        }
        const double rows = records / (flags == (kTagLow | kTagHigh) ? 16 : 4);
        info->estimatedCost = std::log2(records) + rows * 2;
        info->estimatedRows = sqlite3_int64(std::max(1.0, rows));
    }
    // SQLite checks every candidate against the conditions again.
    info->idxNum = kByTag | (field << 4) | flags;
    return true;
}

int BestIndex(sqlite3_vtab* base, sqlite3_index_info* info)
{
    auto* vtab = static_cast<TDBFVTab*>(base);
    return Guard(vtab, [&] {
        const std::vector<TDBFColumn>& columns = vtab->Data->Columns();
        int chosen = -1;
        int plan = kScanAll;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& constraint = info->aConstraint[i];
            if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
                continue;
            if (constraint.iColumn < 0) {
                chosen = i;
                plan = kByRowid;
                break;
            }
            if (plan != kScanAll || constraint.iColumn >= int(columns.size()))
                continue;
            const TDBFColumn& column = columns[std::size_t(constraint.iColumn)];
            if (column.KeyClass == TDBFKeyClass::None)
                continue;
            // The index holds the texts as they are; another collation may match other texts.
            const char* collation = sqlite3_vtab_collation(info, i);
            if (column.KeyClass == TDBFKeyClass::Text && collation && sqlite3_stricmp(collation, "BINARY") != 0)
                continue;
            chosen = i;
            plan = kByField + constraint.iColumn;
        }
        const double records = std::max(1, vtab->Data->RecordCount());
        if (plan != kByRowid && TagPlan(vtab, info, records))
            return SQLITE_OK;
        if (chosen < 0) {
            info->idxNum = kScanAll;
            info->estimatedCost = records;
            info->estimatedRows = sqlite3_int64(records);
            return SQLITE_OK;
        }
        info->aConstraintUsage[chosen].argvIndex = 1;
        info->aConstraintUsage[chosen].omit = 0;
        info->idxNum = plan;
        if (plan == kByRowid) {
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
        } else {
            info->estimatedCost = 2 + std::log2(records);
            info->estimatedRows = 2;
        }
        return SQLITE_OK;
    });
}

int Open(sqlite3_vtab* base, sqlite3_vtab_cursor** out)
{
    auto* cursor = new TDBFVCursor();
    cursor->pVtab = base;
    cursor->Table = static_cast<TDBFVTab*>(base);
    *out = cursor;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* base)
{
    delete static_cast<TDBFVCursor*>(base);
    return SQLITE_OK;
}

// Moves to the next live record of the scan or the candidate list.
bool DiffersFromExactSearch(TDBFVCursor* cursor)
{
    if (!cursor->UseCandidates || cursor->ExactField < 0)
        return false;
    return TDBFIndexKey::DiffersFromExact(cursor->Table->Data->FieldValue(cursor->ExactField),
        std::string_view(cursor->ExactValue.constData(), std::size_t(cursor->ExactValue.size())));
}

// In a plain read of a damaged source: whether the record is damaged, and if so the scan stops
// on it with its fault noted for the row.
bool FaultRow(TDBFVCursor* cursor, int recNo)
{
    if (!cursor->Table->Data->NoteRecordFault(recNo, cursor->WholeRecords))
        return false;
    cursor->AtEnd = false;
    return true;
}

void Advance(TDBFVCursor* cursor)
{
    TDBFData& data = *cursor->Table->Data;
    for (;;) {
        int recNo = 0;
        if (cursor->UseCandidates) {
            if (cursor->NextCandidate >= cursor->Candidates.size())
                break;
            recNo = cursor->Candidates[cursor->NextCandidate++];
        } else {
            recNo = cursor->RecNo + 1;
            if (recNo >= cursor->End)
                break;
        }
        cursor->RecNo = recNo;
        if (cursor->FaultRows && FaultRow(cursor, recNo))
            return;
        if (!data.Load(recNo)) {
            if (cursor->UseCandidates)
                continue;
            break;
        }
        const bool live = !data.LoadedDeleted() || (!cursor->UseCandidates && data.Database().Settings().IncludeDeleted);
        if (live && !DiffersFromExactSearch(cursor)) {
            cursor->AtEnd = false;
            return;
        }
    }
    cursor->AtEnd = true;
}

// The key of a search value the way SQLite compares it with the field: text fields see numbers
// as their text, number fields see texts that look like numbers as numbers.
bool SearchKey(TDBFKeyClass keyClass, sqlite3_value* value, std::uint64_t& key)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL || type == SQLITE_BLOB)
        return false;
    if (keyClass == TDBFKeyClass::Text) {
        const void* text = sqlite3_value_text16(value);
        key = TDBFIndexKey::OfText(QStringView(static_cast<const char16_t*>(text), sqlite3_value_bytes16(value) / 2));
        return true;
    }
    sqlite3_value* copy = sqlite3_value_dup(value);
    if (!copy)
        throw TException(QStringLiteral("Out of memory"));
    const int numeric = sqlite3_value_numeric_type(copy);
    if (numeric == SQLITE_INTEGER)
        key = TDBFIndexKey::OfNumber(double(sqlite3_value_int64(copy)));
    else if (numeric == SQLITE_FLOAT)
        key = TDBFIndexKey::OfNumber(sqlite3_value_double(copy));
    else
        key = TDBFIndexKey::OfText(
            QStringView(static_cast<const char16_t*>(sqlite3_value_text16(copy)), sqlite3_value_bytes16(copy) / 2));
    sqlite3_value_free(copy);
    return true;
}

// The number a search value stands for, as SQLite compares it with a number field; false for
// values that are no number (texts that do not look like one, blobs).
bool SearchNumber(sqlite3_value* value, double& number)
{
    sqlite3_value* copy = sqlite3_value_dup(value);
    if (!copy)
        throw TException(QStringLiteral("Out of memory"));
    const int numeric = sqlite3_value_numeric_type(copy);
    bool ok = true;
    if (numeric == SQLITE_INTEGER)
        number = double(sqlite3_value_int64(copy));
    else if (numeric == SQLITE_FLOAT)
        number = sqlite3_value_double(copy);
    else
        ok = false;
    sqlite3_value_free(copy);
    return ok;
}

QStringView SearchText(sqlite3_value* value)
{
    const void* text = sqlite3_value_text16(value);
    return QStringView(static_cast<const char16_t*>(text), sqlite3_value_bytes16(value) / 2);
}

// The keys of a tag search; false when the tag cannot find every match of the value.
bool TagRange(TDBFIndexReading& reading, int fieldNo, int flags, sqlite3_value** argv, TDBFKeyRange& range)
{
    const char letter = reading.SearchLetter(fieldNo);
    if (letter == 0)
        return false;
    const bool textual = letter == 'C' || letter == 'D';
    if (flags & kTagEqual) {
        const int type = sqlite3_value_type(argv[0]);
        if (type == SQLITE_NULL) {
            range.Empty = true; // nothing equals NULL
            return true;
        }
        if (type == SQLITE_BLOB)
            return false;
        if (letter == 'C')
            return reading.EqualText(fieldNo, SearchText(argv[0]), range);
        if (letter == 'D')
            return reading.EqualDate(fieldNo, SearchText(argv[0]), range);
        double number = 0;
        return SearchNumber(argv[0], number) && reading.EqualNumber(fieldNo, number, range);
    }
    int next = 0;
    for (const bool low : {true, false}) {
        if (!(flags & (low ? kTagLow : kTagHigh)))
            continue;
        sqlite3_value* value = argv[next++];
        if (sqlite3_value_type(value) == SQLITE_NULL) {
            range.Empty = true; // no comparison with NULL holds
            return true;
        }
        // A bound that is not of the field's kind is left out: more candidates, which SQLite checks.
        double number = 0;
        if (textual) {
            if (sqlite3_value_type(value) == SQLITE_TEXT)
                reading.DateBound(fieldNo, SearchText(value), low, range);
        } else if (SearchNumber(value, number)) {
            reading.NumberBound(fieldNo, number, low, range);
        }
    }
    return true;
}

int Filter(sqlite3_vtab_cursor* base, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* cursor = static_cast<TDBFVCursor*>(base);
    TDBFVTab* vtab = cursor->Table;
    return Guard(vtab, [&] {
        TDBFData& data = *vtab->Data;
        // A plain read of a source hands on its damaged records as rows with their faults.
        cursor->FaultRows = data.Database().Settings().ReadAsSource && data.FaultRows();
        cursor->WholeRecords = data.CheckBeforeScan(cursor->FaultRows);
        cursor->Candidates.clear();
        cursor->NextCandidate = 0;
        cursor->RecNo = -1;
        cursor->UseCandidates = idxNum != kScanAll && argc > 0;
        if (!cursor->UseCandidates)
            data.RefreshForScan();
        cursor->End = data.ScanEnd(cursor->FaultRows);
        cursor->ExactField = -1;
        if (cursor->UseCandidates && (idxNum & kByTag)) {
            const int fieldNo = (idxNum & ~kByTag) >> 4;
            const int flags = idxNum & kTagFlags;
            TDBFIndexReading* reading = data.TagSearch();
            TDBFKeyRange range;
            if (reading && TagRange(*reading, fieldNo, flags, argv, range)
                && reading->Find(fieldNo, range, cursor->Candidates)) {
                Advance(cursor);
                return SQLITE_OK;
            }
            // The tag cannot answer: an equality through the in-memory index, a range by a scan.
            cursor->Candidates.clear();
            if (flags & kTagEqual) {
                idxNum = kByField + fieldNo;
            } else {
                cursor->UseCandidates = false;
                data.RefreshForScan();
                cursor->End = data.RecordCount();
                Advance(cursor);
                return SQLITE_OK;
            }
        }
        if (cursor->UseCandidates && idxNum == kByRowid) {
            sqlite3_value* copy = sqlite3_value_dup(argv[0]);
            const int numeric = copy ? sqlite3_value_numeric_type(copy) : SQLITE_NULL;
            const double rowid = numeric == SQLITE_INTEGER || numeric == SQLITE_FLOAT ? sqlite3_value_double(copy) : 0;
            sqlite3_value_free(copy);
            if (rowid >= 1 && rowid <= cursor->End && rowid == std::floor(rowid))
                cursor->Candidates.push_back(int(rowid) - 1);
        } else if (cursor->UseCandidates) {
            const int fieldNo = idxNum - kByField;
            std::uint64_t key = 0;
            const TDBFLocalIndex* index = data.Index(fieldNo);
            if (!index)
                throw TException(
                    QStringLiteral("Field %1 of table %2 cannot be searched by index").arg(fieldNo).arg(data.Name()));
            const TDBFKeyClass keyClass = data.Columns()[std::size_t(fieldNo)].KeyClass;
            if (SearchKey(keyClass, argv[0], key))
                cursor->Candidates = index->Find(key);
            const int type = sqlite3_value_type(argv[0]);
            cursor->ExactField = -1;
            if (keyClass == TDBFKeyClass::Number && (type == SQLITE_INTEGER || type == SQLITE_TEXT)) {
                cursor->ExactField = fieldNo;
                cursor->ExactValue = QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
            }
        }
        Advance(cursor);
        return SQLITE_OK;
    });
}

int Next(sqlite3_vtab_cursor* base)
{
    auto* cursor = static_cast<TDBFVCursor*>(base);
    return Guard(cursor->Table, [&] {
        Advance(cursor);
        return SQLITE_OK;
    });
}

int Eof(sqlite3_vtab_cursor* base)
{
    return static_cast<TDBFVCursor*>(base)->AtEnd ? 1 : 0;
}

void ResultValue(sqlite3_context* context, const TVirtualValue& value)
{
    switch (value.ValueType) {
    case vkNull:
        sqlite3_result_null(context);
        break;
    case vkInteger:
        sqlite3_result_int64(context, value.IntValue);
        break;
    case vkFloat:
        sqlite3_result_double(context, value.FloatValue);
        break;
    case vkBytes:
        if (value.BytesValue.isEmpty()) // no bytes: an empty value, never NULL
            sqlite3_result_zeroblob(context, 0);
        else
            sqlite3_result_blob64(
                context, value.BytesValue.constData(), sqlite3_uint64(value.BytesValue.size()), SQLITE_TRANSIENT);
        break;
    default:
        // A null QString gives no pointer, which SQLite would take for NULL: a blank character
        // field is an empty text.
        if (value.TextValue.isEmpty())
            sqlite3_result_text(context, "", 0, SQLITE_STATIC);
        else
            sqlite3_result_text16(context, value.TextValue.utf16(), int(value.TextValue.size() * 2), SQLITE_TRANSIENT);
        break;
    }
}

int Column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    auto* cursor = static_cast<TDBFVCursor*>(base);
    // UPDATE asks for the columns it does not set; xUpdate keeps their stored values.
    if (sqlite3_vtab_nochange(context))
        return SQLITE_OK;
    TDBFVTab* vtab = cursor->Table;
    const int rc = Guard(vtab, [&] {
        TDBFData& data = *vtab->Data;
        // A damaged record's values are not read: its row carries its fault instead.
        if (cursor->FaultRows && !data.RowFault().isEmpty()) {
            sqlite3_result_null(context);
            return SQLITE_OK;
        }
        if (!data.Load(cursor->RecNo))
            throw TException(
                QStringLiteral("Record %1 of the table %2 cannot be read").arg(cursor->RecNo + 1).arg(data.Name()));
        ResultValue(context, data.FieldValue(column));
        return SQLITE_OK;
    });
    if (rc != SQLITE_OK)
        sqlite3_result_error(context, vtab->zErrMsg ? vtab->zErrMsg : "error", -1);
    return rc;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid)
{
    *rowid = static_cast<TDBFVCursor*>(base)->RecNo + 1;
    return SQLITE_OK;
}

// The value as it was bound: SQLite hands virtual tables their values without type affinity.
void ToVirtualValue(sqlite3_value* value, TVirtualValue& out)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        out.ValueType = vkNull;
        break;
    case SQLITE_INTEGER:
        out.ValueType = vkInteger;
        out.IntValue = sqlite3_value_int64(value);
        break;
    case SQLITE_FLOAT:
        out.ValueType = vkFloat;
        out.FloatValue = sqlite3_value_double(value);
        break;
    case SQLITE_BLOB: {
        out.ValueType = vkBytes;
        const int size = sqlite3_value_bytes(value);
        out.BytesValue.resize(size);
        if (size > 0)
            std::memcpy(out.BytesValue.data(), sqlite3_value_blob(value), std::size_t(size));
        break;
    }
    default: {
        // The text stays SQLite's while the table object encodes it; it is not read afterwards.
        out.ValueType = vkText;
        const void* text = sqlite3_value_text16(value);
        out.TextValue = QString::fromRawData(static_cast<const QChar*>(text), sqlite3_value_bytes16(value) / 2);
        break;
    }
    }
}

int Update(sqlite3_vtab* base, int argc, sqlite3_value** argv, sqlite3_int64* rowid)
{
    auto* vtab = static_cast<TDBFVTab*>(base);
    return Guard(vtab, [&] {
        TDBFData& data = *vtab->Data;
        if (argc == 1) {
            data.Delete(int(sqlite3_value_int64(argv[0]) - 1));
            return SQLITE_OK;
        }
        std::vector<TVirtualValue>& values = vtab->Values;
        const int fieldCount = argc - 2;
        values.resize(std::size_t(fieldCount));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            for (int i = 0; i < fieldCount; ++i)
                ToVirtualValue(argv[i + 2], values[std::size_t(i)]);
            *rowid = data.Insert(values) + 1;
            return SQLITE_OK;
        }
        const sqlite3_int64 oldRowid = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_int64(argv[1]) != oldRowid)
            throw TException(QStringLiteral("The record number of a row of table %1 cannot change").arg(data.Name()));
        const int recNo = int(oldRowid - 1);
        if (!data.Load(recNo))
            throw TException(QStringLiteral("Record %1 of the table %2 does not exist").arg(oldRowid).arg(data.Name()));
        // Fields the statement does not set keep their bytes: read back and written again they
        // could change (a number with more digits than a double holds, a text no code page knows).
        std::vector<bool>& keep = vtab->Keep;
        keep.assign(std::size_t(fieldCount), false);
        for (int i = 0; i < fieldCount; ++i) {
            if (sqlite3_value_nochange(argv[i + 2]))
                keep[std::size_t(i)] = true;
            else
                ToVirtualValue(argv[i + 2], values[std::size_t(i)]);
        }
        data.Edit(recNo, values, keep);
        return SQLITE_OK;
    });
}

const sqlite3_module kModule = {
    1, // iVersion
    Connect, // xCreate
    Connect, // xConnect
    BestIndex, // xBestIndex
    Disconnect, // xDisconnect
    Disconnect, // xDestroy
    Open, // xOpen
    Close, // xClose
    Filter, // xFilter
    Next, // xNext
    Eof, // xEof
    Column, // xColumn
    Rowid, // xRowid
    Update, // xUpdate
    nullptr, // xBegin
    nullptr, // xSync
    nullptr, // xCommit
    nullptr, // xRollback
    nullptr, // xFindFunction
    nullptr, // xRename
    nullptr, // xSavepoint
    nullptr, // xRelease
    nullptr, // xRollbackTo
    nullptr, // xShadowName
};

} // namespace

const sqlite3_module& DBFVirtualTableModule()
{
    return kModule;
}
