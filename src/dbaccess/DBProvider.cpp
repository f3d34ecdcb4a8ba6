/*
 * Holds the shared pieces every database provider builds on. These include option lists compared
 * without regard to case, parameter values, statements with their parameter names and an in-memory
 * result. It also has a default row count and the registry that turns a provider name into a
 * provider object. TDBParam holds one value kind at a time and releases the other stores when it
 * switches; a shared text lives in the caller's string. The registry is one mutex-guarded map
 * created on first use.
 */
#include "dbaccess/DBProvider.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>

// ---- TDBException

TDBFailureKind TDBException::KindOf(const QString& databaseText)
{
    // The database's own words: nothing else tells this failure apart.
    if (databaseText.trimmed() == QLatin1String("Invalid expression"))
        return TDBFailureKind::InvalidExpression;
    // Any other text is an ordinary failure, including one that merely contains the phrase around
    // other words.
    return TDBFailureKind::Other;
}

// ---- TDBOptions

namespace {

template <class Items> auto FindOption(Items& items, const QString& name)
{
    // Returns the first item whose name matches without regard to case. The template serves both
    // const and non-const lists, so SetValue gets an iterator it can change through.
    return std::find_if(items.begin(), items.end(),
        [&name](const auto& item) { return item.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

QString TDBOptions::Value(const QString& name, const QString& defaultValue) const
{
    const auto it = FindOption(FItems, name);
    return it == FItems.end() ? defaultValue : it->second;
}

bool TDBOptions::Contains(const QString& name) const
{
    return FindOption(FItems, name) != FItems.end();
}

void TDBOptions::SetValue(const QString& name, const QString& value)
{
    const auto it = FindOption(FItems, name);
    // An empty value removes the name rather than storing it, so Contains then gives false and
    // Value gives the default.
    if (value.isEmpty()) {
        if (it != FItems.end())
            FItems.erase(it);
    } else if (it != FItems.end()) {
        // An existing name keeps its first spelling and its place; only the value changes.
        it->second = value;
    } else {
        FItems.emplace_back(name, value);
    }
}

QStringList TDBOptions::Names() const
{
    // The names come in the order they were first set, with that spelling.
    QStringList names;
    for (const auto& item : FItems)
        names.append(item.first);
    return names;
}

bool TDBOptions::BoolValue(const QString& name, bool defaultValue) const
{
    const auto it = FindOption(FItems, name);
    if (it == FItems.end())
        return defaultValue;
    const QString value = it->second.trimmed();
    // Only "true", "yes" (any case), "1" and "-1" are true. A present name with any other value,
    // "0" or "on" included, gives false whatever defaultValue is.
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1")
        || value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || value == QLatin1String("-1");
}

// ---- TDBParam

namespace {

// Cleared only when something is held: clearing is called for every value of every row.
void Release(QString& text)
{
    if (!text.isNull())
        text.clear();
}

void Release(QByteArray& bytes)
{
    if (!bytes.isNull())
        bytes.clear();
}

} // namespace

void TDBParam::SetInteger(qint64 value)
{
    // Clear releases any held text or bytes and drops a shared text, so no earlier value shows
    // through.
    Clear();
    FKind = TDBValueKind::Integer;
    FInteger = value;
}

void TDBParam::SetDouble(double value)
{
    Clear();
    FKind = TDBValueKind::Double;
    FDouble = value;
}

void TDBParam::SetText(const QString& value)
{
    FKind = TDBValueKind::Text;
    FAssigned = true;
    FHasMoment = false;
    // FShared is dropped so that TextValue reads FText; FBytes is released because only one kind
    // is held.
    FShared = nullptr;
    FText = value;
    Release(FBytes);
}

void TDBParam::ShareText(const QString& value)
{
    FKind = TDBValueKind::Text;
    FAssigned = true;
    FHasMoment = false;
    // Only the address is kept, so the caller's string must stay alive and unchanged until the
    // next Clear or Set.
    FShared = &value;
    Release(FText);
    Release(FBytes);
}

void TDBParam::SetDateTime(const QString& isoText, qint64 julianDay, qint64 msecsOfDay)
{
    SetText(isoText);
    // Set after SetText, which resets FHasMoment to false; the other order would lose the moment.
    FHasMoment = true;
    FJulianDay = julianDay;
    FMsecsOfDay = msecsOfDay;
}

void TDBParam::ShareDateTime(const QString& isoText, qint64 julianDay, qint64 msecsOfDay)
{
    ShareText(isoText);
    FHasMoment = true;
    FJulianDay = julianDay;
    FMsecsOfDay = msecsOfDay;
}

void TDBParam::SetBytes(const QByteArray& value)
{
    FKind = TDBValueKind::Bytes;
    FAssigned = true;
    FHasMoment = false;
    FShared = nullptr;
    FBytes = value;
    Release(FText);
}

qint64 TDBParam::AsInteger() const
{
    switch (FKind) {
    case TDBValueKind::Integer:
        return FInteger;
    case TDBValueKind::Double:
        // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(FDouble);
    case TDBValueKind::Text:
        // toLongLong gives 0 for a text that is not a whole integer, such as "12abc" or "1.5".
        return TextValue().trimmed().toLongLong();
    default:
        return 0;
    }
}

double TDBParam::AsDouble() const
{
    switch (FKind) {
    case TDBValueKind::Integer:
        return double(FInteger);
    case TDBValueKind::Double:
        return FDouble;
    case TDBValueKind::Text:
        return TextValue().trimmed().toDouble();
    default:
        return 0;
    }
}

QString TDBParam::AsText() const
{
    switch (FKind) {
    case TDBValueKind::Integer:
        return QString::number(FInteger);
    case TDBValueKind::Double:
        // Seventeen significant digits keep the double's value when it is read back, so 0.1 comes
        // out as "0.10000000000000001".
        return QString::number(FDouble, 'g', 17);
    case TDBValueKind::Text:
        return TextValue();
    case TDBValueKind::Bytes:
        // One character per byte, as with the cursors' text of binary values.
        return QString::fromLatin1(FBytes);
    default:
        return QString();
    }
}

// ---- TDBStatement

TDBStatement::TDBStatement(const QString& text, const TSqlSyntax& syntax, bool findParams)
    : FText(text)
{
    // Without the scan, ParamNames stays empty and the statement takes no parameters.
    if (!findParams)
        return;
    FRefs = TSqlLexer::FindParameters(text, syntax);
    FRefIndexes.reserve(FRefs.size());
    for (const TSqlParamRef& ref : FRefs) {
        qsizetype index = -1;
        // Names are matched by a linear search without regard to case. References named a, B, A
        // give ParamNames [a, B] and RefParamIndexes [0, 1, 0].
        for (qsizetype i = 0; i < FParamNames.size(); ++i) {
            if (FParamNames[i].compare(ref.Name, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            index = FParamNames.size();
            FParamNames.append(ref.Name);
        }
        FRefIndexes.push_back(int(index));
    }
}

// ---- TDBMemoryCursor

TDBMemoryCursor::TDBMemoryCursor(const QStringList& fieldNames)
{
    for (const QString& name : fieldNames) {
        TDBFieldDef def;
        def.Name = name;
        // Columns given by name alone are text columns with Size 0.
        def.DataType = TFieldType::ftString;
        FFields.push_back(def);
    }
}

void TDBMemoryCursor::AppendRow(std::vector<QVariant> values)
{
    // A short row is padded with null QVariants (NULLs), and a long one is cut to the column
    // count.
    values.resize(FFields.size());
    FRows.push_back(std::move(values));
}

bool TDBMemoryCursor::Fetch()
{
    // FCurrent starts at -1 and stops at RowCount. With 2 rows, Fetch gives true, true, false, and
    // then stays false without moving further.
    if (FCurrent < RowCount())
        ++FCurrent;
    return FCurrent < RowCount();
}

const QVariant& TDBMemoryCursor::Value(int column) const
{
    // No row is current before the first Fetch or after the last one, so reading then raises; the
    // message counts rows from 1.
    if (FCurrent < 0 || FCurrent >= RowCount() || column < 0 || column >= int(FFields.size()))
        throw TException(QStringLiteral("No value at row %1, column %2").arg(FCurrent + 1).arg(column));
    return FRows[std::size_t(FCurrent)][std::size_t(column)];
}

bool TDBMemoryCursor::IsNull(int column) const
{
    return Value(column).isNull();
}

QString TDBMemoryCursor::Text(int column) const
{
    const QVariant& value = Value(column);
    if (value.isNull())
        return QString();
    // Bytes become Latin-1 text, one character per byte, as the cursor contract asks for binary
    // values.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

QByteArray TDBMemoryCursor::Bytes(int column) const
{
    const QVariant& value = Value(column);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    // Other values give the UTF-8 of their text; a NULL gives an empty array.
    return value.toString().toUtf8();
}

// ---- TDBProviderSession

qint64 TDBProviderSession::CountRows(
    const TDBStatement& statement, const std::vector<TDBParam>& params, const TSqlSyntax& syntax)
{
    // Line breaks keep a trailing line comment of the statement from swallowing the ")".
    const QString text = QStringLiteral("SELECT COUNT(*) FROM (\n")
        + TSqlLexer::StripTerminator(statement.Text(), syntax) + QStringLiteral("\n) fq_count");
    // The wrapper adds no parameters, so the names keep their order and the caller's params fit
    // unchanged. The count statement is scanned only when the original had names.
    const TDBStatement countStatement(text, syntax, !statement.ParamNames().isEmpty());
    // Declared before the cursor, the command is destroyed after it, since the cursor may refer to
    // the command.
    std::unique_ptr<TDBProviderCommand> command = Prepare(countStatement, TDBOptions());
    std::unique_ptr<TDBProviderCursor> cursor = command->Execute(params);
    if (!cursor || !cursor->Fetch())
        throw TException(QStringLiteral("The count statement returned no row"));
    // The count is read as text; a value that is not an integer gives 0.
    const qint64 count = cursor->Text(0).toLongLong();
    // The rest of the result is read to its end before the cursor and the command are freed.
    while (cursor->Fetch()) { }
    return count;
}

// ---- TDBProviders

namespace {

struct TRegistry {
    QMutex Lock;
    // Keyed by the lower-cased name; the name as registered beside the factory.
    std::map<QString, std::pair<QString, TDBProviders::TFactory>> Factories;
};

TRegistry& Registry()
{
    // Built on first use, so a registration at start-up finds the registry ready whichever module
    // runs first.
    static TRegistry registry;
    return registry;
}

} // namespace

void TDBProviders::Register(const QString& name, TFactory factory)
{
    TRegistry& registry = Registry();
    QMutexLocker locker(&registry.Lock);
    // The key is lower-cased, so "MySQL" and "mysql" are one entry; the later call replaces both
    // the factory and the stored spelling.
    registry.Factories[name.toLower()] = {name, std::move(factory)};
}

bool TDBProviders::IsRegistered(const QString& name)
{
    TRegistry& registry = Registry();
    QMutexLocker locker(&registry.Lock);
    return registry.Factories.count(name.toLower()) != 0;
}

QStringList TDBProviders::Names()
{
    TRegistry& registry = Registry();
    QMutexLocker locker(&registry.Lock);
    QStringList names;
    // Names come in the map's order of lower-cased keys, each with the spelling it was registered
    // under.
    for (const auto& item : registry.Factories)
        names.append(item.second.first);
    return names;
}

std::unique_ptr<TDBProvider> TDBProviders::Create(const QString& name)
{
    TFactory factory;
    {
        TRegistry& registry = Registry();
        QMutexLocker locker(&registry.Lock);
        const auto it = registry.Factories.find(name.toLower());
        if (it != registry.Factories.end())
            factory = it->second.second;
    }
    if (!factory)
        throw TException(QStringLiteral("Provider \"%1\" is not registered").arg(name));
    return factory();
}
