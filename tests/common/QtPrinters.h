#pragma once

// How gtest prints Qt strings in failure messages: as quoted text rather than bytes. They sit in
// the global namespace, beside QString, so that gtest's lookup finds them.

#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}
