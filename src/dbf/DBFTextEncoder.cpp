#include "dbf/DBFTextEncoder.h"

#include "platform/TextConverter.h"

#include <QMutex>
#include <QMutexLocker>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FQ_NARROW_SSE2 1
#else
#define FQ_NARROW_SSE2 0
#endif

#include <algorithm>
#include <map>
#include <memory>

namespace {

#if FQ_NARROW_SSE2
// Eight UTF-16 units as eight bytes when all of them are ASCII; false (nothing written) otherwise.
bool NarrowAsciiBlock(const char16_t* in, char* out)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
    return true;
}
#endif

} // namespace

TDBFTextEncoder::TDBFTextEncoder(const TTextConverter& converter)
{
    // The converter itself says what each UTF-16 unit becomes, so both never disagree.
    QString units(qsizetype(FBytes.size()), Qt::Uninitialized);
    for (std::size_t u = 0; u < FBytes.size(); ++u)
        units[qsizetype(u)] = QChar(char16_t(u));
    const QByteArray bytes = converter.Encode(units);
    std::copy_n(bytes.cbegin(), std::min<std::size_t>(FBytes.size(), std::size_t(bytes.size())), FBytes.begin());
    FAsciiAsIs = true;
    for (std::size_t u = 0; u < 0x80; ++u)
        FAsciiAsIs = FAsciiAsIs && static_cast<unsigned char>(FBytes[u]) == u;
}

void TDBFTextEncoder::EncodeBlocks(const char16_t* in, char* out, int count) const
{
#if FQ_NARROW_SSE2
    // A block with other characters goes through the table.
    int i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        if (!NarrowAsciiBlock(in + i, out + i))
            EncodeByTable(in, out, i, i + kBlock);
    }
    // The last block again where it ends: the units it shares with the done ones give the same bytes.
    if (i < count && !NarrowAsciiBlock(in + count - kBlock, out + count - kBlock))
        EncodeByTable(in, out, i, count);
#else
    EncodeByTable(in, out, 0, count);
#endif
}

const TDBFTextEncoder* TDBFTextEncoder::For(const TTextConverter& converter)
{
    if (!converter.IsSingleByte())
        return nullptr;
    static QMutex mutex;
    static std::map<const TTextConverter*, std::unique_ptr<TDBFTextEncoder>> encoders;
    QMutexLocker lock(&mutex);
    auto& slot = encoders[&converter];
    if (!slot)
        slot = std::make_unique<TDBFTextEncoder>(converter);
    return slot.get();
}
