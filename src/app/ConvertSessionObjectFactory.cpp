// Choosing the classes of a session by its conversion kind.
#include "app/ConvertSessionObjectFactory.h"

#include "app/App.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "log/Log.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"

#include <QFileInfo>

namespace {

// This prefix goes in front of each debug message, so the message names the factory and the
// operation.
const QString kFactory = QStringLiteral("TConvertSessionObjectFactory.");

// The value is the index into TKindClasses::Names: 0 is 1-to-1, 1 is N-to-1, 2 is N-to-N.
enum TKind { Kind1To1, KindNTo1, KindNToN };

// The kinds are tested in the order 1-to-1, N-to-1, N-to-N, and the first match wins. Options that
// match none are logged and raised as their KindError, so no caller gets a fourth value.
TKind KindOf(const TConvertTypeOptions& options, const QString& operation)
{
    if (options.Is1To1())
        return Kind1To1;
    if (options.IsNTo1())
        return KindNTo1;
    if (options.IsNToN())
        return KindNToN;
    TLog::GlobalLogger().Debug(kFactory + operation + QStringLiteral(": no choice for ") + options.Describe());
    throw options.KindError();
}

// The wizard's classes chosen by kind: 1-to-1, N-to-1, N-to-N.
struct TKindClasses {
    const char* Operation;
    const char* Names[3];
};

// Entries are found by a linear search on the operation name. N-to-1 shares the N-item execute
// classes with N-to-N, but only N-to-N gets real item-map classes.
const TKindClasses kKindClasses[] = {
    {"NewExecuteUIPackage", {"TConvertExecuteUIPackage", "TNItemConvertExecuteUIPackage", "TNItemConvertExecuteUIPackage"}},
    {"NewExcuteController",
        {"TConvertSessionExecuteController", "TNItemConvertSessionExecuteController",
            "TNItemConvertSessionExecuteController"}},
    {"NewItemMapUIPackage", {"TNullItemMapUIPackage", "TNullItemMapUIPackage", "TItemMapUIPackage"}},
    {"NewItemMapController", {"TNullItemMapController", "TNullItemMapController", "TNToNItemMapController"}},
    {"NewConvertUIPackage", {"TConvertUIPackage", "TConvertUIPackage", "TBatchConvertUIPackage"}},
};

// The classes chosen by destination type: for "Table", for a set type, for anything else
// (empty: the operation raises).
struct TDestTypeClasses {
    const char* Operation;
    const char* Table;
    const char* Set;
    const char* Other;
};

// Only NewFieldMapController has an empty Other entry, so it raises for a destination that is
// neither Table nor a collection set.
const TDestTypeClasses kDestTypeClasses[] = {
    {"NewPreviewUIPackage", "TGridPreviewUIPackage", "TPartUIPackage", "TPartUIPackage"},
    {"NewPreviewController", "TGridPreviewController", "TNullPreviewController", "TNullPreviewController"},
    {"NewFieldMapUIPackage", "TFieldMapUIPackage", "TPartUIPackage", "TFieldMapUIPackage"},
    {"NewFieldMapController", "TTableFieldMapController", "TNullFieldMapController", ""},
};

// Only these two set types pick the Set column; every other type except Table takes Other.
bool IsCollectionSet(const QString& type)
{
    return type == u"TableSet" || type == u"MongoCollectionSet";
}

} // namespace

TConvertSessionObjectFactory::TConvertSessionObjectFactory() = default;
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

// The Fill calls always run in this order. In this class each is empty, so a factory that
// overrides none of them leaves every registry empty, and IsSessionFile is false for every path.
void TConvertSessionObjectFactory::Init()
{
    FillExtensions();
    FillSessionFileSettings();
    FillFormClasses();
    FillClassNames();
}

// Extensions are keyed with their leading dot, so one is added to the suffix. A path with no
// suffix is never a session file. The QMap lookup is case-sensitive, so "x.ULD" does not match
// ".uld".
bool TConvertSessionObjectFactory::IsSessionFile(const QString& path) const
{
    const QString suffix = QFileInfo(path).suffix();
    return !suffix.isEmpty() && Extensions.contains(u'.' + suffix);
}

