/*
 * Small name helpers for database kinds: a display name for a kind, the next unused name within a
 * length limit, a last-match search in a list, and the removal of surrounding quotes from list
 * items.
 */
#include "db/DBKindNames.h"

QString GetProviderName(const QString& kind)
{
    static const std::pair<const char16_t*, const char16_t*> names[] = {{u"Mysql", u"MySQL"}};
    for (const auto& [kindName, provider] : names) {
        // Only "Mysql" is mapped, to "MySQL"; any other kind is returned unchanged.
        if (kind == QStringView(kindName))
            return QString::fromUtf16(provider);
    }
    return kind;
}

QString NextUniqueName(const QString& name, int maxLength, int reserve)
{
    // room is the length a name may have before its suffix. With maxLength 8 and reserve 2, room
    // is 6, so "ORDERS" becomes "ORDERS_1". A longer name is cut at room, and if the cut-off part
    // is "_" and a number, that number goes up by one: "ORDERS_1" gives "ORDERS_2".
    const qsizetype room = qMax(0, maxLength - reserve);
    if (name.size() <= room)
        return name + QStringLiteral("_1");
    const QString head = name.left(room);
    const QString tail = name.mid(room);
    if (tail.startsWith(u'_')) {
        bool isNumber = false;
        const qint64 number = tail.mid(1).toLongLong(&isNumber);
        if (isNumber)
            return head + u'_' + QString::number(number + 1);
    }
    return head + QStringLiteral("_1");
}

int IndexOfExact(const QString& name, const QStringList& list)
{
    // Scans from the end, so among duplicates the last index is returned; the comparison is exact
    // and case-sensitive.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i] == name)
            return int(i);
    }
    return -1;
}

namespace {
QString Dequote(QString text, QChar quote)
{
    // When both ends carry the quote, it strips them and undoubles inner quotes, so 'it''s'
    // becomes it's.
    if (text.size() >= 2 && text.startsWith(quote) && text.endsWith(quote)) {
        text = text.mid(1, text.size() - 2);
        text.replace(QString(2, quote), QString(quote));
    } else if (text.startsWith(quote)) {
        // A quote without its partner is dropped too.
        text.remove(0, 1);
    } else if (text.endsWith(quote)) {
        text.chop(1);
    }
    // Six single quotes strip to four, undouble to two, and are then cleared to empty.
    if ((quote == u'"' || quote == u'\'') && text == QString(2, quote))
        text.clear();
    return text;
}
} // namespace

void DequoteAll(QStringList& list, QChar quoteChar)
{
    for (QString& item : list)
        item = Dequote(item, quoteChar);
}
