#pragma once

#include <QString>

#include <vector>

// The words the store's own statements are made of. A word of this list is a keyword wherever
// it stands; other words are identifiers.
enum class TDBFKeyword {
    None,
    Create,
    Drop,
    Table,
    Pack,
    Memo,
    Dbf,
    Zap,
    Reindex,
    Alter,
    Add,
    Column,
    Not,
    Null,
    Primary,
    Unique,
    Default,
    NextValue,
    Step,
    Index,
    On,
    Truncate,
};

enum class TDBFTokenKind {
    End,
    Keyword,
    Identifier, // a bare word that is no keyword
    QuotedIdentifier, // [name], "name" or `name`; Value holds the name without quotes
    String, // 'text'; Value holds the text with '' made '
    Number, // digits, with a decimal point or exponent
    Symbol, // one character: ( ) , ; . = and the like
};

struct TDBFToken {
    TDBFTokenKind Kind = TDBFTokenKind::End;
    TDBFKeyword Keyword = TDBFKeyword::None;
    QString Text; // as written
    QString Value; // unquoted name or string; otherwise Text
    qsizetype Position = 0;

    bool Is(TDBFKeyword keyword) const { return Kind == TDBFTokenKind::Keyword && Keyword == keyword; }
    bool IsSymbol(QChar c) const { return Kind == TDBFTokenKind::Symbol && Text.size() == 1 && Text[0] == c; }
    bool IsEnd() const { return Kind == TDBFTokenKind::End; }
    // A word that can stand for a name: an identifier, a quoted identifier, or a keyword that
    // never opens or joins a clause (so a table may be named "memo" or "step").
    bool IsName() const;
    // Compares a bare word without regard to case (for the words of the table definitions).
    bool IsWord(const char* word) const;
};

// Splits a statement into tokens. White space and comments (-- to the end of the line,
// /* ... */) are skipped. An unterminated quote raises "Unterminated quoted text at position %d".
class TDBFTokenizer {
public:
    static std::vector<TDBFToken> Tokenize(const QString& text);
    static TDBFKeyword KeywordOf(const QString& word);
};

// Reads a token list front to back; the last token is always End.
class TDBFTokenStream {
public:
    explicit TDBFTokenStream(const QString& text);

    const TDBFToken& Current() const { return FTokens[FPos]; }
    const TDBFToken& Peek(int ahead = 1) const;
    const TDBFToken& Next(); // returns the current token and moves on
    bool AtEnd() const { return Current().IsEnd(); }
    // Moves on when the current token is the keyword / symbol / word.
    bool Accept(TDBFKeyword keyword);
    bool AcceptSymbol(QChar c);
    bool AcceptWord(const char* word);
    void ExpectSymbol(QChar c);
    // Reads "NOT NULL" (notNull becomes true) or "NULL" (false); returns false when neither stands here.
    bool AcceptNullability(bool& notNull);
    // The current token as a name (quotes removed); raises "<what> expected" otherwise.
    QString ExpectName(const QString& what);
    // Raises "Unexpected token %s" for the current token ("Unexpected end of statement" at the end).
    [[noreturn]] void Unexpected() const;
    // Raises unless only a ";" is left.
    void ExpectEnd();
    // The text of the statement from the current token to the matching ")" of an opened "(",
    // leaving the stream after that ")". Used for CHECK and DEFAULT expressions.
    QString SkipParenthesised();
    const QString& Source() const { return FSource; }

private:
    QString FSource;
    std::vector<TDBFToken> FTokens;
    std::size_t FPos = 0;
};
