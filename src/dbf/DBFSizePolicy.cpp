#include "dbf/DBFSizePolicy.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::int64_t k4GB = (std::int64_t(1) << 32) - 1;
// Record numbers are ints throughout the program; the header's count has 32 bits.
constexpr std::int64_t kMostRecords = (std::int64_t(1) << 31) - 1;

// The format's own limits: how far its offsets and block numbers reach, as its own programs read them.
struct TFormatLimit {
    TDBFFormat Format;
    std::int64_t TableFile;
    std::int64_t MemoFile;
};

// FoxPro's engines read every file with signed offsets: 2 GB is their hard limit too.
constexpr std::array<TFormatLimit, 9> kFormatLimits = {{
    {dfdBaseIII, k4GB, k4GB},
    {dfdBaseIV, k4GB, k4GB},
    {dfdBaseV, k4GB, k4GB},
    {dfdBaseVII, k4GB, k4GB},
    {dfFoxPro2, kDBFCommonSizeLimit, kDBFCommonSizeLimit},
    {dfVisualFoxPro, kDBFCommonSizeLimit, kDBFCommonSizeLimit},
    {dfHiPerSix, k4GB, k4GB},
    {dfCodebase, k4GB, k4GB},
    {dfClipper, k4GB, k4GB},
}};

std::int64_t& TestLimit()
{
    static std::int64_t limit = 0;
    return limit;
}

} // namespace

TDBFSizeLimit DBFSizeLimit(TDBFFormat format, bool largeFiles)
{
    TDBFSizeLimit limit {kDBFCommonSizeLimit, kDBFCommonSizeLimit, kMostRecords};
    if (largeFiles) {
        const auto* row = std::find_if(kFormatLimits.begin(), kFormatLimits.end(),
            [&](const TFormatLimit& entry) { return entry.Format == format; });
        if (row != kFormatLimits.end()) {
            limit.TableFile = row->TableFile;
            limit.MemoFile = row->MemoFile;
        }
    }
    if (TestLimit() > 0) {
        limit.TableFile = std::min(limit.TableFile, TestLimit());
        limit.MemoFile = std::min(limit.MemoFile, TestLimit());
    }
    return limit;
}

QString DBFSizeLimitText(std::int64_t bytes)
{
    const std::int64_t gb = (bytes + 1) >> 30;
    if (gb > 0 && (gb << 30) == bytes + 1)
        return QStringLiteral("%1 GB (%2 bytes)").arg(gb).arg(bytes);
    return QStringLiteral("%1 bytes").arg(bytes);
}

void DBFSetSizeLimitForTests(std::int64_t bytes)
{
    TestLimit() = std::max<std::int64_t>(0, bytes);
}
