#pragma once

// Reads a CSV file with Debian's Python csv module: an independent check of what the program wrote.
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStringList>

// The rows of a UTF-8 CSV file (byte-order mark allowed) as Python's csv.reader gives them.
inline QList<QStringList> ReadWithPythonCsv(const QString& path)
{
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                          "    json.dump(list(csv.reader(f)), sys.stdout)\n");
    QProcess python;
    python.start(DebianPython(), {QStringLiteral("-c"), script, path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList values;
        for (const QJsonValue& value : row.toArray())
            values << value.toString();
        rows << values;
    }
    return rows;
}
