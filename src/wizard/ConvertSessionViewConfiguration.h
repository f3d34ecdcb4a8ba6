#pragma once

// The controllers of one session, connected to their models and packages, with the change routing
// between them; the form mapper that loads, saves and validates them in order; and the agent that
// runs the session-file operations of the Convert page through the mapper.

#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "wizard/UIPackage.h"

class QWidget;
class TConvertSession;
class TDataConvertController;
class TSessionManager;

class TConvertSessionViewConfiguration {
public:
    // Creates the controllers of the session's kind and attaches each to its area of package.
    TConvertSessionViewConfiguration(TConvertSession& session, TConvertUIPackage& package);
    ~TConvertSessionViewConfiguration();
    TConvertSessionViewConfiguration(const TConvertSessionViewConfiguration&) = delete;
    TConvertSessionViewConfiguration& operator=(const TConvertSessionViewConfiguration&) = delete;

    TDataConvertController& Controller(TArea area) const { return *FControllers[std::size_t(area)]; }
    int Count() const { return kAreaCount; }
    TDataConvertController& At(int index) const { return *FControllers[std::size_t(index)]; }

private:
    void CreateControllers(TConvertSession& session);
    void Route();

    std::array<std::unique_ptr<TDataConvertController>, kAreaCount> FControllers;
};

class TConvertSessionFormMapper {
public:
    explicit TConvertSessionFormMapper(TConvertSessionViewConfiguration& configuration)
        : FConfiguration(configuration)
    {
    }
    void LoadAll();
    void SaveAll();
    // The first controller that does not validate (it has shown its message), or none.
    TDataConvertController* ValidateAll();

private:
    TConvertSessionViewConfiguration& FConfiguration;
};

class TConvertSessionSaveLoadAgent {
public:
    TConvertSessionSaveLoadAgent(TConvertSession& session, TConvertSessionFormMapper& mapper);
    ~TConvertSessionSaveLoadAgent();

    // Shows the page of a controller that did not validate.
    std::function<void(TDataConvertController&)> ShowInvalid;
    QWidget* DialogParent = nullptr;

    void Load(const QString& file);
    // Validates every page, copies them into the models and saves through the save dialog;
    // false when a page is invalid, the dialog was cancelled or the save failed (reported).
    bool Save();
    // Close: offers to save a changed session; false only when the user chose to save and a page
    // is invalid.
    bool SaveIfChanged();

private:
    bool SaveThroughDialog();

    TConvertSession& FSession;
    TConvertSessionFormMapper& FMapper;
    std::unique_ptr<TSessionManager> FManager;
};
