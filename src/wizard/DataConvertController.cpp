/*
 * Base behaviour of a wizard controller: it copies values between an option model and its view
 * through the virtual SaveToOptions and LoadFromOptions, and recurses into sub-controllers for
 * loading, saving and validating. A user change in the view saves into the model, refreshes
 * derived options and calls the owner's callback. Failures while loading or saving are logged with
 * the class name and raised again as one generic error.
 */
#include "wizard/DataConvertController.h"

#include "log/Log.h"
#include "options/DataConvertModel.h"
#include "platform/Exception.h"
#include "wizard/DataConvertView.h"

TDataConvertController::TDataConvertController() = default;
TDataConvertController::~TDataConvertController() = default;

QString TDataConvertController::ClassName() const
{
    // typeid on the dereferenced object gives the dynamic type, so subclasses report their own
    // name.
    return TRttiUtil::ClassNameOf(typeid(*this));
}

void TDataConvertController::InitUIForSubControllers()
{
    // The base shows no sub-controllers; a controller that has them must override this, or
    // attaching its UI fails.
    if (!SubControllers.empty())
        throw TException(QStringLiteral("A page of the wizard has parts it cannot show."));
}

void TDataConvertController::AttachUI(TPartUIPackage* package)
{
    // Stored first so CreateView can reach the page's controls through the package.
    Package = package;
    CreateView();
    if (View)
        View->OnChanged = [this] { OnViewChanged(); };
    InitUIForSubControllers();
}

void TDataConvertController::OnViewChanged()
{
    // Saving before notifying lets listeners read the new values.
    SaveToOptions();
    NotifyChanged();
}

void TDataConvertController::RefreshOptions()
{
    if (Options)
        Options->Refresh();
}

void TDataConvertController::NotifyChanged()
{
    // With no listener the options are not refreshed either.
    if (!OnChanged)
        return;
    RefreshOptions();
    OnChanged(*this);
}

void TDataConvertController::LoadSessionOptions()
{
    try {
        LoadFromOptions();
        // Loading goes parent first, then sub-controllers; saving runs the other way round.
        for (auto& sub : SubControllers)
            sub->LoadSessionOptions();
    } catch (const std::exception& error) {
        TLog::GlobalLogger().Debug(ClassName() + QStringLiteral(".LoadSessionOptions: ") + QString::fromUtf8(error.what()));
        TLog::GlobalLogger().Error(
            QStringLiteral("Cannot show the session's settings in the wizard: ") + QString::fromUtf8(error.what()));
        throw TException(QStringLiteral("Can not load session"));
    }
}

void TDataConvertController::SaveSessionOptions()
{
    try {
        for (auto& sub : SubControllers)
            sub->SaveSessionOptions();
        SaveToOptions();
    } catch (const std::exception& error) {
        TLog::GlobalLogger().Debug(ClassName() + QStringLiteral(".SaveSessionOptions: ") + QString::fromUtf8(error.what()));
        TLog::GlobalLogger().Error(
            QStringLiteral("Cannot take the session's settings from the wizard: ") + QString::fromUtf8(error.what()));
        throw TException(QStringLiteral("Can not save session"));
    }
}

bool TDataConvertController::Validate()
{
    // Checks stop at the first failure: view, then CanLeave, then each sub-controller in order.
    if (View && !View->Validate())
        return false;
    if (!CanLeave())
        return false;
    for (auto& sub : SubControllers) {
        if (!sub->Validate())
            return false;
    }
    return true;
}

void TDataConvertController::SaveAndNotify()
{
    SaveSessionOptions();
    NotifyChanged();
}

void TDataConvertController::CastError(TDataConvertModel* model, const std::type_info& wanted)
{
    TLog::GlobalLogger().Debug(QStringLiteral("Cast Error: TDataConvertModel to ") + TRttiUtil::ClassNameOf(wanted)
        + QStringLiteral(", Real type: ") + (model ? model->ClassName() : QStringLiteral("nil")));
    throw TException(QStringLiteral("A page of the wizard does not fit the session's settings."));
}
