#include "platform/TextConverter.h"

#include "platform/Exception.h"

#include <QMutex>
#include <QMutexLocker>

#include <iconv.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FQ_WIDEN_SSE2 1
#else
#define FQ_WIDEN_SSE2 0
#endif

#include <cerrno>
#include <cstring>
#include <map>

namespace {

constexpr quint64 kHighBits = 0x8080808080808080ULL;

bool IsAsciiWord(const unsigned char* p)
{
    quint64 word;
    std::memcpy(&word, p, 8);
    return (word & kHighBits) == 0;
}

// Eight ASCII bytes as eight UTF-16 units.
void WidenAsciiWord(const unsigned char* p, QChar* out)
{
#if FQ_WIDEN_SSE2
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
    for (int k = 0; k < 8; ++k)
        out[k] = QChar(char16_t(p[k]));
#endif
}

// Well-formed UTF-8 as UTF-16 into out (room for bytes.size() units); the end of what was
// written, or nullptr at the first sequence that is not well-formed.
QChar* DecodeWellFormedUtf8(QByteArrayView bytes, QChar* out)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* p = begin;
    const auto* end = p + bytes.size();
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        if (end - p < 8) {
            // Short texts, and tails of long ones: ASCII byte by byte, in a tight loop.
            if (end - begin >= 8 && IsAsciiWord(end - 8)) {
                // The text's last word is widened again where it stands: the bytes it shares
                // with what is done are ASCII, one unit each.
                WidenAsciiWord(end - 8, out - (p - (end - 8)));
                out += end - p;
                break;
            }
            while (p < end && *p < 0x80)
                *out++ = QChar(char16_t(*p++));
        } else {
            // Runs of ASCII are widened a word at a time, with no branch per byte.
            while (end - p >= 8 && IsAsciiWord(p)) {
                WidenAsciiWord(p, out);
                p += 8;
                out += 8;
            }
            if (end - p < 8)
                continue; // the tail, above
        }
        if (p == end)
            break;
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = QChar(char16_t(b));
            ++p;
        } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && continuation(p[1])) {
            *out++ = QChar(char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && continuation(p[1]) && continuation(p[2])) {
            const char32_t c = char32_t((b & 0x0F) << 12) | char32_t((p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return nullptr; // overlong, or a surrogate
            *out++ = QChar(char16_t(c));
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4 && end - p >= 4 && continuation(p[1]) && continuation(p[2])
            && continuation(p[3])) {
            const char32_t c = char32_t((b & 0x07) << 18) | char32_t((p[1] & 0x3F) << 12)
                | char32_t((p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF)
                return nullptr;
            *out++ = QChar(QChar::highSurrogate(c));
            *out++ = QChar(QChar::lowSurrogate(c));
            p += 4;
        } else {
            return nullptr;
        }
    }
    return out;
}

bool IsAscii(QByteArrayView bytes)
{
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + i, 8);
        any |= word;
    }
    for (; i < bytes.size(); ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return (any & kHighBits) == 0;
}

} // namespace

void AssignUtf8(QString& text, QByteArrayView bytes)
{
    // Qt's own widening is the fastest for long ASCII texts; short ones are decoded in one pass.
    if (bytes.isEmpty() || (bytes.size() > 64 && IsAscii(bytes))) {
        AssignLatin1(text, bytes);
        return;
    }
    // UTF-8 never needs more UTF-16 units than it has bytes. A column of one width keeps the
    // string at its size, and Qt's resize is not called for nothing.
    if (text.size() != bytes.size())
        text.resize(bytes.size());
    if (QChar* end = DecodeWellFormedUtf8(bytes, text.data())) {
        if (end - text.constData() != bytes.size())
            text.resize(end - text.constData());
        return;
    }
    // Anything else is replaced as Qt replaces it, but a leading byte order mark is a character
    // of the value like any other (Qt drops it).
    text = QString::fromUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF") && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
}

void AssignLatin1(QString& text, QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        // Null stays null and empty stays empty, as QString::fromLatin1 keeps them.
        text = QString::fromLatin1(bytes);
        return;
    }
    text.resize(0);
    text.append(QLatin1StringView(bytes.data(), bytes.size()));
}

