// Workspace files: lists of session files.
#include "options/WorkspaceFile.h"

#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QStringList TWorkspaceFile::Read(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TException(QStringLiteral("Can not read workspace file \"%1\": %2").arg(fileName, file.errorString()));
    // Splitting on LF and then chopping a trailing CR accepts both line-break styles. "a\r\nb\n"
    // splits into "a\r", "b" and "", the empty last entry is dropped, and the result is "a", "b".
    QStringList lines = TIniFile::DecodeFileText(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast(); // the break that ends the last line starts no further line
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QStringList TWorkspaceFile::SessionFiles(const QString& fileName)
{
    const QDir folder = QFileInfo(fileName).absoluteDir();
    QStringList files;
    for (const QString& line : Read(fileName)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // The untrimmed line is what gets used, so blanks around a path stay part of it. A
        // relative path is joined to the workspace file's absolute folder.
        files << (QFileInfo(line).isAbsolute() ? line : folder.filePath(line));
    }
    return files;
}

void TWorkspaceFile::Write(const QString& fileName, const QStringList& sessionFiles)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier workspace file in place.
    QSaveFile file(fileName);
    QByteArray bytes;
    for (const QString& path : sessionFiles)
        bytes += path.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw TException(QStringLiteral("Can not write workspace file \"%1\": %2").arg(fileName, file.errorString()));
}
