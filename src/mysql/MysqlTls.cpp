/*
 * Turns a logon's TLS provider options into MariaDB Connector/C settings and checks them at three
 * points of a connect. One table of mode facts drives name parsing, the settings check and the
 * library options, so a mode's spellings, whether it demands TLS, whether it needs a CA file and
 * whether it checks the server name sit in one row. ApplyMysqlTls must run before the connect,
 * CheckMysqlTls after a successful one, and MysqlTlsFailureHint only after a failed one. The first
 * two read the mode from the options again and throw TException when it names no mode.
 */
#include "mysql/MysqlTls.h"

#include "dbaccess/DBProvider.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <tuple>

#include <mysql.h>

const QString kMysqlTlsModeOption = QStringLiteral("TLSMode");
const QString kMysqlTlsCAOption = QStringLiteral("TLSCAFile");
const QString kMysqlTlsCertOption = QStringLiteral("TLSCertFile");
const QString kMysqlTlsKeyOption = QStringLiteral("TLSKeyFile");

namespace {

// One row per mode: the name logons write, the other spelling accepted when parsing, and the
// checks the mode brings.
struct TTlsModeFacts {
    TMysqlTlsMode Mode;
    const char* Name;
    const char* OtherName; // another spelling read, as MySQL's --ssl-mode writes it
    bool NeedsTls; // a clear-text session is refused
    bool NeedsCAFile;
    bool ChecksName; // the certificate must name the server
};

// Rows follow the enum's order, which MysqlTlsModeNames reports; row 1 (preferred) is FactsOf's
// fallback. Only verify-ca requires a CA file, because verify-identity can use the system's
// authorities instead.
constexpr TTlsModeFacts kTlsModes[] = {
    {TMysqlTlsMode::Off, "off", "disabled", false, false, false},
    {TMysqlTlsMode::Preferred, "preferred", "preferred", false, false, false},
    {TMysqlTlsMode::Required, "required", "required", true, false, false},
    {TMysqlTlsMode::VerifyCA, "verify-ca", "verify_ca", true, true, false},
    {TMysqlTlsMode::VerifyIdentity, "verify-identity", "verify_identity", true, false, true},
};

const TTlsModeFacts& FactsOf(TMysqlTlsMode mode)
{
    for (const TTlsModeFacts& facts : kTlsModes) {
        if (facts.Mode == mode)
            return facts;
    }
    // A mode value missing from the table is treated as preferred rather than failing.
    return kTlsModes[1];
}

// Messages show paths with the platform's separators, such as backslashes on Windows.
QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The mode of the options; throws for a name that is none.
TMysqlTlsMode ModeOf(const TDBOptions& options)
{
    const QString text = options.Value(kMysqlTlsModeOption);
    TMysqlTlsMode mode = TMysqlTlsMode::Preferred;
    if (!ParseMysqlTlsMode(text, mode))
        throw TException(MysqlTlsSettingsProblem(text, QString(), QString(), QString()));
    return mode;
}

void SetTlsOption(MYSQL* mysql, mysql_option option, const void* value, const char* what)
{
    // A nonzero result from mysql_optionsv becomes a TException that names the option the library
    // refused.
    if (mysql_optionsv(mysql, option, value) != 0)
        throw TException(QStringLiteral("Could not set the MySQL TLS option %1. Check that the installed MariaDB "
                                        "Connector/C library (libmariadb) supports TLS, then connect again")
                             .arg(QLatin1String(what)));
}

} // namespace

QString MysqlTlsModeName(TMysqlTlsMode mode)
{
    return QString::fromLatin1(FactsOf(mode).Name);
}

QStringList MysqlTlsModeNames()
{
    QStringList names;
    for (const TTlsModeFacts& facts : kTlsModes)
        names << QString::fromLatin1(facts.Name);
    return names;
}

