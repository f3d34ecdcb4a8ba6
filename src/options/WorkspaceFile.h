#pragma once

#include <QString>
#include <QStringList>

// A workspace file: one session-file path per line, run in file order. Lines are kept exactly as
// written (an empty line is a session file that does not exist, and is reported as such).
class TWorkspaceFile {
public:
    // Raises with the file's name and the reason when it cannot be read.
    static QStringList Read(const QString& fileName);
    // The session files a run of the workspace runs: blank lines and lines whose first character
    // other than a blank is "#" are skipped, and a relative path is taken relative to the folder of
    // the workspace file (not the current folder, which differs under cron).
    static QStringList SessionFiles(const QString& fileName);
    // One path per line, UTF-8; raises when the file cannot be written.
    static void Write(const QString& fileName, const QStringList& sessionFiles);
};
