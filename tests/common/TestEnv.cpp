#include "common/TestEnv.h"

#include <QProcessEnvironment>

namespace {
QString Env(const char* name, const char* fallback = "")
{
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name), QString::fromLatin1(fallback));
}
} // namespace

TMysqlTestServer MysqlTestServer()
{
    // toInt gives 0 for an unset or non-numeric port.
    return {Env("FQ_MYSQL_HOST", "127.0.0.1"), Env("FQ_MYSQL_PORT").toInt(), Env("FQ_MYSQL_USER"),
            Env("FQ_MYSQL_PASSWORD"), Env("FQ_MYSQL_DATABASE")};
}

TSshTestServer SshTestServer()
{
    return {Env("FQ_SSH_HOST", "127.0.0.1"), Env("FQ_SSH_PORT").toInt(), Env("FQ_SSH_USER"), Env("FQ_SSH_PASSWORD"),
            Env("FQ_SSH_HOST_KEY")};
}

QString TestHomeFolder()
{
    return Env("FQ_TEST_HOME");
}

QString DebianPython()
{
    return QStringLiteral("/usr/bin/python3");
}
