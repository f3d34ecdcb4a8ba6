// The check of a written table: sound tables of every format pass, and each kind of damage
// planted in the files is found and named.
#include "DBFTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFileNames.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFVerifier.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

struct TWritten {
    QString FileName;
    QString MemoName;
    TDBFVerifyExpect Expect;
};

// A table of the format with a memo field and three rows, closed.
TWritten WriteTable(TDBFFormat format, const QString& folder)
{
    auto table = NewTable(format, folder, QStringLiteral("checked"),
        {Column(QStringLiteral("name"), QStringLiteral("Char"), 20), Column(QStringLiteral("qty"), QStringLiteral("Numeric"), 8),
            Column(QStringLiteral("notes"), QStringLiteral("Memo"))});
    for (int i = 0; i < 3; ++i) {
        std::vector<TVirtualValue> row {Txt(QStringLiteral("row %1").arg(i)), Int(i * 7),
            Txt(QString(300 * (i + 1), QLatin1Char('a' + i)))};
        table->InsertRecord(row);
    }
    TWritten written;
    written.FileName = table->FileName();
    written.MemoName = table->MemoFileName();
    written.Expect.Format = format;
    written.Expect.LanguageDriver = table->LanguageDriver();
    table->Close();
    return written;
}

QString VerifyError(const TWritten& written)
{
    try {
        DBFVerifyTableFile(written.FileName, written.Expect);
    } catch (const TException& error) {
        return error.Message();
    }
    return {};
}

void EditFile(const QString& path, const std::function<void(QByteArray&)>& edit)
{
    QByteArray bytes = FileBytes(path);
    edit(bytes);
    WriteFileBytes(path, bytes);
}

std::vector<TDBFFormat> EveryFormat()
{
    std::vector<TDBFFormat> formats;
    for (const TDBFFormatFacts& row : DBFAllFormatFacts()) {
        if (row.Format != dfAuto)
            formats.push_back(row.Format);
    }
    return formats;
}

TEST(DBFVerifierTest, SoundTablesOfEveryFormatPass)
{
    for (TDBFFormat format : EveryFormat()) {
        QTemporaryDir folder;
        const TWritten written = WriteTable(format, folder.path());
        EXPECT_EQ(VerifyError(written), QString()) << DBFFormatFacts(format).Name;
        const TDBFVerifyResult result = DBFVerifyTableFile(written.FileName, written.Expect);
        EXPECT_EQ(result.Records, 3) << DBFFormatFacts(format).Name;
        EXPECT_EQ(result.MemoValues, 3) << DBFFormatFacts(format).Name;
    }
}

TEST(DBFVerifierTest, EachPlantedFaultIsFoundAndNamed)
{
    struct TFault {
        const char* What;
        bool InMemo;
        std::function<void(QByteArray&, const TDBFFormatFacts&)> Damage;
        const char* Message;
    };
    const TFault faults[] = {
        {"record count one too high", false,
            [](QByteArray& bytes, const TDBFFormatFacts&) { WriteLE32(bytes.data() + 4, ReadLE32(bytes.constData() + 4) + 1); },
            "the header counts 4 records, but the file holds room for only 3"},
        {"terminator overwritten", false,
            [](QByteArray& bytes, const TDBFFormatFacts& facts) {
                bytes[ReadLE16(bytes.constData() + 8) - 1 - facts.BacklinkSize] = ' ';
            },
            "not ended by 0x0D"},
        {"header length one too long", false,
            [](QByteArray& bytes, const TDBFFormatFacts&) { WriteLE16(bytes.data() + 8, ReadLE16(bytes.constData() + 8) + 1); },
            "the header length is"},
        {"end mark missing", false, [](QByteArray& bytes, const TDBFFormatFacts&) { bytes.chop(1); },
            "the end mark 0x1A after the last record is missing"},
        {"language byte changed", false, [](QByteArray& bytes, const TDBFFormatFacts&) { bytes[29] = char(bytes[29] ^ 0x03); },
            "the language-driver byte is"},
        {"memo file cut short", true, [](QByteArray& bytes, const TDBFFormatFacts&) { bytes.truncate(bytes.size() - 700); },
            "record 3, field notes"},
    };
    for (TDBFFormat format : EveryFormat()) {
        const TDBFFormatFacts& facts = DBFFormatFacts(format);
        for (const TFault& fault : faults) {
            QTemporaryDir folder;
            const TWritten written = WriteTable(format, folder.path());
            EditFile(fault.InMemo ? written.MemoName : written.FileName,
                [&](QByteArray& bytes) { fault.Damage(bytes, facts); });
            const QString message = VerifyError(written);
            EXPECT_TRUE(message.contains(QLatin1String(fault.Message))) << facts.Name << ", " << fault.What << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(fault.InMemo ? written.MemoName : written.FileName)) << message.toStdString();
        }
    }
}

} // namespace