bool ParseMysqlTlsMode(const QString& text, TMysqlTlsMode& mode)
{
    // Surrounding blanks are ignored, and an empty or blank text means preferred. For example, "
    // Verify_CA " matches the other spelling of verify-ca, because both comparisons ignore letter
    // case.
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        mode = TMysqlTlsMode::Preferred;
        return true;
    }
    for (const TTlsModeFacts& facts : kTlsModes) {
        if (name.compare(QLatin1String(facts.Name), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String(facts.OtherName), Qt::CaseInsensitive) == 0) {
            mode = facts.Mode;
            return true;
        }
    }
    // On failure `mode` keeps whatever value the caller put there.
    return false;
}

QString MysqlTlsSettingsProblem(const QString& modeText, const QString& caFile, const QString& certFile,
    const QString& keyFile, TMysqlTlsSetting* setting)
{
    // The local `fault` lets the steps below write `*setting` unconditionally when the caller
    // passed no pointer.
    TMysqlTlsSetting fault = TMysqlTlsSetting::None;
    if (!setting)
        setting = &fault;
    *setting = TMysqlTlsSetting::None;
    TMysqlTlsMode mode = TMysqlTlsMode::Preferred;
    if (!ParseMysqlTlsMode(modeText, mode)) {
        *setting = TMysqlTlsSetting::Mode;
        return QStringLiteral("The TLS mode \"%1\" of the MySQL logon is unknown: use one of %2.")
            .arg(modeText, MysqlTlsModeNames().join(QStringLiteral(", ")));
    }
    const TTlsModeFacts& facts = FactsOf(mode);
    // Off ignores every file field, even one naming a file that does not exist.
    if (mode == TMysqlTlsMode::Off)
        return QString();
    // A missing CA file for verify-ca is reported before the client certificate and key pair is
    // checked.
    if (facts.NeedsCAFile && caFile.trimmed().isEmpty()) {
        *setting = TMysqlTlsSetting::CAFile;
        return QStringLiteral("The TLS mode \"%1\" of the MySQL logon checks the server's certificate against a CA "
                              "file: please enter the CA file (the certificate of the authority that signed the "
                              "server's certificate).")
            .arg(QLatin1String(facts.Name));
    }
    // The two files must both be given or both be blank. For example, cert "c.pem" with a blank
    // key gives keyMissing true, setting KeyFile, and "a TLS client certificate without its key".
    if (certFile.trimmed().isEmpty() != keyFile.trimmed().isEmpty()) {
        const bool keyMissing = keyFile.trimmed().isEmpty();
        *setting = keyMissing ? TMysqlTlsSetting::KeyFile : TMysqlTlsSetting::CertFile;
        return QStringLiteral("The MySQL logon names a TLS client %1 without its %2: please enter both files, or "
                              "neither.")
            .arg(keyMissing ? QStringLiteral("certificate") : QStringLiteral("key"),
                keyMissing ? QStringLiteral("key") : QStringLiteral("certificate"));
    }
    // Files are checked in this order and only the first bad one is reported; blank entries mean
    // no file and are skipped.
    const std::tuple<const QString*, const char*, TMysqlTlsSetting> files[] = {
        {&caFile, "CA file", TMysqlTlsSetting::CAFile},
        {&certFile, "client certificate", TMysqlTlsSetting::CertFile},
        {&keyFile, "client key", TMysqlTlsSetting::KeyFile},
    };
    for (const auto& [file, what, which] : files) {
        const QString path = file->trimmed();
        // The trimmed path is tested, and a directory fails isFile as a missing path does.
        if (!path.isEmpty() && !QFileInfo(path).isFile()) {
            *setting = which;
            return QStringLiteral("The TLS %1 \"%2\" of the MySQL logon does not exist or is no file.")
                .arg(QLatin1String(what), Native(path));
        }
    }
    return QString();
}

