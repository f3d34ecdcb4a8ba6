/*
 * Writes a query model's result as CSV through a save file that replaces the target only on
 * commit. A stop, a read error or a write error therefore leaves any old file as it was.
 * ExportResultCsv wraps WriteResultCsv with a file prompt, a progress window and a closing
 * message.
 */
#include "widgets/CsvExport.h"

#include "platform/Exception.h"
#include "widgets/QueryModel.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QProgressDialog>
#include <QSaveFile>

#include <algorithm>
#include <climits>

namespace {
constexpr qint64 kProgressEveryRows = 2000;
const QString kCsvFilter = QStringLiteral("CSV file (*.csv)|*.csv");

// One record: fields escaped by CsvField, joined by commas, ended by CRLF, encoded as UTF-8.
QByteArray Record(const QStringList& fields)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += u',';
        line += CsvField(fields[i]);
    }
    line += QStringLiteral("\r\n");
    return line.toUtf8();
}
} // namespace

QString CsvField(const QString& value)
{
    static const QString special = QStringLiteral(",\"\r\n");
    // Plain values pass unchanged; otherwise quotes are doubled and the field is quoted, so a"b
    // gives "a""b" and a,b gives "a,b".
    if (std::none_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); }))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

qint64 WriteResultCsv(const TQueryModel& model, const QString& fileName, const TCsvProgress& progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw TException(QStringLiteral("Can not write the CSV file \"%1\": %2").arg(fileName, file.errorString()));
    auto write = [&](const QByteArray& bytes) {
        if (file.write(bytes) != bytes.size())
            throw TException(QStringLiteral("Can not write the CSV file \"%1\": %2").arg(fileName, file.errorString()));
    };
    write(Record(model.ColumnNames()));
    qint64 rows = 0;
    QStringList fields;
    // ResultRow returns null both at the end and on a read failure; ReadError after the loop tells
    // the two apart.
    for (; const auto* values = model.ResultRow(rows); ++rows) {
        fields.clear();
        for (const QVariant& value : *values)
            fields << model.ValueText(value);
        write(Record(fields));
        // rows + 1 counts the row just written, so progress is called at 2000, 4000 and so on. A
        // false answer discards the file.
        if (progress && (rows + 1) % kProgressEveryRows == 0 && !progress(rows + 1)) {
            file.cancelWriting();
            return -1;
        }
    }
    if (!model.ReadError().isEmpty()) {
        file.cancelWriting();
        // rows + 1 is the one-based number of the row whose reading failed.
        throw TException(QStringLiteral("The CSV file \"%1\" was not written: reading row %2 of the result failed: %3")
                             .arg(fileName)
                             .arg(rows + 1)
                             .arg(model.ReadError()));
    }
    if (!file.commit())
        throw TException(QStringLiteral("Can not write the CSV file \"%1\": %2").arg(fileName, file.errorString()));
    return rows;
}

void ExportResultCsv(QWidget* parent, const TQueryModel& model)
{
    if (model.columnCount() == 0) {
        TUserDialogs::Current().ShowMessage(parent, QStringLiteral("There is no result to export; run a query first."),
            TUserDialogs::TKind::Information);
        return;
    }
    const QString fileName = TUserDialogs::Current().SaveFileName(parent, kCsvFilter, QStringLiteral("csv"));
    if (fileName.isEmpty())
        return;
    QProgressDialog progress(QStringLiteral("Exporting rows to %1...").arg(fileName), QStringLiteral("Cancel"), 0,
        model.RowCountKnown() ? int(std::min<qint64>(model.ResultRows(), INT_MAX)) : 0, parent);
    progress.setObjectName(QStringLiteral("dlgExportProgress"));
    progress.setWindowTitle(QStringLiteral("Export to CSV"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qint64 rows = 0;
    try {
        rows = WriteResultCsv(model, fileName, [&](qint64 done) {
            progress.setValue(int(std::min<qint64>(done, INT_MAX)));
            progress.setLabelText(QStringLiteral("Exporting rows to %1... %2 rows").arg(fileName).arg(done));
            // Lets the Cancel click arrive while the export runs on this thread.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    } catch (...) {
        // The cursor is restored before the error goes on to the caller.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    progress.close();
    if (rows < 0)
        TUserDialogs::Current().ShowMessage(parent, QStringLiteral("Export stopped; \"%1\" was not written.").arg(fileName),
            TUserDialogs::TKind::Information);
    else
        TUserDialogs::Current().ShowMessage(parent, QStringLiteral("%1 rows exported to \"%2\".").arg(rows).arg(fileName),
            TUserDialogs::TKind::Information);
}
