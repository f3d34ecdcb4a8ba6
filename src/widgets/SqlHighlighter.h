#pragma once

// SQL colouring for the editors: keywords, strings and quoted names, comments, numbers.

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <vector>

class TSqlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TSqlHighlighter(QTextDocument* document);

    // The formats by kind, for tests and for the screenshots' legend.
    enum class TKind { Keyword, String, Comment, Number };
    static QTextCharFormat Format(TKind kind);

protected:
    void highlightBlock(const QString& text) override;

private:
    struct TRule {
        QRegularExpression Pattern;
        TKind Kind;
    };
    void ApplyRules(const QString& text);
    void ApplyBlockComments(const QString& text);

    std::vector<TRule> FRules;
};
