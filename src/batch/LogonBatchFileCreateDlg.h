#pragma once

// The "Create Batch File" dialog: the session, log and batch file names, the logon of each side
// (password hidden) that goes into the session file, and the buttons that write the batch file
// and say where it is ("OK") or go on to schedule it ("Create && Schedule Task").

#include <QDialog>

#include <functional>

class QLabel;
class TFileNameEdit;
class TLogonBatchFileCreator;
class TLogonBatchOptions;
class TLogonOption;

class TLogonBatchFileCreateDlg : public QDialog {
    Q_OBJECT
public:
    TLogonBatchFileCreateDlg(TLogonBatchOptions& options, QWidget* parent = nullptr);

    // Makes the creator show this dialog (window mode); its parent is the active window.
    static void Register(TLogonBatchFileCreator& creator);

    // Opens the folder of a written batch file ("Open Folder" of the box that says it was
    // written); the desktop's file manager unless a test sets another.
    using TFileOpener = std::function<void(const QString& folder)>;
    static void SetFileOpener(TFileOpener opener);

    // "OK": writes the batch file, says so with its path, and closes.
    void Confirm();
    // "Create && Schedule Task": writes the batch file and opens the Task Scheduler for it.
    void CreateAndSchedule();

private:
    QWidget* BuildFiles();
    // Fills the log and batch names still empty from the session file's name.
    void DeriveNames(const QString& sessionFile);
    QWidget* BuildSide(const char* typeName, const char* textName, TLogonOption* option, bool source);
    // Copies the names, checks and writes; false (with the message shown) when a check failed.
    bool Create();

    TLogonBatchOptions& FOptions;
    TFileNameEdit* FSessionFile;
    TFileNameEdit* FLogFile;
    TFileNameEdit* FBatchFile;
};