namespace {

class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
    ~TIconv()
    {
        if (Valid())
            iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

constexpr char kDefaultChar = '?';

} // namespace

QByteArray TTextConverter::IconvName(int codePage)
{
    if (codePage == 0 || codePage == 65001)
        return "UTF-8";
    return "CP" + QByteArray::number(codePage);
}

TTextConverter::TTextConverter(int codePage) : FCodePage(codePage)
{
    if (codePage == 0 || codePage == 65001) {
        FUtf8 = true;
        return;
    }
    TIconv probe("UTF-16LE", IconvName(codePage).constData());
    if (!probe.Valid())
        throw TException(QStringLiteral("Code page %1 is not supported on this system.").arg(codePage));
    // Single-byte code pages get two lookup tables built once; text paths then avoid iconv.
    const bool multiByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950
        || codePage == 1361 || codePage == 54936;
    if (multiByte)
        return;
    FSingleByte = true;
    FFromUnicode = std::make_unique<std::array<char, 65536>>();
    FFromUnicode->fill(0);
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char16_t out = 0;
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(&out);
        size_t outLeft = sizeof(out);
        iconv(probe.Handle(), nullptr, nullptr, nullptr, nullptr);
        if (iconv(probe.Handle(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || outLeft != 0)
            out = b < 128 ? char16_t(b) : char16_t(0xFFFD); // undefined byte in this code page
        FToUnicode[b] = out;
        if (out != 0xFFFD && (*FFromUnicode)[out] == 0)
            (*FFromUnicode)[out] = in;
    }
    FHoldsAscii = true;
    for (char16_t u = 1; u < 128; ++u)
        FHoldsAscii = FHoldsAscii && (*FFromUnicode)[u] != 0;
}

TTextConverter::~TTextConverter() = default;

QString TTextConverter::Decode(const char* data, qsizetype size) const
{
    if (FUtf8)
        return QString::fromUtf8(data, size);
    if (!FSingleByte)
        return DecodeMultiByte(data, size);
    QString result(size, Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(FToUnicode[static_cast<unsigned char>(data[i])]);
    return result;
}

QByteArray TTextConverter::Encode(const QString& text) const
{
    if (FUtf8)
        return text.toUtf8();
    if (!FSingleByte)
        return EncodeMultiByte(text, nullptr);
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    const QChar* in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = in[i].unicode();
        char b = (*FFromUnicode)[u];
        out[i] = (b != 0 || u == 0) ? b : kDefaultChar;
    }
    return result;
}

bool TTextConverter::CanEncode(QStringView text) const
{
    if (FUtf8)
        return true;
    if (!FSingleByte) {
        bool lossless = true;
        EncodeMultiByte(text.toString(), &lossless);
        return lossless;
    }
    const std::array<char, 65536>& table = *FFromUnicode;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    const auto encodable = [&table](char16_t u) { return u == 0 || table[u] != 0; };
    qsizetype i = 0;
    // ASCII, most of a text in most code pages, passes four units at a step.
    for (; FHoldsAscii && i + 4 <= size; i += 4) {
        quint64 word;
        std::memcpy(&word, units + i, sizeof word);
        if ((word & 0xFF80FF80FF80FF80ULL) == 0)
            continue;
        if (!encodable(units[i]) || !encodable(units[i + 1]) || !encodable(units[i + 2]) || !encodable(units[i + 3]))
            return false;
    }
    for (; i < size; ++i) {
        if (!encodable(units[i]))
            return false;
    }
    return true;
}

QByteArray TTextConverter::EncodeMultiByte(const QString& text, bool* lossless) const
{
    TIconv cd(IconvName(FCodePage).constData(), "UTF-16LE");
    QByteArray result;
    result.reserve(text.size() * 2);
    // Convert character by character so an unrepresentable one becomes "?" without losing the rest.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        char buffer[16];
        char* inPtr = reinterpret_cast<char*>(const_cast<QChar*>(text.constData() + i));
        size_t inLeft = size_t(len) * 2;
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        if (iconv(cd.Handle(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            iconv(cd.Handle(), nullptr, nullptr, nullptr, nullptr);
            result.append(kDefaultChar);
            if (lossless)
                *lossless = false;
        } else {
            result.append(buffer, outPtr - buffer);
        }
        i += len - 1;
    }
    return result;
}

QString TTextConverter::DecodeMultiByte(const char* data, qsizetype size) const
{
    TIconv cd("UTF-16LE", IconvName(FCodePage).constData());
    QString result;
    result.reserve(size);
    char* inPtr = const_cast<char*>(data);
    size_t inLeft = size_t(size);
    while (inLeft > 0) {
        char16_t buffer[256];
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(cd.Handle(), &inPtr, &inLeft, &outPtr, &outLeft);
        result.append(reinterpret_cast<const QChar*>(buffer), (reinterpret_cast<char16_t*>(outPtr) - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: keep a replacement character and go on after it.
            result.append(QChar(0xFFFD));
            ++inPtr;
            --inLeft;
            iconv(cd.Handle(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return result;
}

const TTextConverter& TTextConverter::ForCodePage(int codePage)
{
    static QMutex mutex;
    static std::map<int, std::unique_ptr<TTextConverter>> converters;
    QMutexLocker lock(&mutex);
    auto& slot = converters[codePage];
    if (!slot)
        slot = std::make_unique<TTextConverter>(codePage);
    return *slot;
}
