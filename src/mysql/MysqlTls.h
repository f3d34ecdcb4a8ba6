#pragma once

#include <QString>
#include <QStringList>

struct st_mysql;
class TDBOptions;

// TLS to a MySQL server, as the provider options "TLSMode", "TLSCAFile", "TLSCertFile" and
// "TLSKeyFile" ask for it.
//
// - off: no TLS (certificate files are not used).
// - preferred (the default, also for an empty mode): TLS when the server offers it, else clear text.
// - required: TLS or no logon.
// - verify-ca: TLS, and the server's certificate must be signed by the authority in the CA file
//   (which must be given).
// - verify-identity: as verify-ca (the system's authorities when no CA file is given), and the
//   certificate must also name the server as the logon gives it.
// A CA file given with preferred or required is checked too, as the client library does. A client
// certificate and key go together; the server may demand them.
enum class TMysqlTlsMode { Off, Preferred, Required, VerifyCA, VerifyIdentity };

extern const QString kMysqlTlsModeOption; // "TLSMode"
extern const QString kMysqlTlsCAOption; // "TLSCAFile"
extern const QString kMysqlTlsCertOption; // "TLSCertFile"
extern const QString kMysqlTlsKeyOption; // "TLSKeyFile"

// The mode's name as logons write it: "off", "preferred", "required", "verify-ca", "verify-identity".
QString MysqlTlsModeName(TMysqlTlsMode mode);
// Every name, in the order above.
QStringList MysqlTlsModeNames();
// The mode of a name in any letter case, with "_" for "-" and MySQL's "disabled" for off; an
// empty text is preferred. False for anything else.
bool ParseMysqlTlsMode(const QString& text, TMysqlTlsMode& mode);

// What a logon's TLS settings lack or contradict, as a message naming the setting; empty when
// they can be used. Files must exist. `setting`, when given, tells which setting is at fault.
enum class TMysqlTlsSetting { None, Mode, CAFile, CertFile, KeyFile };
QString MysqlTlsSettingsProblem(const QString& mode, const QString& caFile, const QString& certFile,
    const QString& keyFile, TMysqlTlsSetting* setting = nullptr);

// Sets the connection's TLS options before it connects. Throws TException for settings
// MysqlTlsSettingsProblem refuses.
void ApplyMysqlTls(st_mysql* mysql, const TDBOptions& options);
// After the connect: refuses a clear-text session where the mode demands TLS (the client library
// falls back to clear text when the server offers no TLS).
void CheckMysqlTls(st_mysql* mysql, const TDBOptions& options, const QString& server, int port);
// Appended to a failed connect's message when the failure is the TLS handshake: what the mode
// checked, so the user can tell a wrong CA file from a wrong server name.
QString MysqlTlsFailureHint(const TDBOptions& options, const QString& server);
