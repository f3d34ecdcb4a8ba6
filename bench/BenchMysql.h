#pragma once

// What the MySQL benchmarks share: the server from the environment, this process's peak memory
// and the time the MariaDB command-line client takes to read a statement's rows to /dev/null.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <sys/resource.h>

#include <cstdio>

struct TBenchServer {
    QString Host, User, Password, Database;
    int Port = 3306;
};

// FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD, FQ_MYSQL_DATABASE.
inline TBenchServer BenchServerFromEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    TBenchServer server;
    server.Host = env.value(QStringLiteral("FQ_MYSQL_HOST"), QStringLiteral("127.0.0.1"));
    server.Port = env.value(QStringLiteral("FQ_MYSQL_PORT"), QStringLiteral("3306")).toInt();
    server.User = env.value(QStringLiteral("FQ_MYSQL_USER"), QStringLiteral("root"));
    server.Password = env.value(QStringLiteral("FQ_MYSQL_PASSWORD"));
    server.Database = env.value(QStringLiteral("FQ_MYSQL_DATABASE"), QStringLiteral("test"));
    return server;
}

inline long PeakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// "mariadb --quick --batch -e <sql>" over TCP with its output to /dev/null; seconds, or -1.
inline double TimeMariadbClient(const TBenchServer& server, const QString& sql)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), server.Password);
    client.setProcessEnvironment(env);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args = {QStringLiteral("--quick"), QStringLiteral("--batch"), QStringLiteral("--protocol=TCP"),
        QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-h"), server.Host, QStringLiteral("-P"),
        QString::number(server.Port), QStringLiteral("-u"), server.User, server.Database, QStringLiteral("-e"), sql};
    QElapsedTimer timer;
    timer.start();
    client.start(QStringLiteral("mariadb"), args);
    if (!client.waitForFinished(-1) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        std::fprintf(stderr, "the mariadb client failed (%s)\n", qPrintable(client.errorString()));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}
