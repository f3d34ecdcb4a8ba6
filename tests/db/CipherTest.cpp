#include "db/PasswordCipher.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// Known answers computed outside this code base (OpenSSL DES-ECB and Python's cryptography
// package, both given the same derived key), so that stored passwords stay exchangeable.
struct TKnownAnswer {
    QString Password;
    const char* Stored;
};

TEST(CipherTest, KnownAnswersAndRoundTrip)
{
    // Eight characters give one block (16 digits), nine give two (32).
    const TKnownAnswer cases[] = {
        {QStringLiteral("password"), "99974df182b6456d"},
        {QStringLiteral("password1"), "99974df182b6456d4694fc797710d1e6"},
        {QStringLiteral("a"), "2a1b03588dc335af"},
        {QStringLiteral("0123456789abcdef"), "479c2c69aa0e0183bd353d3b4f16246f"},
        {QString::fromUtf8("P\xC3\xA4ssw\xC3\xB6rd"), "2ccb96ecef07db5f"},
        {QString::fromUtf16(u"x\u0000y", 3), "9bc33acc463515fe"},
        {QString::fromUtf16(u"\u00ff\u00fe\u0001~ \t\r\n"), "23b3bb44858355ff"},
        {QString(), ""},
    };
    for (const TKnownAnswer& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(EncryptPassword(c.Password), QString::fromLatin1(c.Stored));
        EXPECT_EQ(DecryptPassword(QString::fromLatin1(c.Stored)), c.Password);
    }
}

TEST(CipherTest, DecipheringTakesEitherLetterCase)
{
    EXPECT_EQ(DecryptPassword(QStringLiteral("99974DF182B6456D")), QStringLiteral("password"));
}

TEST(CipherTest, Failures)
{
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const TException& e) {
            return e.Message();
        }
        return QStringLiteral("<no failure>");
    };
    const QString nullEnd = QStringLiteral("Error: the last char is NULL char.");
    EXPECT_EQ(message([] { EncryptPassword(QString::fromUtf16(u"abc\u0000", 4)); }), nullEnd);
    EXPECT_EQ(message([] { EncryptPassword(QString(1, QChar(0))); }), nullEnd);
    const QString notHex = QStringLiteral("Error: not a Hex String");
    for (const char* stored :
        {"99974df182b6456g", " 99974df182b6456d", "99974df182b6456d\n", "0x12", "99974df182b6456dZ"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(message([&] { DecryptPassword(QString::fromLatin1(stored)); }), notHex);
    }
    // A cut text would decipher to a shorter password (or none), which must not be used to log on.
    const QString partial = QStringLiteral("Error: the stored password is not a whole number of cipher blocks");
    for (const char* stored : {"9", "99974df182b6456d4", "99974df182b6456d4694fc", "99974df182b6456"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(message([&] { DecryptPassword(QString::fromLatin1(stored)); }), partial);
    }
}

// One byte per character would turn a password with characters beyond U+00FF into another
// password; such passwords are stored in a marked UTF-8 form instead and come back whole.
TEST(CipherTest, PasswordsBeyondLatin1SurviveStorage)
{
    const QString chinese = QString::fromUtf16(u"\u5bc6\u7801");
    EXPECT_EQ(EncryptPassword(chinese), QStringLiteral("68c267071af02741236d1f7850e36e18"));
    EXPECT_EQ(DecryptPassword(QStringLiteral("68c267071af02741236d1f7850e36e18")), chinese);
    const QString mixed = QString::fromUtf16(u"Zug\u00e4ng\u20ac");
    EXPECT_EQ(EncryptPassword(mixed), QStringLiteral("69cebd76a22e2fa25895a7ed96edba4a"));
    EXPECT_EQ(DecryptPassword(EncryptPassword(mixed)), mixed);
    // Texts written with one byte per character still read as those bytes.
    EXPECT_EQ(DecryptPassword(QStringLiteral("5576b99b3ff59737")), QString::fromUtf16(u"\u00c6\u0001"));
}

} // namespace
