#include "dbf/DBFTextEncoder.h"

#include "platform/TextConverter.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <map>
#include <memory>

TDBFTextEncoder::TDBFTextEncoder(const TTextConverter& converter)
{
    // The converter itself says what each UTF-16 unit becomes, so both never disagree.
    QString units(qsizetype(FBytes.size()), Qt::Uninitialized);
    for (std::size_t u = 0; u < FBytes.size(); ++u)
        units[qsizetype(u)] = QChar(char16_t(u));
    const QByteArray bytes = converter.Encode(units);
    std::copy_n(bytes.cbegin(), std::min<std::size_t>(FBytes.size(), std::size_t(bytes.size())), FBytes.begin());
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