void ApplyMysqlTls(MYSQL* mysql, const TDBOptions& options)
{
    // ModeOf throws for an unknown mode before anything is set on the handle.
    const TMysqlTlsMode mode = ModeOf(options);
    if (mode == TMysqlTlsMode::Off)
        return;
    const QString ca = options.Value(kMysqlTlsCAOption).trimmed();
    const QString cert = options.Value(kMysqlTlsCertOption).trimmed();
    const QString key = options.Value(kMysqlTlsKeyOption).trimmed();
    // The canonical name is passed, so the mode parses again and the check covers the CA
    // requirement, the certificate and key pair, and whether the files exist.
    const QString problem = MysqlTlsSettingsProblem(MysqlTlsModeName(mode), ca, cert, key);
    if (!problem.isEmpty())
        throw TException(problem);
    // Paths are converted to the local 8-bit file name encoding and held in locals, so the
    // pointers passed below stay valid for the call.
    const QByteArray caPath = QFile::encodeName(ca);
    const QByteArray certPath = QFile::encodeName(cert);
    const QByteArray keyPath = QFile::encodeName(key);
    // A blank path is passed as null, so the library gets no file of that kind instead of an empty
    // name.
    auto orNull = [](const QByteArray& path) { return path.isEmpty() ? nullptr : path.constData(); };
    // Asks for TLS when the server offers it, as the MariaDB client's --ssl does; with a CA file
    // the library also checks the certificate's authority. Whether TLS is demanded is checked
    // after the connect.
    if (mysql_ssl_set(mysql, orNull(keyPath), orNull(certPath), orNull(caPath), nullptr, nullptr) != 0)
        throw TException(QStringLiteral("Could not set the MySQL TLS files. Check that the installed MariaDB "
                                        "Connector/C library (libmariadb) supports TLS, then connect again"));
    // Only verify-identity turns the server-name check on; every other mode sets it off
    // explicitly. The flag is passed by address, as mysql_optionsv takes its value.
    const my_bool checkName = FactsOf(mode).ChecksName ? 1 : 0;
    SetTlsOption(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &checkName, "MYSQL_OPT_SSL_VERIFY_SERVER_CERT");
}

void CheckMysqlTls(MYSQL* mysql, const TDBOptions& options, const QString& server, int port)
{
    const TMysqlTlsMode mode = ModeOf(options);
    // Modes that do not demand TLS pass, and so does a session whose cipher is not null, because
    // it is encrypted.
    if (!FactsOf(mode).NeedsTls || mysql_get_ssl_cipher(mysql) != nullptr)
        return;
    throw TException(QStringLiteral("MySQL server %1:%2 offers no TLS, but the logon's TLS mode is \"%3\": the "
                                    "logon was refused. Turn TLS on at the server, or choose the TLS mode "
                                    "\"preferred\" to allow clear text.")
                         .arg(server, QString::number(port), MysqlTlsModeName(mode)));
}

QString MysqlTlsFailureHint(const TDBOptions& options, const QString& server)
{
    TMysqlTlsMode mode = TMysqlTlsMode::Preferred;
    // Unlike ModeOf, this never throws. An unknown mode or off yields an empty hint, so nothing is
    // appended.
    if (!ParseMysqlTlsMode(options.Value(kMysqlTlsModeOption), mode) || mode == TMysqlTlsMode::Off)
        return QString();
    const QString ca = options.Value(kMysqlTlsCAOption).trimmed();
    // The hint starts with a space so it can be appended directly to the message. For example,
    // verify-identity with no CA file and server "db1" gives ' (TLS mode "verify-identity", the
    // system's certificate authorities). The server's certificate must be signed by an authority
    // the system trusts and name the server as the logon gives it ("db1"); …'.
    QString hint = QStringLiteral(" (TLS mode \"%1\"").arg(MysqlTlsModeName(mode));
    hint += ca.isEmpty() ? QStringLiteral(", the system's certificate authorities)")
                         : QStringLiteral(", CA file \"%1\")").arg(Native(ca));
    hint += ca.isEmpty() ? QStringLiteral(". The server's certificate must be signed by an authority the system trusts")
                         : QStringLiteral(". The server's certificate must be signed by the authority in the CA file");
    if (FactsOf(mode).ChecksName)
        hint += QStringLiteral(" and name the server as the logon gives it (\"%1\"); through an SSH tunnel that is "
                               "127.0.0.1, where the TLS mode \"verify-ca\" checks the authority alone")
                    .arg(server);
    return hint + u'.';
}
