#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The text forms of option values in session files.
//
// Lists: "|" between entries, ";" (or an older separator) between the parts of an entry. A part is
// escaped so that it never holds a raw separator, line break or quote; files that hold no escapes read
// exactly as before. Escapes have the form of the line-break mark "{<br>}":
//   "{<br>}" CR LF, "{<cr>}" CR, "{<lf>}" LF, "{<open>}" the two characters "{<",
//   and in list parts also "{<pipe>}" "|", "{<semicolon>}" ";", "{<comma>}" ",", "{<quote>}" a double quote.
// An unknown "{<...>}" is kept as it stands.
class TOptionsText {
public:
    // Line breaks and the escape opener of a single text value.
    static QString EncodeText(const QString& text);
    // Also "|", ";", "," and double quotes, for one part of a list entry.
    static QString EncodePart(const QString& text);
    // Undoes every escape.
    static QString DecodeText(const QString& text);

    // Entries joined by "|", the parts of each joined by ";", every part escaped.
    static QString JoinList(const QList<QStringList>& entries);
    // Splits at "|" and then at partSeparator, decoding every part. An empty value has no entries.
    static QList<QStringList> SplitList(const QString& value, QChar partSeparator = u';');
    // One-part entries: "a|b|c".
    static QString JoinItems(const QStringList& items);
    static QStringList SplitItems(const QString& value);

    // Booleans inside lists: "-1" and "0".
    static QString BoolToListText(bool value);
    // Any integer (non-zero is true) or "true"/"false" in any letter case; other text raises
    // "'<text>' is not a valid boolean value".
    static bool ListTextToBool(const QString& text);
    // Decimal, or hexadecimal after "0x"; other text raises "'<text>' is not a valid integer value".
    static int TextToInt(const QString& text);
    // parts[index], or "List index out of bounds (<index>)" when the entry is shorter.
    static QString ListPart(const QStringList& parts, qsizetype index);

    // Comma-delimited text: items joined by ","; an item that is empty or holds a blank, a comma, a
    // double quote or a control character goes inside double quotes with inner quotes doubled.
    static QString ToCommaText(const QStringList& items);
    // Reads comma-delimited text; blanks outside quotes also separate items.
    static QStringList FromCommaText(const QString& text);
};
