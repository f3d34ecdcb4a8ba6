/*
 * Strips DEFINE lines from a script, reads their name=value words into FValues, and then replaces
 * each &&name reference in the remaining text. Apply drives both passes: it clears the values,
 * splits the lines into definitions and kept text, and scans for references only when some value
 * was defined.
 */
#include "mainwindow/DefinedValuesParser.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
// A definition line starts (after blanks) with the upper-case word DEFINE.
const QRegularExpression kDefineLine(QStringLiteral("^\\s*DEFINE(\\s.*)?$"));
// The capture is greedy, so "&&ab" with only "a" defined matches the name "ab", and the reference
// stays as written.
const QRegularExpression kReference(QStringLiteral("&&([\\d|\\w]+)"));

// Blank-separated words; double quotes group words and are dropped.
QStringList Words(const QString& text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool started = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            // A quote starts a word even when nothing is inside it, so "" becomes an empty word.
            started = true;
        } else if (c.isSpace() && !quoted) {
            if (started)
                words << word;
            word.clear();
            started = false;
        } else {
            word += c;
            started = true;
        }
    }
    if (started)
        words << word;
    return words;
}
} // namespace

void TDefinedValuesParser::ReadDefinition(QString line)
{
    // Removing the blanks around '=' keeps "a = 1" as the single word "a=1" rather than three
    // words.
    line.replace(QStringLiteral(" ="), QStringLiteral("=")).replace(QStringLiteral("= "), QStringLiteral("="));
    const QStringList words = Words(line);
    // Word 0 is DEFINE itself. A word without '=', or one that starts with '=', is ignored.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype eq = words[i].indexOf(u'=');
        if (eq > 0)
            FValues.SetValue(words[i].left(eq), words[i].mid(eq + 1));
    }
}

QString TDefinedValuesParser::Apply(const QString& text)
{
    FValues.Clear();
    QStringList kept;
    for (const QString& line : text.split(u'\n')) {
        if (kDefineLine.match(line).hasMatch())
            ReadDefinition(line.trimmed());
        else
            kept << line;
    }
    QString result = kept.join(u'\n');
    if (FValues.IsEmpty())
        return result;
    QString replaced;
    qsizetype from = 0;
    auto matches = kReference.globalMatch(result);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const QString name = match.captured(1);
        // Skipping leaves from where it was, so an undefined reference is copied as written along
        // with the next chunk.
        if (!FValues.Contains(name))
            continue;
        replaced += result.mid(from, match.capturedStart() - from) + FValues.Values(name);
        from = match.capturedEnd();
    }
    return replaced + result.mid(from);
}
