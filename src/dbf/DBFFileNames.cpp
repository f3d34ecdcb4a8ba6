#include "dbf/DBFFileNames.h"

#include "dbf/DBFFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// New tables get the extension in the case other programs on the system look for: lower case
// where file names are case-sensitive (LibreOffice finds "t.dbt" beside "t.dbf" only).
QString NewFileExtension(const char* extension)
{
#ifdef Q_OS_WIN
    return QString::fromLatin1(extension).toUpper();
#else
    return QString::fromLatin1(extension).toLower();
#endif
}

// The extension in the letter case of the model extension, letter by letter ("Dbf" gives "Fpt").
QString InCaseOf(const QString& extension, const QString& model)
{
    QString result = extension.toLower();
    const bool allUpper = !model.isEmpty() && model == model.toUpper();
    for (qsizetype i = 1; i < result.size(); ++i) { // after the "."
        const QChar modelChar = i - 1 < model.size() ? model[i - 1] : QChar();
        if (allUpper || (modelChar.isLetter() && modelChar.isUpper()))
            result[i] = result[i].toUpper();
    }
    return result;
}

} // namespace

QString DBFNewTableFileName(const QString& tableName)
{
    return tableName + NewFileExtension(".dbf");
}

QString DBFTableFileName(const QString& database, const QString& tableName)
{
    QString folder = database;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QLatin1Char('/');
    if (!QFileInfo(tableName).suffix().isEmpty())
        return folder + tableName;
    // An existing table is found in either case; a new one gets the system's case.
    const QString lower = folder + tableName + QStringLiteral(".dbf");
    const QString upper = folder + tableName + QStringLiteral(".DBF");
    if (TDBFFile::Exists(lower))
        return lower;
    if (TDBFFile::Exists(upper))
        return upper;
    return folder + DBFNewTableFileName(tableName);
}

QString DBFSiblingFileName(const QString& tableFileName, const QString& extension, bool existing)
{
    const QFileInfo info(tableFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString preferred = base + InCaseOf(extension, info.suffix());
    if (!existing || TDBFFile::Exists(preferred))
        return preferred;
    for (const QString& other : {base + extension.toLower(), base + extension.toUpper()}) {
        // The preferred name was looked for already (it is most often the lower-case one).
        if (other != preferred && TDBFFile::Exists(other))
            return other;
    }
    return preferred;
}
