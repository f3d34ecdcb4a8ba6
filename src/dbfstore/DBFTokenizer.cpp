/*
 * Splits the text of the store's own statements into tokens and offers a cursor over them for
 * hand-written parsers such as the table-definition reader. TScanner makes one pass over the text
 * and always ends the list with an End token. TDBFTokenStream relies on that token: Peek and Next
 * never go past it, so reading beyond the text keeps yielding End. The Accept and Expect helpers
 * advance only on a match, and errors are raised as TException with the token's text.
 */
#include "dbfstore/DBFTokenizer.h"

#include "platform/Exception.h"

#include <array>
#include <utility>

namespace {

struct TKeywordName {
    const char* Name;
    TDBFKeyword Keyword;
};

// Looked up by KeywordOf for every bare word; a word found here becomes a Keyword token and any
// other word an Identifier.
constexpr std::array<TKeywordName, 21> kKeywords = {{
    {"CREATE", TDBFKeyword::Create},
    {"DROP", TDBFKeyword::Drop},
    {"TABLE", TDBFKeyword::Table},
    {"PACK", TDBFKeyword::Pack},
    {"MEMO", TDBFKeyword::Memo},
    {"DBF", TDBFKeyword::Dbf},
    {"ZAP", TDBFKeyword::Zap},
    {"REINDEX", TDBFKeyword::Reindex},
    {"ALTER", TDBFKeyword::Alter},
    {"ADD", TDBFKeyword::Add},
    {"COLUMN", TDBFKeyword::Column},
    {"NOT", TDBFKeyword::Not},
    {"NULL", TDBFKeyword::Null},
    {"PRIMARY", TDBFKeyword::Primary},
    {"UNIQUE", TDBFKeyword::Unique},
    {"DEFAULT", TDBFKeyword::Default},
    {"NEXTVALUE", TDBFKeyword::NextValue},
    {"STEP", TDBFKeyword::Step},
    {"INDEX", TDBFKeyword::Index},
    {"ON", TDBFKeyword::On},
    {"TRUNCATE", TDBFKeyword::Truncate},
}};

// Any character above 0x7F counts as part of a word, so non-ASCII names need no quotes.
bool IsWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() > 0x7F;
}

// Digits and "$" may follow the first character but cannot start a word; a leading digit starts a
// number instead.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 0x7F;
}

class TScanner {
public:
    explicit TScanner(const QString& text)
        : FText(text)
    {
    }

    // The End token pushed last carries the text length as its Position, so error positions and
    // SkipParenthesised can use it like any other token.
    std::vector<TDBFToken> Run()
    {
        std::vector<TDBFToken> tokens;
        for (;;) {
            SkipSpaceAndComments();
            TDBFToken token;
            token.Position = FPos;
            if (FPos >= FText.size()) {
                tokens.push_back(token);
                return tokens;
            }
            ReadToken(token);
            tokens.push_back(std::move(token));
        }
    }

private:
    QChar At(qsizetype pos) const { return pos < FText.size() ? FText[pos] : QChar(); }

