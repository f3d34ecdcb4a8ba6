#pragma once

// The user's crontab through the crontab program: "crontab -l" reads the table, "crontab -"
// installs a new one from standard input. The program's path can be set (tests use a stand-in).

#include <QByteArray>
#include <QString>

class TCrontab {
public:
    // The crontab program in use ("crontab" from PATH unless set).
    static QString Program();
    // An empty path brings "crontab" back.
    static void SetProgram(const QString& path);

    // The table's text; empty when the user has none yet. Raises when the program is missing,
    // hangs or fails, with the program's own message.
    static QByteArray Read();
    // Installs text as the whole table; raises as Read does (crontab refuses a table with errors).
    static void Write(const QByteArray& text);
};
