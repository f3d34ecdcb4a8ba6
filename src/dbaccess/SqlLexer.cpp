/*
 * Splits SQL scripts into statements and finds ":name" parameters, the leading keyword and a
 * trailing ";", ignoring quoted text and comments. Each public method runs a TScanner over the
 * text. On each Step the scanner consumes one quoted string, one comment or one code character, so
 * callers only test code positions and never see terminators or colons inside quotes or comments.
 * TSqlSyntax flags choose which quote, comment and DELIMITER rules apply, and MySql supplies the
 * one preset built here.
 */
#include "dbaccess/SqlLexer.h"

namespace {

enum class TTokenKind { Code, Quoted, Comment, ExecutableComment };

// Walks a text piece by piece: a quoted string or identifier, a comment, or one character of code.
class TScanner {
public:
    // Holds references only, so the text and the syntax must outlive the scanner.
    TScanner(const QString& text, const TSqlSyntax& syntax)
        : FText(text)
        , FSyntax(syntax)
    {
    }

    bool AtEnd() const { return FPos >= FText.size(); }
    qsizetype Pos() const { return FPos; }
    void SetPos(qsizetype pos) { FPos = pos; }

    // Consumes the piece at the current position and tells its kind.
    TTokenKind Step()
    {
        // Precondition: not AtEnd. Example in MySQL syntax: at "'a\'b' x" the quote branch skips
        // past the closing quote, the whole string is one Quoted piece, and FPos is left at the
        // space.
        const QChar c = FText[FPos];
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Backquoted identifiers never take backslash escapes, whatever the syntax says.
            SkipQuoted(c, c, c != u'`' && FSyntax.BackslashEscapes);
            return TTokenKind::Quoted;
        }
        if (c == u'[' && FSyntax.BracketQuotes) {
            SkipQuoted(u'[', u']', false);
            return TTokenKind::Quoted;
        }
        if (c == u'/' && At(FPos + 1) == u'*') {
            const bool executable = FSyntax.ExecutableComments && At(FPos + 2) == u'!';
            const qsizetype end = FText.indexOf(QLatin1String("*/"), FPos + 2);
            // An unclosed block comment swallows the rest of the text.
            FPos = end < 0 ? FText.size() : end + 2;
            return executable ? TTokenKind::ExecutableComment : TTokenKind::Comment;
        }
        if (IsLineCommentStart()) {
            const qsizetype end = FText.indexOf(u'\n', FPos);
            // The newline is consumed with the line comment, so the comment never joins the next
            // line's code.
            FPos = end < 0 ? FText.size() : end + 1;
            return TTokenKind::Comment;
        }
        ++FPos;
        return TTokenKind::Code;
    }

private:
    QChar At(qsizetype pos) const { return pos < FText.size() ? FText[pos] : QChar(); }

    bool IsLineCommentStart() const
    {
        const QChar c = FText[FPos];
        if (c == u'#')
            return FSyntax.HashComments;
        // With DashCommentNeedsSpace set, "1--1" stays code because the third character is neither
        // white space nor the end.
        if (c != u'-' || At(FPos + 1) != u'-')
            return false;
        if (!FSyntax.DashCommentNeedsSpace)
            return true;
        const QChar next = At(FPos + 2);
        return next.isNull() || next.isSpace();
    }

    // A doubled closing character stands for itself; an unclosed quote runs to the end.
    void SkipQuoted(QChar open, QChar close, bool backslash)
    {
        Q_UNUSED(open);
        qsizetype i = FPos + 1;
        while (i < FText.size()) {
            const QChar c = FText[i];
            // The backslash and the character after it are skipped together, so an escaped quote
            // does not close the string.
            if (backslash && c == u'\\') {
                i += 2;
                continue;
            }
            if (c == close) {
                // Bracket quotes do not double: in "[a]]" the first ] closes the name.
                if (open != u'[' && At(i + 1) == close) {
                    i += 2;
                    continue;
                }
                FPos = i + 1;
                return;
            }
            ++i;
        }
        FPos = FText.size();
    }

    const QString& FText;
    const TSqlSyntax& FSyntax;
    qsizetype FPos = 0;
};

bool IsParamNameChar(QChar c)
{
    // isLetterOrNumber accepts non-ASCII letters and digits, so such names are read as one
    // parameter.
    return c.isLetterOrNumber() || c == u'_';
}

// At the start of a line: "DELIMITER x" sets the terminator; returns the end of that line.
qsizetype MatchDelimiterCommand(const QString& text, qsizetype pos, QString& delimiter)
{
    static const QLatin1String keyword("DELIMITER");
    // The +2 requires at least one separator character and one delimiter character after the
    // keyword.
    if (text.size() - pos < keyword.size() + 2)
        return -1;
    if (QStringView(text).mid(pos, keyword.size()).compare(keyword, Qt::CaseInsensitive) != 0)
        return -1;
    // The separator must be white space other than a newline, so "DELIMITER" alone on a line is
    // not a command.
    if (!text[pos + keyword.size()].isSpace() || text[pos + keyword.size()] == u'\n')
        return -1;
    qsizetype end = text.indexOf(u'\n', pos);
    if (end < 0)
        end = text.size();
    // Example: "delimiter $$\r\n" gives "$$", because trimming drops the carriage return.
    // "DELIMITER a b" is rejected because of the inner space.
    const QString value = text.mid(pos + keyword.size(), end - pos - keyword.size()).trimmed();
    if (value.isEmpty() || value.contains(QLatin1Char(' ')))
        return -1;
    delimiter = value;
    // The returned end is the newline itself (or the text end), not past it. The caller resumes
    // there and reads the newline as plain white space.
    return end;
}

