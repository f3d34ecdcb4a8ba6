// Saving sessions and asking before a changed one is discarded.
#include "options/SessionManager.h"

#include "options/TaskSession.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString TSessionManager::FinalSessionFileName(const QString& enteredName, const QString& defaultExt)
{
    QString name = enteredName.trimmed();
    if (name.isEmpty())
        throw TException(QStringLiteral("Please choose/enter Sessoin file."));
    // Only a name with no slash or backslash counts as bare; a name with a path separator is used
    // as entered, spaces kept. For example, "my run" becomes "<documents>/Ferroquill/my_run".
    if (!name.contains(u'/') && !name.contains(u'\\')) {
        name.replace(u' ', u'_');
        const QString folder = TAppFolders::DocumentsFolder() + QStringLiteral("/Ferroquill");
        if (!TAppFolders::Ensure(folder))
            throw TException(QStringLiteral("Cannot create \"") + folder + u'"');
        name = folder + u'/' + name;
    }
    // A name whose last part already has a suffix keeps it, so "a.txt" stays as it is, while "a"
    // with defaultExt "uld" becomes "a.uld".
    if (QFileInfo(name).suffix().isEmpty())
        name += u'.' + defaultExt;
    return name;
}

void TSessionManager::CreateSessionFile(const QString& fileName)
{
    // An existing file is left as it is, permissions included.
    if (QFileInfo::exists(fileName))
        return;
    QFile file(fileName);
    // Owner-only from the start: the session will hold the logons' passwords.
    if (!file.open(QIODevice::WriteOnly, TOwnerOnlyFile::Permissions()) || file.write("\r\n") != 2 || !file.flush())
        throw TException(QStringLiteral("Can not create Session file \"") + fileName + QStringLiteral("\": ")
            + file.errorString() + QStringLiteral(", please select another file."));
}

QString TSessionManager::Save(TTaskSession& session, const QString& enteredName, bool makeBatchFile)
{
    const QString fileName = FinalSessionFileName(enteredName, session.DefaultExt);
    CreateSessionFile(fileName);
    // Only a TException is wrapped with the file name; any other exception passes through
    // unchanged.
    try {
        session.SaveToFile(fileName);
    } catch (const TException& error) {
        throw TException::Wrap(QStringLiteral("Can not save session file \"") + fileName + u'"', error.Message());
    }
    // The batch file is made only when the caller asks, a maker is plugged in and the saved file
    // exists.
    if (makeBatchFile && MakeBatchFile && QFileInfo::exists(fileName))
        MakeBatchFile(fileName);
    return fileName;
}

bool TSessionManager::AskSaveIfChanged(const TTaskSession& session) const
{
    // Without a Confirm function nothing is asked and false is returned, the same as for an
    // unchanged session.
    if (session.IsBlank() || !session.IsChanged() || !Confirm)
        return false;
    return Confirm(QStringLiteral("Save changed session now?\r\n") + session.Title());
}

namespace {
// Built fresh on each call, so Add and Items both reach the list through the same "SqlFileList"
// subkey.
TSessionMruList SqlFileList()
{
    TSessionMruList list;
    list.SubKey = QStringLiteral("SqlFileList");
    return list;
}
} // namespace

void TSessionManager::AddRecentSqlFile(const QString& path)
{
    SqlFileList().Add(path);
}

QStringList TSessionManager::RecentSqlFiles()
{
    return SqlFileList().Items();
}
