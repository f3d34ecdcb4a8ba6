#pragma once

// A result written as CSV: RFC 4180 (fields quoted where they hold a comma, a quote or a line
// end, quotes doubled, CRLF between records), UTF-8 without byte-order mark, the column names as
// the first record. NULL is an empty field, binary data its hexadecimal digits.

#include <QString>

#include <functional>

class QWidget;
class TQueryModel;

// Called every few thousand rows with the rows written; false stops the export.
using TCsvProgress = std::function<bool(qint64 rows)>;

// Writes every row of the model's result (read again from its start where no longer held) into
// the file, which appears only once complete. Returns the rows written, or -1 when stopped.
// Raises when the file cannot be written.
qint64 WriteResultCsv(const TQueryModel& model, const QString& fileName, const TCsvProgress& progress = {});

// One CSV field.
QString CsvField(const QString& value);

// Asks for a file name and exports with a progress window that can stop it; says how it ended.
void ExportResultCsv(QWidget* parent, const TQueryModel& model);
