#pragma once

// The SQL editor: a plain-text editor with SQL colouring and the editing context menu.

#include <QPlainTextEdit>

class TSqlHighlighter;

class TSqlEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TSqlEdit(QWidget* parent = nullptr);

    TSqlHighlighter* Highlighter() const { return FHighlighter; }
    void SetWordWrap(bool wrap);
    // The selected text with paragraph separators as line ends, or empty.
    QString SelectedText() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TSqlHighlighter* FHighlighter;
};
