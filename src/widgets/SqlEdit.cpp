/*
 * A plain-text editor set up for SQL. The constructor attaches a highlighter to the editor's own
 * document, picks the system's fixed-width font and turns wrapping off. Its context menu offers
 * cut, copy, paste, undo and select-all, and each of the first four is enabled only when it can
 * act.
 */
#include "widgets/SqlEdit.h"

#include "widgets/SqlHighlighter.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>

TSqlEdit::TSqlEdit(QWidget* parent)
    : QPlainTextEdit(parent)
    , FHighlighter(new TSqlHighlighter(document()))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SetWordWrap(false);
}

void TSqlEdit::SetWordWrap(bool wrap)
{
    setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

QString TSqlEdit::SelectedText() const
{
    // QTextCursor::selectedText marks line breaks with U+2029, the paragraph separator; they
    // become '\n' so the text reads as ordinary lines when run or copied.
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void TSqlEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const bool editable = !isReadOnly();
    const bool selected = textCursor().hasSelection();
    menu.addAction(QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")), this, &QPlainTextEdit::cut)
        ->setEnabled(editable && selected);
    menu.addAction(QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), this, &QPlainTextEdit::copy)
        ->setEnabled(selected);
    menu.addAction(QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), this, &QPlainTextEdit::paste)
        ->setEnabled(editable && canPaste());
    menu.addAction(QStringLiteral("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), this, &QPlainTextEdit::undo)
        ->setEnabled(editable && document()->isUndoAvailable());
    menu.addAction(QStringLiteral("Select &All"), QKeySequence(QStringLiteral("Ctrl+A")), this, &QPlainTextEdit::selectAll);
    // The menu lives on the stack, and exec blocks until an entry is picked or the menu is
    // dismissed.
    menu.exec(event->globalPos());
}
