#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>

// The text QString::fromUtf8 / QString::fromLatin1 give, written into text's own storage when it
// is large enough and held by no one else (a reader's string reused from row to row). Unlike
// QString::fromUtf8, a leading byte order mark is kept: it is a character of the value.
void AssignUtf8(QString& text, QByteArrayView bytes);
void AssignLatin1(QString& text, QByteArrayView bytes);

// Converts text between QString and one Windows code page (437, 850, 866, 1250-1257, 932, 936,
// ...). Every path that stores text in a code page (DBF fields, memos, field names, log and INI
// files) goes through this class so they all agree on the tables and on the replacement character.
class TTextConverter {
public:
    // 0 or 65001 mean UTF-8. Raises TException for a code page the system cannot convert.
    explicit TTextConverter(int codePage);
    ~TTextConverter();
    TTextConverter(const TTextConverter&) = delete;
    TTextConverter& operator=(const TTextConverter&) = delete;

    int CodePage() const { return FCodePage; }
    bool IsSingleByte() const { return FSingleByte; }

    QString Decode(const char* data, qsizetype size) const;
    QString Decode(const QByteArray& bytes) const { return Decode(bytes.constData(), bytes.size()); }
    // Characters the code page cannot represent become its default character "?".
    QByteArray Encode(const QString& text) const;
    // True when every character of the text survives Encode unchanged.
    bool CanEncode(QStringView text) const;
    // The byte of each UTF-16 unit in a single-byte code page, 0 where it has none (but for unit
    // 0 itself): what Encode and CanEncode read. nullptr for other code pages.
    const std::array<char, 65536>* SingleByteTable() const { return FSingleByte ? FFromUnicode.get() : nullptr; }

    // Shared converters, one per code page, created on first use.
    static const TTextConverter& ForCodePage(int codePage);
    // The iconv name of a Windows code page ("CP1252", "CP932", ...).
    static QByteArray IconvName(int codePage);

private:
    QByteArray EncodeMultiByte(const QString& text, bool* lossless) const;
    QString DecodeMultiByte(const char* data, qsizetype size) const;

    int FCodePage;
    bool FSingleByte = false;
    bool FUtf8 = false;
    std::array<char16_t, 256> FToUnicode{};
    std::unique_ptr<std::array<char, 65536>> FFromUnicode; // 0 where the code page has no byte
    bool FHoldsAscii = false; // the single-byte code page has a byte for every ASCII character
};