// Accepts "uld" or ".uld"; an unregistered extension gives an empty QString.
QString TConvertSessionObjectFactory::ConvertTypeOfExtension(const QString& extension) const
{
    return Extensions.value(extension.startsWith(u'.') ? extension : u'.' + extension);
}

TSessionFileSetting TConvertSessionObjectFactory::GetSessionFileSetting(const QString& convertType) const
{
    const auto found = SessionFileSettings.constFind(convertType);
    if (found == SessionFileSettings.constEnd())
        throw TException(QStringLiteral("The conversion type \"%1\" is unknown: ConvertType in the [Load] section must be "
                                        "TableToTable, QueryToTable, TableSetToTable or TableSetToTableSet")
                             .arg(convertType));
    return *found;
}

QString TConvertSessionObjectFactory::RecentSessionsKey(const QString& convertType) const
{
    TSessionMruList list;
    // The list object exists only to turn the setting's SubKey into a key path. An unknown type
    // raises, as in GetSessionFileSetting.
    list.SubKey = GetSessionFileSetting(convertType).SubKey;
    return list.KeyPath();
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::LoadSession(const QString& path)
{
    // The conversion type stored in the file wins; the extension decides only when CreateFromFile
    // gives null.
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromFile(path);
    if (!options)
        options = TConvertTypeOptions::CreateFromConvertType(ConvertTypeOfExtension(QFileInfo(path).suffix()));
    std::unique_ptr<TConvertSession> session = NewSession(std::move(options));
    // The type's setting is applied in NewSession before LoadFromFile, so the file is read into a
    // session already set up for its type.
    session->LoadFromFile(path);
    return session;
}

std::unique_ptr<TConvertSession> TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> options)
{
    // The type is copied before the options are moved, because the unique_ptr is null after the
    // move.
    const QString convertType = options->ConvertType;
    auto session = std::make_unique<TConvertSession>(std::move(options), *this);
    // An unknown type raises here, after construction; the unique_ptr then destroys the session.
    session->ApplySetting(GetSessionFileSetting(convertType));
    return session;
}

std::unique_ptr<TSessionExecutor> TConvertSessionObjectFactory::CreateExecutor(const QString& path)
{
    // The path plays no part: every session gets the same executor class.
    Q_UNUSED(path);
    auto executor = std::make_unique<TConvertSessionExecutor>();
    executor->WindowModeProbe = &TApp::IsWindowMode;
    return executor;
}

std::unique_ptr<TLogConvertOutputer> TConvertSessionObjectFactory::CreateOutputer(const QString& path, const QString& logFile)
{
    Q_UNUSED(path);
    auto outputer = std::make_unique<TLogConvertOutputer>();
    outputer->FileName = logFile;
    return outputer;
}

std::unique_ptr<TSourceSetOptions> TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions& options)
{
    // The N-item kinds take the item type derived from SourceType; the 1-to-1 set takes SourceType
    // itself.
    const QString itemType = TConvertTypeOptions::ItemTypeOf(options.SourceType);
    switch (KindOf(options, QStringLiteral("NewSourceSetOptions"))) {
    case Kind1To1: return std::make_unique<T1ItemSourceSetOptions>(options.SourceType);
    case KindNTo1: return std::make_unique<TNItemSourceSetOptions>(itemType, TNItemSourceSetOptions::SetTypeNTo1);
    case KindNToN: return std::make_unique<TNItemSourceSetOptions>(itemType, TNItemSourceSetOptions::SetTypeNToN);
    }
    return nullptr;
}

std::unique_ptr<TDestSetOptions> TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions& options)
{
    // Only N-to-N gets a multi-item destination; 1-to-1 and N-to-1 both write to one destination.
    if (KindOf(options, QStringLiteral("NewDestSetOptions")) == KindNToN)
        return std::make_unique<TNItemDestSetOptions>(TConvertTypeOptions::ItemTypeOf(options.DestType));
    return std::make_unique<T1ItemDestSetOptions>(options.DestType);
}

