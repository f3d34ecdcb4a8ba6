#pragma once

// A conversion wizard: one modal dialog holding the stack of its pages, the session they edit,
// the UI package, the view configuration and the navigation between the pages. While a run goes,
// closing the wizard (Cancel, the window's close, quitting) stops the run; the wizard closes once
// the run has returned.

#include "core/NameValueList.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class TConvertSession;
class TConvertSessionFormMapper;
class TConvertSessionSaveLoadAgent;
class TConvertSessionViewConfiguration;
class TConvertTypeOptions;
class TConvertUIPackage;
class TDataConvertController;
class TWizardDlg;
class T1ItemExecuteController;
class TConvertWizard;

// The dialog that holds the pages; its title is the current page's step name.
class TWizardHost : public QDialog {
    Q_OBJECT
public:
    explicit TWizardHost(TConvertWizard& wizard);

    QStackedWidget* Stack() const { return FStack; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TConvertWizard& FWizard;
    QStackedWidget* FStack;
};

class TConvertWizard {
public:
    virtual ~TConvertWizard();
    TConvertWizard(const TConvertWizard&) = delete;
    TConvertWizard& operator=(const TConvertWizard&) = delete;

    // The wizard of a conversion kind ("TableToTable", ...); raises for kinds without pages.
    static std::unique_ptr<TConvertWizard> Create(const QString& convertType);

    // Shows the first page modally.
    void Start();
    // Loads a session file and opens it at the Summary page, modally.
    void LoadSession(const QString& file);
    // Shows the first page without waiting (tests and pictures drive it from there).
    void Open();
    // Loads a session file into the pages and shows the Summary page without waiting.
    void OpenSession(const QString& file);

    TWizardHost* Host() const { return FHost; }
    TConvertSession& Session() const { return *FSession; }
    TConvertSessionViewConfiguration& Configuration() const { return *FConfiguration; }
    TConvertSessionSaveLoadAgent& Agent() const { return *FAgent; }
    const std::vector<TWizardDlg*>& Pages() const { return FPages; }
    const TNameValueList& StepList() const { return FStepList; }
    TWizardDlg* CurrentPage() const;
    TWizardDlg* DestinationPage() const { return FDestPage; }
    TWizardDlg* SummaryPage() const { return FSummaryPage; }
    TWizardDlg* ConvertPage() const { return FConvertPage; }
    bool Running() const;

    // The buttons, as the user presses them.
    void Next();
    void Back();
    void Cancel();
    void RunFromSummary();
    void StopRun();
    void SaveSession();
    void CloseFromConvertPage();
    void ViewTarget();

    // Close-all: asked by the host before it closes; while a run goes the user is asked first,
    // and a yes stops the run and closes once it has returned (false meanwhile).
    bool MayClose();
    // Closing the program's way (Logoff, Exit): a run stops without a question, then the wizard closes.
    void CloseStoppingRun();

    // Called after every run, stopped or not (the application refreshes its trees).
    std::function<void()> RunEnded;

protected:
    explicit TConvertWizard(std::unique_ptr<TConvertTypeOptions> options);
    // The construction steps that depend on the kind, in order.
    void Build();

    virtual void AddSourcePages() = 0;
    virtual void AddMapPage() { }
    virtual void FillStepList() = 0;
    // Each area's package to the page that holds its controls.
    virtual void AttachPackages();
    virtual void PrepareSession() { }
    virtual void PrepareExecutePage() { }
    virtual void DestinationNext();
    virtual void ShowAfterLoad();

    void AddPage(TWizardDlg* page);
    void ShowPage(TWizardDlg* page);
    void FillSummary();
    // The page that holds a controller's controls.
    void ShowControllerPage(TDataConvertController& controller);
    // Before a Replace run: the user confirms, told which tables and how many rows they hold.
    bool ConfirmReplace();
    bool ConfirmBatchReplace();
    // The rows of a target table; empty when they cannot be counted (a table not made yet).
    static QString CountTargetRows(const QString& schema, const QString& table);
    void SetRunningState(bool running);
    // The Convert page leaves its running state; the map shows the tables the run created.
    void AfterRun();
    T1ItemExecuteController& ExecuteController() const;

    QString FConvertType;
    QPointer<TWizardHost> FHost;
    std::unique_ptr<TConvertSession> FSession;
    std::unique_ptr<TConvertUIPackage> FPackage;
    std::unique_ptr<TConvertSessionViewConfiguration> FConfiguration;
    std::unique_ptr<TConvertSessionFormMapper> FMapper;
    std::unique_ptr<TConvertSessionSaveLoadAgent> FAgent;
    std::unique_ptr<TConvertTypeOptions> FOptions;
    std::vector<TWizardDlg*> FPages; // owned by the host's stack
    TNameValueList FStepList;
    TWizardDlg* FSourcePage = nullptr;
    TWizardDlg* FDestPage = nullptr;
    TWizardDlg* FMapPage = nullptr; // Tables To Tables only
    TWizardDlg* FSummaryPage = nullptr;
    TWizardDlg* FConvertPage = nullptr;
    bool FCloseAsked = false; // the question whether to stop and close is open
    bool FCloseAfterRun = false;
    // The application title before Stop marked it; given back when the run has ended.
    std::optional<QString> FTitleBeforeStop;
};

// Table To Table and Query To Table: source page, target page, Summary, Convert.
class T1To1Wizard : public TConvertWizard {
public:
    explicit T1To1Wizard(std::unique_ptr<TConvertTypeOptions> options);

protected:
    void AddSourcePages() override;
    void FillStepList() override;
};

// The wizards over a source set: they start at the schema page.
class TSetWizard : public TConvertWizard {
protected:
    using TConvertWizard::TConvertWizard;
    void AddSourcePages() override;
};

// Tables To One Table: the source schema's tables, one target table, Summary, Convert.
class TNTo1Wizard : public TSetWizard {
public:
    explicit TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> options);

protected:
    void FillStepList() override;
    void PrepareSession() override;
};

// Tables To Tables: the source schema's tables, the target schema, the table map, Summary, Convert.
class TNToNWizard : public TSetWizard {
public:
    explicit TNToNWizard(std::unique_ptr<TConvertTypeOptions> options);

protected:
    void AddMapPage() override;
    void FillStepList() override;
    void PrepareExecutePage() override;
    void DestinationNext() override;
};
