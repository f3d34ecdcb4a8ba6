#pragma once

// A controller moves values between one option model and its view, validates, and tells its owner
// that the model changed. Controllers nest: loading, saving and validating run through the
// sub-controllers in order.

#include <QString>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

class TDataConvertModel;
class TDataConvertView;
class TPartUIPackage;

class TDataConvertController {
public:
    TDataConvertController();
    virtual ~TDataConvertController();
    TDataConvertController(const TDataConvertController&) = delete;
    TDataConvertController& operator=(const TDataConvertController&) = delete;

    TDataConvertModel* Options = nullptr; // not owned
    std::unique_ptr<TDataConvertView> View;
    TPartUIPackage* Package = nullptr; // not owned
    std::vector<std::unique_ptr<TDataConvertController>> SubControllers;
    // The owner's change callback; empty when nobody listens.
    std::function<void(TDataConvertController&)> OnChanged;

    virtual void SaveToOptions() { }
    virtual void LoadFromOptions() { }
    virtual void CreateView() { }
    virtual void InitUIForSubControllers();
    virtual bool CanLeave() { return true; }
    virtual void SetOptions(TDataConvertModel* model) { Options = model; }
    // A model this controller reads but does not own changed under it (the change routing).
    virtual void UpdateFromModels() { }
    // A run has returned: show what it made (the tables it created).
    virtual void RefreshAfterRun() { }

    void AttachUI(TPartUIPackage* package);
    void OnViewChanged();
    void NotifyChanged();
    void LoadSessionOptions();
    void SaveSessionOptions();
    bool Validate();
    void SaveAndNotify();

    QString ClassName() const;

protected:
    // Re-reads what the model derives from the database after a user change.
    virtual void RefreshOptions();
    // Model as T; raises when it is none, naming the classes in a debug trace only.
    template <class T> T& ModelAs(TDataConvertModel* model) const
    {
        if (T* typed = dynamic_cast<T*>(model))
            return *typed;
        CastError(model, typeid(T));
    }

private:
    [[noreturn]] static void CastError(TDataConvertModel* model, const std::type_info& wanted);
};

// A controller of an area that the session's kind does not have.
class TNullController : public TDataConvertController {
};
