// The machine-readable summary of a command-line run.
#include "app/RunSummary.h"

#include "dbfstore/DBFFileFacts.h"
#include "platform/Exception.h"
#include "platform/OwnerOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

// Surrounding brackets are stripped and ".dbf" is added unless the name already ends in it in any
// case. The name is then compared case-insensitively with the folder's files. Example: target
// "[Orders]" becomes "Orders.dbf", which matches a file "ORDERS.DBF".
QString TRunSummary::TableFile(const QString& folder, const QString& target)
{
    // An empty folder or target gives no file rather than a search of the current directory.
    if (folder.isEmpty() || target.isEmpty())
        return {};
    QString name = target;
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    if (!name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        name += QStringLiteral(".dbf");
    const QDir dir(folder);
    // When several files differ only in letter case, the first one in the directory listing is
    // returned. A folder that does not exist lists nothing and gives an empty result.
    for (const QString& entry : dir.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return {};
}

namespace {
// The target as its file says: path, format and code page (from the header's version and
// language-driver bytes).
QJsonObject TargetOf(const TRunSummaryItem& item)
{
    QJsonObject target {{QStringLiteral("table"), item.Record.Target}};
    const QString path = TRunSummary::TableFile(item.Folder, item.Record.Target);
    // With no file found, "file" is null and no format keys follow.
    if (path.isEmpty()) {
        target.insert(QStringLiteral("file"), QJsonValue::Null);
        return target;
    }
    target.insert(QStringLiteral("file"), path);
    const std::optional<TDBFFileFacts> facts = ReadDBFFileFacts(path);
    // A file whose header cannot be read keeps its path but gets no format keys.
    if (!facts)
        return target;
    // An unknown format and a code page of 0 are written as null rather than as an empty string or
    // a 0.
    target.insert(QStringLiteral("format"), facts->Format.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(facts->Format));
    target.insert(QStringLiteral("version_byte"), facts->VersionByte);
    target.insert(QStringLiteral("language_driver"), facts->LanguageDriver);
    target.insert(QStringLiteral("code_page"), facts->CodePage == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(facts->CodePage));
    return target;
}

QJsonValue TextOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Converting to its own offset makes the ISO text end in an explicit offset such as +02:00, with
// milliseconds.
QString Stamp(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}
} // namespace

QByteArray TRunSummary::Json() const
{
    QJsonArray items;
    for (const TRunSummaryItem& item : Items) {
        const TItemRecord& r = item.Record;
        QJsonObject verification;
        // An empty verification text means no check was made, so only "checked": false is written.
        if (r.Verified.isEmpty())
            verification.insert(QStringLiteral("checked"), false);
        else {
            verification.insert(QStringLiteral("checked"), true);
            verification.insert(QStringLiteral("text"), r.Verified);
        }
        QJsonObject rows {{QStringLiteral("read"), r.RowsRead}, {QStringLiteral("converted"), r.Converted},
            {QStringLiteral("failed"), r.Failed}, {QStringLiteral("lost"), r.Lost},
            {QStringLiteral("not_converted"), r.NotConverted},
            {QStringLiteral("not_reached"), r.NotReached < 0 ? QJsonValue(0) : QJsonValue(r.NotReached)}};
        QJsonObject object {
            {QStringLiteral("session"), item.Session},
            {QStringLiteral("kind"), TextOrNull(r.Kind)},
            {QStringLiteral("source"),
                QJsonObject {{QStringLiteral("schema"), TextOrNull(r.Schema)},
                    {r.Kind == u"query" ? QStringLiteral("query") : QStringLiteral("table"), TextOrNull(r.Source)}}},
            {QStringLiteral("targets"), r.Target.isEmpty() ? QJsonArray() : QJsonArray {TargetOf(item)}},
            {QStringLiteral("load_type"), TextOrNull(r.LoadType)},
            {QStringLiteral("state"), r.State.toLower()},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("bad_record_file"), TextOrNull(r.BadFile)},
            {QStringLiteral("verification"), verification},
            {QStringLiteral("values_substituted"), r.Substituted},
            {QStringLiteral("duration_ms"), qint64(r.DurationMs + 0.5)},
            {QStringLiteral("error"), TextOrNull(r.Error)},
        };
        items.append(object);
    }
    // The exit code's facts supply both the result name and its meaning text.
    const TExitCodeFacts& facts = TExitCodes::Of(Code);
    const QJsonObject document {
        {QStringLiteral("schema"), kSchema},
        {QStringLiteral("program"), QStringLiteral("ferroquill")},
        {QStringLiteral("version"), Version},
        {QStringLiteral("started"), Stamp(Started)},
        {QStringLiteral("ended"), Stamp(Ended)},
        {QStringLiteral("exit_code"), int(Code)},
        {QStringLiteral("result"), QString::fromUtf8(facts.Name)},
        {QStringLiteral("meaning"), QString::fromUtf8(facts.Meaning)},
        {QStringLiteral("check_only"), Checked},
        {QStringLiteral("log_file"), TextOrNull(LogFile)},
        {QStringLiteral("items"), items},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QString TRunSummary::Line() const
{
    int succeeded = 0;
    int rows = 0;
    int failedRows = 0;
    for (const TRunSummaryItem& item : Items) {
        // Only the exact states "Success" and "Checked" count as succeeded. Converted and failed
        // row counts are summed over all items.
        succeeded += item.Record.State == u"Success" || item.Record.State == u"Checked" ? 1 : 0;
        rows += item.Record.Converted;
        failedRows += item.Record.Failed;
    }
    const TExitCodeFacts& facts = TExitCodes::Of(Code);
    return QStringLiteral("Finished with exit code %1 (%2): %3 items, %4 succeeded, %5 rows converted, %6 rows failed")
        .arg(int(Code))
        .arg(QString::fromUtf8(facts.Name))
        .arg(Items.size())
        .arg(succeeded)
        .arg(rows)
        .arg(failedRows);
}

void TRunSummary::Write(const QString& fileName) const
{
    // QSaveFile writes to a separate file and replaces fileName only on commit. When commit is not
    // reached, the old file stays.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw TException(QStringLiteral("The summary file %1 cannot be written: %2").arg(fileName, file.errorString()));
    // Permissions are set before the contents are written.
    file.setPermissions(TOwnerOnlyFile::Permissions());
    const QByteArray bytes = Json();
    // A short write or a failed commit raises; without a commit the partial file is discarded.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw TException(QStringLiteral("The summary file %1 cannot be written: %2").arg(fileName, file.errorString()));
}
