#pragma once

#include "db/DBTestUtil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A session file in a temporary folder, written from lines or read back as lines.
class TSessionFile {
public:
    TSessionFile() { Path = Dir.filePath(QStringLiteral("session.uld")); }

    void Write(const QStringList& lines) const
    {
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    QStringList Lines() const
    {
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The value of a key as the file holds it; "<absent>" when it holds none.
    QString Raw(const QString& key) const
    {
        for (const QString& line : Lines()) {
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        }
        return QStringLiteral("<absent>");
    }
    // The keys in file order.
    QStringList Keys() const
    {
        QStringList keys;
        for (const QString& line : Lines()) {
            if (const qsizetype eq = line.indexOf(u'='); eq > 0 && !line.startsWith(u'['))
                keys << line.left(eq);
        }
        return keys;
    }

    QTemporaryDir Dir;
    QString Path;
    const QString Section = QStringLiteral("Load");
};
