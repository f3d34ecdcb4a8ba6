/*
 * Builds one controller per wizard area for a session's conversion kind, attaches each to its part
 * of the UI package and wires change routing between them. When the Source, Dest or FieldMap
 * controller reports a change, the areas after it reload from the models. The form mapper walks
 * every area in index order to load, save or validate. The save/load agent uses the mapper and the
 * session to read a session file into the pages, to save through the save dialog, and to offer a
 * save when the session is closed.
 */
#include "wizard/ConvertSessionViewConfiguration.h"

#include "convert/ConvertSession.h"
#include "core/ConvertGlobalStore.h"
#include "log/Log.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestSetOptions.h"
#include "options/SessionManager.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"
#include "widgets/UserDialogs.h"
#include "wizard/DestController.h"
#include "wizard/DestSetController.h"
#include "wizard/ExecuteController.h"
#include "wizard/ItemMapController.h"
#include "wizard/SessionSaveDlg.h"
#include "wizard/SourceController.h"
#include "wizard/SourceSetController.h"
#include "wizard/SummaryController.h"

namespace {

// "Query" selects the query source controller; any other item type, empty included, gets the table
// one.
std::unique_ptr<TDataConvertController> NewSourceController(const QString& itemType)
{
    if (itemType == u"Query")
        return std::make_unique<TQuerySourceController>();
    return std::make_unique<TTableSourceController>();
}

} // namespace

TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& package)
{
    // Every slot must be filled before AttachUI and Route dereference the controllers.
    CreateControllers(session);
    for (int i = 0; i < kAreaCount; ++i)
        FControllers[std::size_t(i)]->AttachUI(package.Part(TArea(i)));
    Route();
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

void TConvertSessionViewConfiguration::CreateControllers(TConvertSession& session)
{
    const TConvertTypeOptions& kind = *session.ConvertTypeOptions;
    TSourceOptions& source = session.SourceSetOptions->Source();
    auto rows = std::make_unique<TRowsSelectController>();
    rows->SetOptions(session.RowsSelectOptions);
    auto misc = std::make_unique<TMiscController>();
    misc->SetOptions(session.MiscOptions);
    // The N-item execute controller is held through the one-item type, so RunSession is set on
    // either kind in one place.
    std::unique_ptr<T1ItemExecuteController> execute;
    if (kind.Is1To1())
        execute = std::make_unique<T1ItemExecuteController>();
    else
        execute = std::make_unique<TNItemExecuteController>();
    execute->RunSession = &session;

    // N-to-N uses set, destination-set and item-map controllers and has no field map or preview,
    // so those areas get null controllers. Every other kind has no item map.
    if (kind.IsNToN()) {
        auto sourceSet = std::make_unique<TNItemSourceSetController>();
        sourceSet->SetOptions(session.SourceSetOptions);
        auto destSet = std::make_unique<TNItemDestSetController>();
        destSet->SetOptions(session.DestSetOptions);
        auto itemMap = std::make_unique<TNToNItemMapController>();
        itemMap->SetOptions(session.ItemMapOptions);
        FControllers[std::size_t(TArea::Source)] = std::move(sourceSet);
        FControllers[std::size_t(TArea::Dest)] = std::move(destSet);
        FControllers[std::size_t(TArea::ItemMap)] = std::move(itemMap);
        FControllers[std::size_t(TArea::FieldMap)] = std::make_unique<TNullController>();
        FControllers[std::size_t(TArea::Preview)] = std::make_unique<TNullController>();
    } else {
        std::unique_ptr<TDataConvertController> sourceController;
        // N-to-1 still needs the set controller for its sources.
        if (kind.IsNTo1())
            sourceController = std::make_unique<TNItemSourceSetController>();
        else
            sourceController = NewSourceController(session.SourceSetOptions->ItemType());
        sourceController->SetOptions(session.SourceSetOptions);
        // A reference dynamic_cast throws std::bad_cast when the destination is not table options,
        // which aborts construction.
        auto& dest = dynamic_cast<TTableDestOptions&>(session.DestSetOptions->Dest());
        auto destController = std::make_unique<TTableDestController>();
        destController->SetOptions(&dest);
        destController->Source = &source;
        auto fieldMap = std::make_unique<TTableFieldMapController>();
        fieldMap->Source = &source;
        fieldMap->DestOptions = &dest;
        auto preview = std::make_unique<TGridPreviewController>();
        preview->Source = &source;
        preview->Dest = &dest;
        FControllers[std::size_t(TArea::Source)] = std::move(sourceController);
        FControllers[std::size_t(TArea::Dest)] = std::move(destController);
        FControllers[std::size_t(TArea::ItemMap)] = std::make_unique<TNullController>();
        FControllers[std::size_t(TArea::FieldMap)] = std::move(fieldMap);
        FControllers[std::size_t(TArea::Preview)] = std::move(preview);
    }
    FControllers[std::size_t(TArea::RowsSelect)] = std::move(rows);
    FControllers[std::size_t(TArea::Execute)] = std::move(execute);
    FControllers[std::size_t(TArea::Misc)] = std::move(misc);
}

void TConvertSessionViewConfiguration::Route()
{
    // Which areas update from their models when an area's model changed.
    static const std::array<std::pair<TArea, std::vector<TArea>>, 3> routes {{
        {TArea::Source, {TArea::Dest, TArea::ItemMap, TArea::FieldMap, TArea::Preview}},
        {TArea::Dest, {TArea::ItemMap, TArea::FieldMap, TArea::Preview}},
        {TArea::FieldMap, {TArea::Preview}},
    }};
    // Areas without a route still get a callable that does nothing.
    for (int i = 0; i < kAreaCount; ++i)
        At(i).OnChanged = [](TDataConvertController&) { };
    for (const auto& [from, to] : routes) {
        // Copied into the lambda, which also captures this, so it must not outlive the
        // configuration.
        const std::vector<TArea> targets = to;
        Controller(from).OnChanged = [this, targets](TDataConvertController&) {
            // Targets update in listed order. A Source change reloads Dest, ItemMap, FieldMap and
            // then Preview, so Preview sees the field map that was just rebuilt and saved.
            for (TArea target : targets) {
                Controller(target).UpdateFromModels();
                // A field map rebuilt by the program is the models' map from now on.
                if (target == TArea::FieldMap)
                    Controller(target).SaveToOptions();
            }
        };
    }
}

void TConvertSessionFormMapper::LoadAll()
{
    for (int i = 0; i < FConfiguration.Count(); ++i)
        FConfiguration.At(i).LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveAll()
{
    for (int i = 0; i < FConfiguration.Count(); ++i)
        FConfiguration.At(i).SaveSessionOptions();
}

TDataConvertController* TConvertSessionFormMapper::ValidateAll()
{
    for (int i = 0; i < FConfiguration.Count(); ++i) {
        // Stops at the first area that fails, in index order; later areas are not validated.
        if (!FConfiguration.At(i).Validate())
            return &FConfiguration.At(i);
    }
    return nullptr;
}

TConvertSessionSaveLoadAgent::TConvertSessionSaveLoadAgent(TConvertSession& session, TConvertSessionFormMapper& mapper)
    : FSession(session)
    , FMapper(mapper)
    , FManager(std::make_unique<TSessionManager>())
{
    // DialogParent is read when the question is asked, so it can be set after construction.
    FManager->Confirm = [this](const QString& question) { return TUserDialogs::Current().Confirm(DialogParent, question); };
    // "Save & Make Batch File" goes on to the application's batch-file creator.
    FManager->MakeBatchFile = TConvertGlobalStore::MakeBatchFile;
}

TConvertSessionSaveLoadAgent::~TConvertSessionSaveLoadAgent() = default;

void TConvertSessionSaveLoadAgent::Load(const QString& file)
{
    // The session is read first so the controllers load the file's options rather than the old
    // ones.
    FSession.LoadFromFile(file);
    FMapper.LoadAll();
}

bool TConvertSessionSaveLoadAgent::Save()
{
    // An invalid page returns before SaveAll, so nothing from the pages reaches the models.
    if (TDataConvertController* invalid = FMapper.ValidateAll()) {
        if (ShowInvalid)
            ShowInvalid(*invalid);
        return false;
    }
    FMapper.SaveAll();
    return SaveThroughDialog();
}

bool TConvertSessionSaveLoadAgent::SaveThroughDialog()
{
    TSessionSaveDlg dialog(FSession, DialogParent);
    // A cancelled dialog writes nothing and reports false.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Failures from the write or from the SessionSaved callback are logged, shown and turned into
    // false. The callback runs only after a successful write.
    try {
        FSession.SaveToFile(dialog.FinalFileName());
        if (TConvertGlobalStore::SessionSaved)
            TConvertGlobalStore::SessionSaved(dialog.FinalFileName());
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("Can not save session file \"") + dialog.FinalFileName()
            + QStringLiteral("\": ") + QString::fromUtf8(error.what());
        TLog::GlobalLogger().Error(message);
        TUserDialogs::Current().ShowMessage(DialogParent, message, TUserDialogs::TKind::Error);
        return false;
    }
    // A batch file is made only after a successful save, when the dialog asked for one and a maker
    // is set.
    if (dialog.MakeBatchFile() && FManager->MakeBatchFile)
        FManager->MakeBatchFile(dialog.FinalFileName());
    return true;
}

bool TConvertSessionSaveLoadAgent::SaveIfChanged()
{
    try {
        try {
            FMapper.SaveAll();
        } catch (const std::exception&) {
            // The pages as far as they could be copied are what is compared.
        }
        // Declining, or an unchanged session, lets the close go ahead.
        if (!FManager->AskSaveIfChanged(FSession))
            return true;
        if (TDataConvertController* invalid = FMapper.ValidateAll()) {
            if (ShowInvalid)
                ShowInvalid(*invalid);
            return false;
        }
        // The dialog's result is ignored: a cancelled or failed save still lets the session close.
        SaveThroughDialog();
    } catch (const std::exception& error) {
        // Any other failure while closing is logged at debug level only, and the close goes ahead.
        TLog::GlobalLogger().Debug(QStringLiteral("Closing the session: ") + QString::fromUtf8(error.what()));
    }
    return true;
}
