#pragma once

// A recent-file list in the settings store: at most ten paths, most recent first, as values
// "Item0".."Item9" of one key.

#include <QString>
#include <QStringList>

class TMruList {
public:
    static constexpr int kMaxEntries = 10;

    // keyPath: the full key, e.g. "Software\Tarnwell\Ferroquill\SqlFileList".
    explicit TMruList(QString keyPath);

    QStringList Items() const;
    // Puts the path at the front (a listed path moves there). Raises when the store cannot be
    // written, naming the key.
    void Add(const QString& path);
    // Takes the path out of the list (the others keep their order).
    void Remove(const QString& path);

private:
    void Write(const QStringList& items);

    QString FKeyPath;
};
