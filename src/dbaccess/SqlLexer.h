#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What a provider's SQL dialect means for splitting scripts and finding ":name" parameters.
// Quotes ' " ` and block comments /* */ are common to all; the rest differs by dialect.
struct TSqlSyntax {
    bool BackslashEscapes = false; // a backslash escapes the next character inside '...' and "..."
    bool HashComments = false; // "#" comments to the end of the line
    bool DashCommentNeedsSpace = false; // "--" opens a comment only before white space or the end
    bool BracketQuotes = false; // [name] quotes an identifier
    bool ExecutableComments = false; // "/*!...*/" is statement text, not a comment
    bool DelimiterCommand = false; // a "DELIMITER x" line changes the statement terminator

    // MySQL / MariaDB: backslash escapes, "#" and "-- " comments, "/*!...*/" text, DELIMITER lines.
    static const TSqlSyntax& MySql();
};

// One ":name" parameter found in a statement text.
struct TSqlParamRef {
    qsizetype Position = 0; // of the colon
    qsizetype Length = 0; // colon and name
    QString Name;
};

class TSqlLexer {
public:
    // The statements of a script, in order, without their terminators and surrounding white space.
    // Statements made only of white space and comments are left out.
    static QStringList SplitStatements(const QString& text, const TSqlSyntax& syntax);

    // The ":name" parameters outside quotes and comments. "::" and ":=" are not parameters.
    static std::vector<TSqlParamRef> FindParameters(const QString& text, const TSqlSyntax& syntax);

    // The first word of the statement after white space, comments and opening parentheses,
    // upper-cased ("SELECT", "WITH", "UPDATE", ...); empty when there is none.
    static QString FirstKeyword(const QString& text, const TSqlSyntax& syntax);

    // The text without one trailing terminator ";" (and white space or comments after it).
    static QString StripTerminator(const QString& text, const TSqlSyntax& syntax);
};
