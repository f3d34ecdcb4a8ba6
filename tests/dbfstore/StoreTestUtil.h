#pragma once

#include "common/QtPrinters.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBMetaData.h"
#include "dbaccess/DBQuery.h"
#include "dbfstore/DBFConnection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A temporary folder and "DBF" connections to it.
// The type of an integer key column: Visual FoxPro's integer field (I), whose bytes do not sort as
// its numbers, a number field elsewhere.
inline QString IdTypeOf(const char* format)
{
    return QByteArray(format) == "dfVisualFoxPro" ? QStringLiteral("integer") : QStringLiteral("numeric(8,0)");
}

class TStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDBFProvider();
        ASSERT_TRUE(FDir.isValid());
    }

    QString Folder() const { return FDir.path(); }
    QString Path(const QString& name) const { return FDir.path() + u'/' + name; }

    std::unique_ptr<TDBConnection> Connect(
        const QString& format = QStringLiteral("dfVisualFoxPro"), const QString& folder = QString())
    {
        auto connection = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
        connection->SetDatabase(folder.isNull() ? Folder() : folder);
        connection->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        connection->SetProviderOption(QStringLiteral("DBFFormat"), format);
        connection->Connect();
        return connection;
    }

    // The rows of a query, each value as text ("<null>" for NULL).
    static std::vector<QStringList> Rows(TDBConnection& connection, const QString& sql)
    {
        TDBQuery query(&connection);
        query.SetSQL(sql);
        query.Open();
        std::vector<QStringList> rows;
        while (!query.Eof()) {
            QStringList row;
            for (int i = 0; i < query.FieldCount(); ++i)
                row << (query.IsNull(i) ? QStringLiteral("<null>") : query.AsText(i));
            rows.push_back(row);
            query.Next();
        }
        return rows;
    }

    static QStringList Column(TDBConnection& connection, const QString& sql)
    {
        QStringList values;
        for (const QStringList& row : Rows(connection, sql))
            values << row.value(0);
        return values;
    }

    // The message of the failure the statement raises (empty when it succeeds).
    static QString Failure(TDBConnection& connection, const QString& sql)
    {
        try {
            connection.ExecSQL(sql);
        } catch (const TException& error) {
            return error.Message();
        }
        return QString();
    }

    QTemporaryDir FDir;
};
