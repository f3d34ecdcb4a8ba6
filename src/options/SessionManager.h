#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TTaskSession;

// The non-visual half of saving and closing sessions: the final name of a session file chosen in
// the save dialog, its creation, the save itself (reported when it fails) and the question asked
// before a changed session is discarded. The dialogs plug in through the two functions.
class TSessionManager {
public:
    // Asks a Yes/No question; true for Yes.
    std::function<bool(const QString& question)> Confirm;
    // Makes a batch file for a saved session file (the batch-file creator's dialog).
    std::function<void(const QString& sessionFile)> MakeBatchFile;

    // The name the save dialog settles on: a bare name goes, spaces replaced by "_", into the
    // "Ferroquill" folder of the documents folder (created when missing); a name without an
    // extension gets defaultExt. Raises "Please choose/enter Sessoin file." for an empty name.
    static QString FinalSessionFileName(const QString& enteredName, const QString& defaultExt);
    // Creates a missing file as an empty text file (one empty line). Raises "Can not create Session
    // file "<name>": <reason>, please select another file." when it cannot.
    static void CreateSessionFile(const QString& fileName);
    // OK or "Save & Make Batch File" of the save dialog: the final name, the file created, the session
    // saved and, when asked, the batch file made. A save that fails raises with the file's name and
    // the reason; nothing is swallowed. Returns the final name.
    QString Save(TTaskSession& session, const QString& enteredName, bool makeBatchFile);
    // True only when the session is not blank, has changed and the answer to "Save changed session
    // now?" is Yes.
    bool AskSaveIfChanged(const TTaskSession& session) const;

    // The recent SQL files of the SQL window ("SqlFileList"): kept, shown nowhere.
    static void AddRecentSqlFile(const QString& path);
    static QStringList RecentSqlFiles();
};
