#pragma once

#include <QString>

// Small text cuts shared by the value parsers. Positions count from 1 where a name says so.
class TParseText {
public:
    // The text before the first occurrence of sep; empty when sep does not occur.
    static QString Before(const QString& text, const QString& sep);
    // The text after the first occurrence of sep; empty when sep does not occur.
    static QString After(const QString& text, const QString& sep);
    // Before(After(text, first), second).
    static QString Between(const QString& text, const QString& first, const QString& second);
    static QString Right(const QString& text, qsizetype count);
    static QString DropRight(const QString& text, qsizetype count);
    // Characters from..to of text, both counted from 1 and included.
    static QString Slice(const QString& text, qsizetype from, qsizetype to);
    static QString ReplaceFirst(const QString& text, const QString& what, const QString& with);
    // Removes one pair of enclosing quote characters; a doubled quote inside stands for one.
    // Text not enclosed in the quote is returned unchanged.
    static QString Dequote(const QString& text, QChar quote);
};
