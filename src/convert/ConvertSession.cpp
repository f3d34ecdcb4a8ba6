// The conversion session: its models, its file and its items.
#include "convert/ConvertSession.h"

#include "convert/ConvertItem.h"
#include "core/ConvertGlobalStore.h"
#include "core/OptionsIni.h"
#include "core/SessionObjectFactory.h"
#include "log/Log.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"

#include <QFileInfo>
#include <QRegularExpression>

// The factory makes the three kind-specific models from the type options. The raw pointers are
// taken before ownership moves into FModels, and they stay valid because moving a unique_ptr does
// not move the object it holds.
TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> options, TSessionObjectFactory& factory)
    : FConvertItem(std::make_unique<TConvertItem>())
    , FFactory(&factory)
{
    std::unique_ptr<TSourceSetOptions> sourceSet = factory.NewSourceSetOptions(*options);
    std::unique_ptr<TDestSetOptions> destSet = factory.NewDestSetOptions(*options);
    std::unique_ptr<TItemMapOptions> itemMap = factory.NewItemMapOptions(*options);
    auto rows = std::make_unique<TConvertRowsSelectOptions>();
    auto misc = std::make_unique<TConvertMiscOptions>();
    // The item map keeps pointers to the two sets, which live in FModels as long as the session
    // does.
    itemMap->SetSourceSet(sourceSet.get());
    itemMap->SetDestSet(destSet.get());
    ConvertTypeOptions = options.get();
    SourceSetOptions = sourceSet.get();
    DestSetOptions = destSet.get();
    ItemMapOptions = itemMap.get();
    RowsSelectOptions = rows.get();
    MiscOptions = misc.get();
    // The push order is the order in which models are saved, loaded, refreshed and compared in
    // IsSame.
    FModels.push_back(std::move(options));
    FModels.push_back(std::move(sourceSet));
    FModels.push_back(std::move(destSet));
    FModels.push_back(std::move(itemMap));
    FModels.push_back(std::move(rows));
    FModels.push_back(std::move(misc));
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::Publish()
{
    // Column map files stay on when there are no misc options. DoubleField takes a non-empty
    // override first, then the misc options' value, then an empty string.
    TConvertGlobalStore::ColumnMapFiles = !MiscOptions || MiscOptions->ColumnMapFile;
    TConvertGlobalStore::DoubleField = !TConvertGlobalStore::DoubleFieldOverride.isEmpty()
        ? TConvertGlobalStore::DoubleFieldOverride
        : MiscOptions ? MiscOptions->DoubleField
                      : QString();
}

void TConvertSession::EnsureSection()
{
    // Every model's save and load uses Section, so it falls back to "Convert" when none is set.
    if (Section.isEmpty())
        Section = QStringLiteral("Convert");
}

void TConvertSession::SaveToFile(const QString& file)
{
    // The base session writes first, then every model writes into the same file under Section.
    TTaskSession::SaveToFile(file);
    SaveOptions(file);
}

void TConvertSession::SaveOptions(const QString& file)
{
    EnsureSection();
    for (const auto& model : FModels)
        model->SaveToFile(file, Section);
}

void TConvertSession::LoadFromFile(const QString& file)
{
    TTaskSession::LoadFromFile(file);
    EnsureSection();
    // The kind is checked only when both the extension and the stored ConvertType name one. Values
    // that differ only in case pass.
    const QString byExtension = FFactory->ConvertTypeOfExtension(QFileInfo(file).suffix());
    const QString stored = TOptionsIniReader(file, Section).ReadString(QStringLiteral("ConvertType")).trimmed();
    if (!stored.isEmpty() && !byExtension.isEmpty() && stored.compare(byExtension, Qt::CaseInsensitive) != 0)
        // Run as either kind, the session would do other than one of its two names says.
        throw TException(QStringLiteral("The session file %1 ends in .%2, the extension of %3 sessions, but its ConvertType "
                                        "is %4: the two must agree. Rename the file or correct ConvertType.")
                             .arg(file, QFileInfo(file).suffix(), byExtension, stored));
    // Each model loads its values and then refreshes before the next one loads.
    for (const auto& model : FModels) {
        model->LoadFromFile(file, Section);
        model->Refresh();
    }
    // A file without ConvertType takes the kind from its extension. Source and destination types
    // are filled from it only where the file left them empty, and if the extension names no kind,
    // ConvertType stays empty.
    if (ConvertTypeOptions->ConvertType.isEmpty()) {
        ConvertTypeOptions->ConvertType = byExtension;
        if (ConvertTypeOptions->SourceType.isEmpty())
            ConvertTypeOptions->SourceType = TConvertTypeOptions::SourceTypeOf(ConvertTypeOptions->ConvertType);
        if (ConvertTypeOptions->DestType.isEmpty())
            ConvertTypeOptions->DestType = TConvertTypeOptions::DestTypeOf(ConvertTypeOptions->ConvertType);
    }
    // This is reached only after a successful load, so a file rejected by the kind check is not
    // remembered.
    Remember(file);
}

bool TConvertSession::IsSame(const TTaskSession& other) const
{
    // Sessions of another class, or with another number of models, differ. Otherwise models are
    // compared by position, and each pair must have the same dynamic type before its own IsSame is
    // asked.
    const auto* session = dynamic_cast<const TConvertSession*>(&other);
    if (!session || session->FModels.size() != FModels.size())
        return false;
    for (std::size_t i = 0; i < FModels.size(); ++i) {
        const TDataConvertModel& mine = *FModels[i];
        const TDataConvertModel& theirs = *session->FModels[i];
        if (typeid(mine) != typeid(theirs) || !mine.IsSame(theirs))
            return false;
    }
    return true;
}

bool TConvertSession::IsBlank() const
{
    // A session with a file name is never blank. Without one, it is blank when the destination set
    // describes nothing or has no items.
    if (!FileName.isEmpty())
        return false;
    if (DestSetOptions->DescribeSet().isEmpty())
        return true;
    return ItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewSameKind() const
{
    // The new session gets its own copy of the type options and is built by the same factory, so
    // it gets models of the same kind.
    return FFactory->NewSession(ConvertTypeOptions->Clone());
}

QString TConvertSession::Describe() const
{
    // The result is two lines joined by CR LF: the source set, then the destination set.
    return QStringLiteral("From : ") + SourceSetOptions->DescribeSet() + QStringLiteral("\r\nTo : ")
        + DestSetOptions->DescribeSet();
}

int TConvertSession::ItemCount() const
{
    return ItemMapOptions->ItemCount();
}

void TConvertSession::ConfigOne(int index)
{
    // The item map selects the item first, so Source() and Dest() below hand the conversion item
    // that item's options. Each model's description is logged at debug level in between.
    ItemMapOptions->ConfigOne(index);
    TLogger& log = TLog::GlobalLogger();
    for (const auto& model : FModels)
        log.Debug(model->Describe());
    FConvertItem->SetOptions(&SourceSetOptions->Source(), &DestSetOptions->Dest(), RowsSelectOptions, MiscOptions);
}

bool TConvertSession::WritesRows() const
{
    return DestSetOptions->Dest().WritesRows();
}

void TConvertSession::AfterConvertOne(int index)
{
    Q_UNUSED(index);
    // The item map's step takes no index.
    ItemMapOptions->AfterConvertOne();
}

QString TConvertSession::SourceItemName() const
{
    return SourceSetOptions->Source().ItemName();
}

QString TConvertSession::SuggestedName() const
{
    // For example, a target named "Sales Q1" with a source named "orders" gives "Sales_Q1". An
    // empty target falls back to "orders", and an empty source then falls back to the conversion
    // kind.
    QString name = DestItemName().trimmed();
    if (name.isEmpty())
        name = SourceItemName().trimmed();
    if (name.isEmpty() && ConvertTypeOptions)
        name = ConvertTypeOptions->ConvertType;
    // A name any file system takes.
    static const QRegularExpression refused(QStringLiteral("[^A-Za-z0-9_.-]+"));
    // Each run of refused characters becomes one underscore, so "a / b" gives "a_b". An empty name
    // stays empty.
    return name.replace(refused, QStringLiteral("_"));
}

QString TConvertSession::DestItemName() const
{
    return DestSetOptions->Dest().ItemName();
}

QString TConvertSession::ItemDescription() const
{
    return SourceSetOptions->Source().ItemDescription();
}