bool IsAtLineStart(const QString& text, qsizetype pos)
{
    // Returns true when only white space separates pos from the previous newline or from the start
    // of the text.
    for (qsizetype i = pos - 1; i >= 0; --i) {
        if (text[i] == u'\n')
            return true;
        if (!text[i].isSpace())
            return false;
    }
    return true;
}

} // namespace

const TSqlSyntax& TSqlSyntax::MySql()
{
    // Built once on first use and shared by every caller.
    static const TSqlSyntax syntax = [] {
        TSqlSyntax s;
        s.BackslashEscapes = true;
        s.HashComments = true;
        s.DashCommentNeedsSpace = true;
        s.ExecutableComments = true;
        s.DelimiterCommand = true;
        return s;
    }();
    return syntax;
}

QStringList TSqlLexer::SplitStatements(const QString& text, const TSqlSyntax& syntax)
{
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    TScanner scanner(text, syntax);
    qsizetype start = 0;
    bool hasContent = false; // anything but white space and comments since start

    // Appends the text since start only when it held content. Because end is the terminator's
    // position, the trimmed result excludes the terminator.
    const auto finish = [&](qsizetype end) {
        if (hasContent)
            statements.append(text.mid(start, end - start).trimmed());
        hasContent = false;
    };

    while (!scanner.AtEnd()) {
        const qsizetype pos = scanner.Pos();
        // DELIMITER is recognised only before any content of the current statement and at the
        // start of a line. The command line itself is dropped because start moves past it.
        if (!hasContent && syntax.DelimiterCommand && text[pos].isLetter() && IsAtLineStart(text, pos)) {
            const qsizetype end = MatchDelimiterCommand(text, pos, delimiter);
            if (end >= 0) {
                scanner.SetPos(end);
                start = end;
                continue;
            }
        }
        // The terminator is tested before Step, at code positions only. Step skips whole quoted
        // strings and comments, so a terminator inside them never splits. Example: "a;;b" yields
        // "a" and "b", and the empty piece between them is dropped.
        if (QStringView(text).mid(pos).startsWith(delimiter)) {
            finish(pos);
            scanner.SetPos(pos + delimiter.size());
            start = scanner.Pos();
            continue;
        }
        const TTokenKind kind = scanner.Step();
        // White space and plain comments leave hasContent unchanged. Any other code character, any
        // quoted text and any executable comment count as content.
        if (kind == TTokenKind::Code ? !text[pos].isSpace() : kind != TTokenKind::Comment)
            hasContent = true;
    }
    // The last statement needs no terminator.
    finish(text.size());
    return statements;
}

std::vector<TSqlParamRef> TSqlLexer::FindParameters(const QString& text, const TSqlSyntax& syntax)
{
    std::vector<TSqlParamRef> params;
    TScanner scanner(text, syntax);
    while (!scanner.AtEnd()) {
        const qsizetype pos = scanner.Pos();
        // Step runs first, so the scanner moves past this piece whatever happens below. Only a
        // bare code colon is examined further.
        if (scanner.Step() != TTokenKind::Code || text[pos] != u':')
            continue;
        // "::" (a cast in some dialects) is skipped as a whole.
        if (pos + 1 < text.size() && text[pos + 1] == u':') {
            scanner.SetPos(pos + 2);
            continue;
        }
        qsizetype end = pos + 1;
        // Example: "id = :user_id," gives Position at the colon, Length 8 and Name "user_id". Both
        // ":=" and a lone ":" yield no name and are skipped.
        while (end < text.size() && IsParamNameChar(text[end]))
            ++end;
        if (end == pos + 1)
            continue;
        params.push_back({pos, end - pos, text.mid(pos + 1, end - pos - 1)});
        // Resumes after the name so its characters are not scanned again.
        scanner.SetPos(end);
    }
    return params;
}

QString TSqlLexer::FirstKeyword(const QString& text, const TSqlSyntax& syntax)
{
    TScanner scanner(text, syntax);
    while (!scanner.AtEnd()) {
        const qsizetype pos = scanner.Pos();
        const TTokenKind kind = scanner.Step();
        // Executable comments and quoted pieces fall through to the next test and end the search
        // with an empty result.
        if (kind == TTokenKind::Comment)
            continue;
        if (kind != TTokenKind::Code)
            return QString();
        const QChar c = text[pos];
        if (c.isSpace() || c == u'(')
            continue;
        // A statement that starts with a digit or a symbol has no keyword.
        if (!c.isLetter())
            return QString();
        qsizetype end = pos;
        // The word is read from the text directly; the scanner has only passed its first letter,
        // which no longer matters because the method returns here.
        while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u'_'))
            ++end;
        return text.mid(pos, end - pos).toUpper();
    }
    return QString();
}

QString TSqlLexer::StripTerminator(const QString& text, const TSqlSyntax& syntax)
{
    TScanner scanner(text, syntax);
    qsizetype lastCode = -1; // position of the last character that is neither space nor comment
    while (!scanner.AtEnd()) {
        const qsizetype pos = scanner.Pos();
        const TTokenKind kind = scanner.Step();
        // For a quoted piece, pos is its opening quote, so a ";" inside quotes is never taken as
        // the terminator.
        if (kind == TTokenKind::Comment || (kind == TTokenKind::Code && text[pos].isSpace()))
            continue;
        lastCode = pos;
    }
    // Everything from the terminator on is dropped, including trailing comments: "SELECT 1; --
    // done" becomes "SELECT 1". White space before the ";" is kept.
    if (lastCode >= 0 && text[lastCode] == u';')
        return text.left(lastCode);
    return text;
}
