/*
 * Turns a password into hex text and back with DES, using a key derived from an MD5 digest of a
 * fixed passphrase. EncryptPassword turns the password into bytes (one per character, or the
 * marker plus UTF-8), pads them with zeros to whole 8-byte blocks, enciphers them and writes hex.
 * DecryptPassword checks the hex text, deciphers it and lets TextFromBytes drop the padding and
 * undo the wide form. Both calls share one key schedule, built on first use.
 */
#include "db/PasswordCipher.h"

#include "platform/Exception.h"

#include <QByteArray>
#include <QStringDecoder>

#include <nettle/des.h>
#include <nettle/md5.h>

namespace {

// Marks a password that holds characters beyond U+00FF: such a password is stored as these
// bytes followed by its UTF-8 form, since one byte per character would lose it.
const QByteArray WideMarker = QByteArrayLiteral("\xEF\xBB\xBF");

// The passphrase's UTF-16LE form is hashed only up to its character count, i.e. half of it.
QString KeyText()
{
    const QString passphrase = QStringLiteral("80916");
    const QByteArray utf16(reinterpret_cast<const char*>(passphrase.utf16()), passphrase.size() * 2);
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, size_t(passphrase.size()), reinterpret_cast<const uint8_t*>(utf16.constData()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, sizeof digest, digest);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toUpper());
}

des_ctx CipherKey()
{
    // The digest's 32 hex digits are cut to DES_KEY_SIZE characters, so the key bytes are the
    // character codes of the first eight digits.
    const QString keyText = KeyText().leftJustified(DES_KEY_SIZE, QChar(0), true);
    uint8_t key[DES_KEY_SIZE];
    for (int i = 0; i < DES_KEY_SIZE; ++i)
        key[i] = uint8_t(keyText.at(i).unicode() & 0xFF);
    des_ctx ctx;
    des_set_key(&ctx, key); // false only for weak keys, which hex digits never form
    return ctx;
}

const des_ctx& Key()
{
    // A function-local static, so the key schedule is built once, on the first call from either
    // direction, and C++ makes that first initialisation happen only once even across threads.
    static const des_ctx key = CipherKey();
    return key;
}

bool NeedsWideForm(const QString& password)
{
    for (QChar c : password) {
        if (c.unicode() > 0xFF)
            return true;
    }
    return false;
}

QByteArray PlainBytes(const QString& password)
{
    // A password such as "é" (U+00E9) still fits one byte per character and is stored as the
    // single byte 0xE9; one character above U+00FF switches the whole password to the marker plus
    // UTF-8.
    if (NeedsWideForm(password))
        return WideMarker + password.toUtf8();
    QByteArray bytes(password.size(), '\0');
    for (int i = 0; i < password.size(); ++i)
        bytes[i] = char(password.at(i).unicode() & 0xFF);
    return bytes;
}

QString TextFromBytes(QByteArray bytes)
{
    // Padding zeros are removed here, which is why EncryptPassword refuses a password ending in
    // U+0000: that character would vanish on the way back.
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    if (bytes.startsWith(WideMarker)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString wide = utf8(bytes.mid(WideMarker.size()));
        // A failed decode, or a decode with no character above U+00FF, falls through to
        // byte-per-character reading, so a one-byte-form password that happens to begin with the
        // marker's characters reads back as it was stored.
        if (!utf8.hasError() && NeedsWideForm(wide))
            return wide;
    }
    QString text(bytes.size(), QChar(0));
    for (int i = 0; i < bytes.size(); ++i)
        text[i] = QChar(uchar(bytes.at(i)));
    return text;
}

int HexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString EncryptPassword(const QString& password)
{
    if (password.isEmpty())
        return QString();
    if (password.back() == QChar(0))
        throw TException(QStringLiteral("Error: the last char is NULL char."));
    QByteArray plain = PlainBytes(password);
    // Zero padding to a whole block: 5 bytes get (8 - 5) % 8 = 3 zeros, and 8 bytes get (8 - 0) %
    // 8 = 0, so a full block gains no extra block.
    plain.append((DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE) % DES_BLOCK_SIZE, '\0');
    QByteArray cipher(plain.size(), '\0');
    des_encrypt(&Key(), size_t(plain.size()), reinterpret_cast<uint8_t*>(cipher.data()),
        reinterpret_cast<const uint8_t*>(plain.constData()));
    // toHex writes two lower-case digits per byte, so one 8-byte block gives 16 digits.
    return QString::fromLatin1(cipher.toHex());
}

QString DecryptPassword(const QString& stored)
{
    QByteArray cipher;
    cipher.reserve(stored.size() / 2);
    // Every character is checked before the length, so a text that is both too short and holds a
    // non-hex character reports the hex error.
    for (int i = 0; i < stored.size(); ++i) {
        if (HexValue(stored.at(i)) < 0)
            throw TException(QStringLiteral("Error: not a Hex String"));
    }
    // An empty text passes both checks and deciphers zero bytes, giving an empty password, which
    // matches EncryptPassword's empty result.
    if (stored.size() % (2 * DES_BLOCK_SIZE) != 0)
        throw TException(QStringLiteral("Error: the stored password is not a whole number of cipher blocks"));
    for (int i = 0; i + 1 < stored.size(); i += 2)
        cipher.append(char(HexValue(stored.at(i)) * 16 + HexValue(stored.at(i + 1))));
    QByteArray plain(cipher.size(), '\0');
    des_decrypt(&Key(), size_t(cipher.size()), reinterpret_cast<uint8_t*>(plain.data()),
        reinterpret_cast<const uint8_t*>(cipher.constData()));
    return TextFromBytes(plain);
}
