/*
 * Keeps entries in a vector in insertion order, plus a hash from case-folded name to the index of
 * that name's first entry. Add only indexes a name not yet seen, while Remove shifts positions and
 * so rebuilds the whole hash through Reindex. Equality goes by the vector, not the hash: names and
 * values in order, with case, so "A=1" and "a=1" differ.
 */
#include "core/NameValueList.h"

#include <algorithm>

QString TNameValueList::Values(const QString& name) const
{
    const int index = IndexOfName(name);
    return index < 0 ? QString() : FEntries[std::size_t(index)].Value;
}

void TNameValueList::SetValue(const QString& name, const QString& value)
{
    const int index = IndexOfName(name);
    if (index >= 0)
        FEntries[std::size_t(index)].Value = value;
    else
        Add(name, value);
}

void TNameValueList::Add(const QString& name, const QString& value)
{
    FEntries.push_back({name, value});
    // The index keeps the first entry of a repeated name.
    const QString key = Key(name);
    if (!FIndex.contains(key))
        FIndex.insert(key, int(FEntries.size()) - 1);
}

bool TNameValueList::Remove(const QString& name)
{
    const QString key = Key(name);
    // remove_if packs the kept entries to the front in order; removed marks the leftover tail and
    // equals end when no entry matched.
    const auto removed
        = std::remove_if(FEntries.begin(), FEntries.end(), [&](const TEntry& entry) { return Key(entry.Name) == key; });
    if (removed == FEntries.end())
        return false;
    FEntries.erase(removed, FEntries.end());
    Reindex();
    return true;
}

void TNameValueList::Clear()
{
    FEntries.clear();
    FIndex.clear();
}

QStringList TNameValueList::Names() const
{
    QStringList names;
    names.reserve(Count());
    for (const TEntry& entry : FEntries)
        names << entry.Name;
    return names;
}

QStringList TNameValueList::ToStrings() const
{
    QStringList lines;
    lines.reserve(Count());
    for (const TEntry& entry : FEntries)
        lines << entry.Name + u'=' + entry.Value;
    return lines;
}

bool TNameValueList::operator==(const TNameValueList& other) const
{
    return std::equal(FEntries.begin(), FEntries.end(), other.FEntries.begin(), other.FEntries.end(),
        [](const TEntry& a, const TEntry& b) { return a.Name == b.Name && a.Value == b.Value; });
}

void TNameValueList::Reindex()
{
    FIndex.clear();
    for (int i = 0; i < int(FEntries.size()); ++i) {
        const QString key = Key(FEntries[std::size_t(i)].Name);
        // Scanning in order and keeping the first index rebuilds the same first-entry rule that
        // Add keeps.
        if (!FIndex.contains(key))
            FIndex.insert(key, i);
    }
}
