#include "widgets/SqlHighlighter.h"

#include <QColor>
#include <QFont>

namespace {
// Words coloured as keywords; a plain list so adding one is a one-word change.
const char* const kKeywords[] = {"select", "from", "where", "and", "or", "not", "in", "is", "null", "like",
    "between", "exists", "insert", "into", "values", "update", "set", "delete", "create", "table", "drop",
    "alter", "add", "index", "unique", "primary", "key", "foreign", "references", "default",
    "auto_increment", "as", "on", "join", "inner", "left", "right", "outer", "cross", "group", "by",
    "order", "having", "limit", "offset", "union", "all", "distinct", "case", "when", "then", "else",
    "end", "asc", "desc", "view", "database", "schema", "use", "show", "describe", "truncate", "pack",
    "zap", "reindex", "pragma", "with", "begin", "commit", "rollback", "transaction", "define",
    "if", "count", "sum", "min", "max", "avg", "true", "false"};

// Indexed by TKind's value (Keyword, String, Comment, Number), so this order must follow the
// enum's.
const QColor kColors[] = {QColor(0, 0, 160), QColor(160, 0, 0), QColor(0, 128, 0), QColor(128, 0, 128)};
} // namespace

QTextCharFormat TSqlHighlighter::Format(TKind kind)
{
    QTextCharFormat format;
    format.setForeground(kColors[int(kind)]);
    if (kind == TKind::Keyword)
        format.setFontWeight(QFont::Bold);
    if (kind == TKind::Comment)
        format.setFontItalic(true);
    return format;
}

TSqlHighlighter::TSqlHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    QStringList words;
    for (const char* word : kKeywords)
        words << QString::fromLatin1(word);
    const auto insensitive = QRegularExpression::CaseInsensitiveOption;
    // Later rules win where they overlap: a keyword inside a string or comment stays a string.
    FRules.push_back({QRegularExpression(QStringLiteral("\\b(") + words.join(u'|') + QStringLiteral(")\\b"), insensitive),
        TKind::Keyword});
    FRules.push_back({QRegularExpression(QStringLiteral("\\b\\d+(\\.\\d+)?\\b")), TKind::Number});
    // Single-quoted text (with backslash escapes and doubled quotes inside), double-quoted text or
    // backticked names; the closing quote is optional, so an unfinished string is coloured to the
    // line's end.
    FRules.push_back({QRegularExpression(QStringLiteral("'([^'\\\\]|\\\\.|'')*'?|\"([^\"\\\\]|\\\\.)*\"?|`[^`]*`?")),
        TKind::String});
    // Runs from -- or # to the line's end; being the last rule, it overrides keywords and numbers
    // after the marker.
    FRules.push_back({QRegularExpression(QStringLiteral("(--|#).*$")), TKind::Comment});
}

void TSqlHighlighter::ApplyRules(const QString& text)
{
    for (const TRule& rule : FRules) {
        auto matches = rule.Pattern.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = matches.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), Format(rule.Kind));
        }
    }
}

// "/* ... */" may span lines: block state 1 means the block ends inside an open comment.
void TSqlHighlighter::ApplyBlockComments(const QString& text)
{
    // This is reset first so that a block whose comment closes passes 0 on to the next line; Qt
    // highlights the following block again when this state changes.
    setCurrentBlockState(0);
    qsizetype start = previousBlockState() == 1 ? 0 : text.indexOf(QStringLiteral("/*"));
    while (start >= 0) {
        const qsizetype end = text.indexOf(QStringLiteral("*/"), start + (previousBlockState() == 1 && start == 0 ? 0 : 2));
        qsizetype length;
        if (end < 0) {
            setCurrentBlockState(1);
            length = text.size() - start;
        } else {
            length = end - start + 2;
        }
        setFormat(int(start), int(length), Format(TKind::Comment));
        start = end < 0 ? -1 : text.indexOf(QStringLiteral("/*"), start + length);
    }
}

void TSqlHighlighter::highlightBlock(const QString& text)
{
    ApplyRules(text);
    ApplyBlockComments(text);
}
