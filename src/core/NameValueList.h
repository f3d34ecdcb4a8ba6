#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// An ordered list of name=value entries whose names are looked up without regard to case
// through a hash. When a name occurs twice, lookups find the first.
class TNameValueList {
public:
    struct TEntry {
        QString Name;
        QString Value;
    };

    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    const TEntry& At(int index) const { return FEntries.at(std::size_t(index)); }
    const QString& Name(int index) const { return At(index).Name; }
    const QString& Value(int index) const { return At(index).Value; }

    int IndexOfName(const QString& name) const { return FIndex.value(Key(name), -1); }
    bool Contains(const QString& name) const { return IndexOfName(name) >= 0; }
    // The value of the first entry of that name; empty when there is none.
    QString Values(const QString& name) const;

    // Replaces the value of the first entry of that name, or appends an entry.
    void SetValue(const QString& name, const QString& value);
    void SetValueAt(int index, const QString& value) { FEntries.at(std::size_t(index)).Value = value; }
    // Appends an entry even when the name is already present.
    void Add(const QString& name, const QString& value);
    // Removes every entry of that name; false when there was none.
    bool Remove(const QString& name);
    void Clear();

    QStringList Names() const;
    // "name=value" lines in list order.
    QStringList ToStrings() const;

    std::vector<TEntry>::const_iterator begin() const { return FEntries.begin(); }
    std::vector<TEntry>::const_iterator end() const { return FEntries.end(); }

    bool operator==(const TNameValueList& other) const;

private:
    static QString Key(const QString& name) { return name.toCaseFolded(); }
    void Reindex();

    std::vector<TEntry> FEntries;
    QHash<QString, int> FIndex;
};