std::unique_ptr<TItemMapOptions> TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions& options)
{
    switch (KindOf(options, QStringLiteral("NewItemMapOptions"))) {
    case Kind1To1: return std::make_unique<T1To1ItemMapOptions>();
    case KindNTo1: return std::make_unique<TNTo1ItemMapOptions>();
    case KindNToN: return std::make_unique<TNToNItemMapOptions>();
    }
    return nullptr;
}

QString TConvertSessionObjectFactory::ItemKindWord(const QString& type)
{
    if (type == u"TableSet")
        return QStringLiteral("tables");
    if (type == u"MongoCollectionSet")
        return QStringLiteral("collections");
    return QStringLiteral("files");
}

QString TConvertSessionObjectFactory::TypeClass(const TClassNames& classes, const QString& type, const QString& role,
    const QString& operation, const QString& typeWord) const
{
    // Csv and Tsv use the classes registered under Txt, so the maps need no entries of their own
    // for them; the messages still show the type as given.
    const QString lookedUp = type == u"Csv" || type == u"Tsv" ? QStringLiteral("Txt") : type;
    const QString context = QStringLiteral(" Error ") + typeWord + QStringLiteral("/ClassType: ") + type + u'/' + role;
    const auto roleClasses = classes.constFind(role);
    if (roleClasses == classes.constEnd()) {
        TLog::GlobalLogger().Debug(kFactory + operation + QStringLiteral(" TryGetValue False") + context);
        throw TException(QStringLiteral("No conversion has a part named \"%1\".").arg(role));
    }
    // value() gives an empty name for a type missing under the role, which is treated the same as
    // a name registered as empty.
    const QString name = roleClasses->value(lookedUp);
    if (name.isEmpty()) {
        TLog::GlobalLogger().Debug(kFactory + operation + QStringLiteral(" Result Empty") + context);
        throw TException(QStringLiteral("%1 \"%2\" is not supported for this conversion; check %1 in the session file.")
                             .arg(typeWord, type));
    }
    return name;
}

QString TConvertSessionObjectFactory::GetSourceTypeClass(const QString& type, const QString& role) const
{
    return TypeClass(SourceClasses, type, role, QStringLiteral("GetSourceTypeClass"), QStringLiteral("SourceType"));
}

QString TConvertSessionObjectFactory::GetDestTypeClass(const QString& type, const QString& role) const
{
    return TypeClass(DestClasses, type, role, QStringLiteral("GetDestTypeClass"), QStringLiteral("DestType"));
}

QString TConvertSessionObjectFactory::KindClassName(const QString& operation, const TConvertTypeOptions& options)
{
    for (const TKindClasses& entry : kKindClasses) {
        if (operation == QLatin1String(entry.Operation))
            return QString::fromLatin1(entry.Names[KindOf(options, operation)]);
    }
    TLog::GlobalLogger().Debug(kFactory + QStringLiteral("KindClassName Error Operation: ") + operation);
    throw TException(QStringLiteral("The wizard asked for a part that no conversion kind has."));
}

QString TConvertSessionObjectFactory::DestTypeClassName(const QString& operation, const TConvertTypeOptions& options)
{
    for (const TDestTypeClasses& entry : kDestTypeClasses) {
        if (operation != QLatin1String(entry.Operation))
            continue;
        // For example, NewPreviewController gives TGridPreviewController for DestType "Table" and
        // TNullPreviewController for "TableSet". The comparison is case-sensitive, so "table"
        // falls to Other.
        const char* name = options.DestType == u"Table" ? entry.Table
            : IsCollectionSet(options.DestType)       ? entry.Set
                                                      : entry.Other;
        // An empty entry means no class exists for this destination, so it raises the options'
        // KindError, as KindOf does.
        if (*name == '\0') {
            TLog::GlobalLogger().Debug(kFactory + operation + QStringLiteral(": no choice for ") + options.Describe());
            throw options.KindError();
        }
        return QString::fromLatin1(name);
    }
    // Reached only when no entry has the operation's name.
    TLog::GlobalLogger().Debug(kFactory + QStringLiteral("DestTypeClassName Error Operation: ") + operation);
    throw TException(QStringLiteral("The wizard asked for a part that no conversion kind has."));
}