    void SkipSpaceAndComments()
    {
        while (FPos < FText.size()) {
            const QChar c = FText[FPos];
            if (c.isSpace()) {
                ++FPos;
            } else if (c == u'-' && At(FPos + 1) == u'-') {
                const qsizetype end = FText.indexOf(u'\n', FPos);
                FPos = end < 0 ? FText.size() : end + 1;
            } else if (c == u'/' && At(FPos + 1) == u'*') {
                const qsizetype end = FText.indexOf(QLatin1String("*/"), FPos + 2);
                FPos = end < 0 ? FText.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Every symbol is a single character, so "<=" becomes two Symbol tokens. Text is always the
    // exact source slice, quotes included.
    void ReadToken(TDBFToken& token)
    {
        const qsizetype start = FPos;
        const QChar c = FText[FPos];
        // Bracketed names close with "]", and quotes or backticks close with the same character.
        if (c == u'[') {
            ReadQuoted(token, u']', TDBFTokenKind::QuotedIdentifier);
        } else if (c == u'"' || c == u'`') {
            ReadQuoted(token, c, TDBFTokenKind::QuotedIdentifier);
        } else if (c == u'\'') {
            ReadQuoted(token, c, TDBFTokenKind::String);
        } else if (c.isDigit() || (c == u'.' && At(FPos + 1).isDigit())) {
            ReadNumber();
            token.Kind = TDBFTokenKind::Number;
        } else if (IsWordStart(c)) {
            while (FPos < FText.size() && IsWordChar(FText[FPos]))
                ++FPos;
            const QString word = FText.mid(start, FPos - start);
            token.Keyword = TDBFTokenizer::KeywordOf(word);
            token.Kind = token.Keyword == TDBFKeyword::None ? TDBFTokenKind::Identifier : TDBFTokenKind::Keyword;
        } else {
            ++FPos;
            token.Kind = TDBFTokenKind::Symbol;
        }
        token.Text = FText.mid(start, FPos - start);
        // Only unquoted tokens reach this with a null Value; quoted ones already hold their
        // unquoted text.
        if (token.Value.isNull())
            token.Value = token.Text;
    }

    // A closing quote written twice stands for itself.
    void ReadQuoted(TDBFToken& token, QChar close, TDBFTokenKind kind)
    {
        const qsizetype start = FPos;
        ++FPos;
        // Initialised from an empty literal so that an empty quote such as '' leaves a non-null
        // Value. Otherwise ReadToken would overwrite it with the raw text "''".
        QString value(QLatin1String(""));
        for (;;) {
            if (FPos >= FText.size())
                throw TException(QStringLiteral("Unterminated quoted text at position %1").arg(start + 1));
            const QChar c = FText[FPos++];
            if (c == close) {
                // A doubled closer inside the quote stands for one closer ('it''s' gives it's),
                // except for "]", which a second "]" cannot escape.
                if (At(FPos) == close && close != u']') {
                    value += c;
                    ++FPos;
                    continue;
                }
                break;
            }
            value += c;
        }
        token.Kind = kind;
        token.Value = value;
    }

    void ReadNumber()
    {
        while (At(FPos).isDigit())
            ++FPos;
        if (At(FPos) == u'.') {
            ++FPos;
            while (At(FPos).isDigit())
                ++FPos;
        }
        // The exponent is taken only when a digit follows the "e" or its sign. "2e-x" is read as
        // the number "2" followed by the word "e".
        if ((At(FPos) == u'e' || At(FPos) == u'E')
            && (At(FPos + 1).isDigit() || ((At(FPos + 1) == u'+' || At(FPos + 1) == u'-') && At(FPos + 2).isDigit()))) {
            FPos += 2;
            while (At(FPos).isDigit())
                ++FPos;
        }
    }

    const QString& FText;
    qsizetype FPos = 0;
};

} // namespace

// Only the listed keywords may serve as names; CREATE, TABLE, NULL and the like may not stand as a
// bare name.
bool TDBFToken::IsName() const
{
    if (Kind == TDBFTokenKind::Identifier || Kind == TDBFTokenKind::QuotedIdentifier)
        return true;
    if (Kind != TDBFTokenKind::Keyword)
        return false;
    switch (Keyword) {
    case TDBFKeyword::Pack:
    case TDBFKeyword::Memo:
    case TDBFKeyword::Dbf:
    case TDBFKeyword::Zap:
    case TDBFKeyword::Reindex:
    case TDBFKeyword::Column:
    case TDBFKeyword::NextValue:
    case TDBFKeyword::Step:
    case TDBFKeyword::Truncate:
        return true;
    default:
        return false;
    }
}

// Quoted identifiers never match, so a quoted "KEY" is not taken as the word KEY.
bool TDBFToken::IsWord(const char* word) const
{
    return (Kind == TDBFTokenKind::Identifier || Kind == TDBFTokenKind::Keyword)
        && Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

std::vector<TDBFToken> TDBFTokenizer::Tokenize(const QString& text)
{
    return TScanner(text).Run();
}

TDBFKeyword TDBFTokenizer::KeywordOf(const QString& word)
{
    // Every word of every statement is looked up: the lengths sort most keywords out at once.
    for (const TKeywordName& keyword : kKeywords) {
        const QLatin1String name(keyword.Name);
        // Comparing lengths first avoids the case-insensitive compare for most keyword entries.
        if (name.size() == word.size() && word.compare(name, Qt::CaseInsensitive) == 0)
            return keyword.Keyword;
    }
    return TDBFKeyword::None;
}

TDBFTokenStream::TDBFTokenStream(const QString& text)
    : FSource(text)
    , FTokens(TDBFTokenizer::Tokenize(text))
{
}

// Any look past the end returns the final End token.
const TDBFToken& TDBFTokenStream::Peek(int ahead) const
{
    const std::size_t pos = FPos + std::size_t(ahead);
    return pos < FTokens.size() ? FTokens[pos] : FTokens.back();
}

// Stays on the End token once reached, so repeated calls at the end keep returning End.
const TDBFToken& TDBFTokenStream::Next()
{
    const TDBFToken& token = FTokens[FPos];
    if (FPos + 1 < FTokens.size())
        ++FPos;
    return token;
}

bool TDBFTokenStream::Accept(TDBFKeyword keyword)
{
    if (!Current().Is(keyword))
        return false;
    Next();
    return true;
}

bool TDBFTokenStream::AcceptSymbol(QChar c)
{
    if (!Current().IsSymbol(c))
        return false;
    Next();
    return true;
}

bool TDBFTokenStream::AcceptWord(const char* word)
{
    if (!Current().IsWord(word))
        return false;
    Next();
    return true;
}

// NOT followed by anything but NULL throws instead of leaving the stream after NOT.
bool TDBFTokenStream::AcceptNullability(bool& notNull)
{
    if (Accept(TDBFKeyword::Not)) {
        if (!Accept(TDBFKeyword::Null))
            throw TException(QStringLiteral("\"NULL\" expected after \"NOT\" instead of \"%1\"").arg(Current().Text));
        notNull = true;
        return true;
    }
    if (Accept(TDBFKeyword::Null)) {
        notNull = false;
        return true;
    }
    return false;
}

void TDBFTokenStream::ExpectSymbol(QChar c)
{
    if (!AcceptSymbol(c))
        Unexpected();
}

QString TDBFTokenStream::ExpectName(const QString& what)
{
    if (!Current().IsName())
        throw TException(what + QStringLiteral(" expected"));
    // Returns Value, so quotes are removed: [My Table] yields My Table.
    return Next().Value;
}

void TDBFTokenStream::Unexpected() const
{
    if (AtEnd())
        throw TException(QStringLiteral("Unexpected end of statement"));
    throw TException(QStringLiteral("Unexpected token %1").arg(Current().Text));
}

// One optional ";" may close the statement; any token after it is an error.
void TDBFTokenStream::ExpectEnd()
{
    AcceptSymbol(u';');
    if (!AtEnd())
        Unexpected();
}

// Assumes the "(" was already consumed, hence depth starts at 1. For "CHECK (a > (b))" read up to
// "a", it returns "a > (b)". Comments inside the parentheses are kept because the text is cut from
// the source. For "()" the result is empty, and a missing ")" raises "Unexpected end of
// statement".
QString TDBFTokenStream::SkipParenthesised()
{
    const qsizetype start = Current().Position;
    int depth = 1;
    while (!AtEnd()) {
        const TDBFToken& token = Next();
        if (token.IsSymbol(u'('))
            ++depth;
        else if (token.IsSymbol(u')') && --depth == 0)
            return FSource.mid(start, token.Position - start).trimmed();
    }
    Unexpected();
}
