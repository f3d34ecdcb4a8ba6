// Rows into a damaged table: a memo file cut short, a torn last record, a header that counts one
// record too many. An Append or Upsert fails before its first row and leaves every file as it
// was; with Repair the report lists exactly the damaged records, the rest stay whole, and the new
// rows go in.
#include "EngineTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFVerifier.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace {

constexpr int kOldRows = 300;
constexpr int kNewRows = 50;

// The bytes of a file.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The table file as the test reads it, apart from the program: its header and the memo block of
// each record's memo field (0: none).
struct TTableBytes {
    int Count = 0;
    int DataOffset = 0;
    int RecordLength = 0;
    int MemoOffset = -1; // in the record
    int NullFlagsOffset = -1; // Visual FoxPro's _NullFlags field
    std::vector<quint32> Blocks;
};

TTableBytes ReadTable(const QString& path, bool fox)
{
    const QByteArray file = Bytes(path);
    TTableBytes table;
    table.Count = int(ReadLE32(file.constData() + 4));
    table.DataOffset = ReadLE16(file.constData() + 8);
    table.RecordLength = ReadLE16(file.constData() + 10);
    // The memo field's place: the descriptors' lengths added up after the deletion flag.
    int offset = 1;
    int memoOffset = -1;
    int memoLength = 0;
    for (int at = 32; at + 32 <= table.DataOffset && file[at] != '\x0D'; at += 32) {
        const int length = quint8(file[at + 16]);
        if (file[at + 11] == 'M') {
            memoOffset = offset;
            memoLength = length;
        }
        if (file[at + 11] == '0')
            table.NullFlagsOffset = offset;
        offset += length;
    }
    EXPECT_GT(memoOffset, 0);
    table.MemoOffset = memoOffset;
    for (int recNo = 0; recNo < table.Count; ++recNo) {
        const qsizetype at = table.DataOffset + qsizetype(recNo) * table.RecordLength + memoOffset;
        if (at + memoLength > file.size())
            break;
        const QByteArray field = file.mid(at, memoLength);
        table.Blocks.push_back(fox ? ReadLE32(field.constData()) : field.trimmed().toUInt());
    }
    return table;
}

struct TDamageCase {
    const char* Name;
    const char* Format;
    int OldRowsLeft; // the old records a repair keeps
    // Damages the folder's table t; returns the numbers of the records the damage touches.
    std::function<QSet<int>(const QString& folder)> Damage;
};

// The records whose memo value does not end inside the memo file once it is cut to size.
QSet<int> CutMemo(const QString& folder, const QString& extension, bool fox, qint64 size)
{
    const TTableBytes table = ReadTable(folder + "/t.dbf", fox);
    const QByteArray memo = Bytes(folder + "/t." + extension);
    const qint64 blockSize = fox ? (quint8(memo[6]) << 8 | quint8(memo[7])) : ReadLE16(memo.constData() + 20);
    if (size < 0)
        size = memo.size() / 2;
    QSet<int> damaged;
    for (std::size_t i = 0; i < table.Blocks.size(); ++i) {
        if (table.Blocks[i] == 0)
            continue;
        // The block header holds the value's length: big-endian after the type (FoxPro), or
        // little-endian with the header's 8 bytes counted (dBase IV).
        const qint64 start = qint64(table.Blocks[i]) * blockSize;
        const char* head = memo.constData() + start;
        const qint64 end = fox ? start + 8 + (quint32(quint8(head[4])) << 24 | quint8(head[5]) << 16 | quint8(head[6]) << 8 | quint8(head[7]))
                               : start + ReadLE32(head + 4);
        if (end > size)
            damaged.insert(int(i) + 1);
    }
    QFile::resize(folder + "/t." + extension, size);
    return damaged;
}

const TDamageCase kCases[] = {
    {"dBase IV memo cut to 100 bytes", "dfdBaseIV", kOldRows,
        [](const QString& folder) { return CutMemo(folder, "dbt", false, 100); }},
    {"Visual FoxPro memo cut to half", "dfVisualFoxPro", kOldRows,
        [](const QString& folder) { return CutMemo(folder, "fpt", true, -1); }},
    {"Visual FoxPro torn last record", "dfVisualFoxPro", kOldRows - 1,
        [](const QString& folder) {
            // The end mark and half of the last record are cut off.
            const QString path = folder + "/t.dbf";
            const TTableBytes table = ReadTable(path, true);
            QFile::resize(path, QFileInfo(path).size() - 1 - table.RecordLength / 2);
            return QSet<int> {kOldRows};
        }},
    {"dBase IV header counting one record too many", "dfdBaseIV", kOldRows,
        [](const QString& folder) {
            QByteArray file = Bytes(folder + "/t.dbf");
            WriteLE32(file.data() + 4, kOldRows + 1);
            WriteBytes(folder + "/t.dbf", file);
            return QSet<int> {kOldRows + 1};
        }},
};

class EngineDamageTest : public EngineMysqlTest {
protected:
    void SetUp() override
    {
        EngineMysqlTest::SetUp();
        if (IsSkipped())
            return;
        Old = SourceTable("old", "id int primary key, name varchar(20), note text");
        SourceSql("insert into `" + Old + "` select seq, concat('old ', seq), concat('old note ', seq, repeat(' o', seq % 25)) "
                                          "from seq_1_to_" + QString::number(kOldRows));
        Fresh = SourceTable("fresh", "id int primary key, name varchar(20), note text");
        SourceSql("insert into `" + Fresh + "` select seq + 1000, concat('new ', seq), concat('new note ', seq) from seq_1_to_"
            + QString::number(kNewRows));
    }

    // A fresh folder whose table t holds the rows of source (the old rows), in the format.
    void MakeOldTable(const char* format, QString source = {})
    {
        if (source.isEmpty())
            source = Old;
        Dest->GetConnection()->Disconnect();
        QDir(DataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), QStringLiteral("dbf_format=") + format}));
        auto session = Session(source, "Append");
        Dest->GetConnection()->Connect();
        ASSERT_TRUE(Run(*session));
        ASSERT_EQ(Batch.Results.size(), 1);
        ASSERT_TRUE(Batch.Results[0].startsWith(source + ";Success;")) << Batch.Results[0].toStdString();
        Dest->GetConnection()->Disconnect();
    }

    std::unique_ptr<TConvertSession> Session(const QString& table, const QString& loadType, bool repair = false)
    {
        auto session = NewSession(QStringLiteral("TableToTable"));
        auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
        source.SetSchema(Schema);
        source.SetItemName(table);
        auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
        dest.Table->DestTable = QStringLiteral("t");
        dest.Table->LoadType = loadType;
        if (loadType == QLatin1String("Upsert"))
            dest.Table->UpdateKey = QStringLiteral("id");
        session->MiscOptions->Repair = repair;
        return session;
    }

    QMap<QString, QByteArray> Files() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(DataFolder()).entryList(QDir::Files))
            files.insert(name, Bytes(DataFolder() + u'/' + name));
        return files;
    }

    static bool Add(QSet<int>& set, int id)
    {
        const qsizetype before = set.size();
        set.insert(id);
        return set.size() > before;
    }

    QString Old;
    QString Fresh;
};

TEST_F(EngineDamageTest, AWriteIntoADamagedTableIsRefusedAndARepairDropsExactlyTheDamage)
{
    for (const TDamageCase& damageCase : kCases) {
        SCOPED_TRACE(damageCase.Name);
        MakeOldTable(damageCase.Format);
        const QSet<int> damaged = damageCase.Damage(DataFolder());
        ASSERT_FALSE(damaged.isEmpty());
        const QMap<QString, QByteArray> before = Files();
        for (const QString loadType : {"Append", "Upsert"}) {
            SCOPED_TRACE(loadType.toStdString());
            Outputer.Lines.clear();
            auto session = Session(Fresh, loadType);
            Dest->GetConnection()->Connect();
            ASSERT_TRUE(Run(*session));
            ASSERT_EQ(Batch.Results.size(), 1);
            EXPECT_TRUE(Batch.Results[0].startsWith(Fresh + ";Failed;")) << Batch.Results[0].toStdString();
            const QString lines = Outputer.Lines.join(u'\n');
            EXPECT_TRUE(lines.contains(QStringLiteral("The table %1/t.dbf is damaged: ").arg(DataFolder()))) << lines.toStdString();
            EXPECT_TRUE(lines.contains(QLatin1String("repair=true"))) << lines.toStdString();
            Dest->GetConnection()->Disconnect();
            EXPECT_TRUE(Files() == before) << "a refused write changed the files";
        }
        // Reading works as far as the bytes allow.
        Dest->GetConnection()->Connect();
        const int readable = DestCount("t");
        EXPECT_GE(readable, kOldRows - 1);
        Dest->GetConnection()->Disconnect();

        auto session = Session(Fresh, "Append", true);
        Dest->GetConnection()->Connect();
        ASSERT_TRUE(Run(*session));
        EXPECT_EQ(Batch.Results, QStringList {Fresh + ";Success;" + QString::number(kNewRows) + ";t"})
            << Outputer.Lines.join(u'\n').toStdString();
        // The report names every damaged record once, and no other.
        QFile report(DataFolder() + "/t.repair.csv");
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = report.readAll().split('\n');
        QSet<int> reported;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (!lines[i].trimmed().isEmpty()) {
                EXPECT_TRUE(Add(reported, lines[i].split(',').value(0).toInt())) << lines[i].toStdString();
            }
        }
        EXPECT_EQ(reported, damaged);
        // The records the damage did not touch are whole, memo values included; the new rows follow.
        Dest->GetConnection()->Connect();
        const QList<QStringList> rows = DestRows("select id, name, note from t");
        int old = 0;
        for (const QStringList& row : rows) {
            const int id = row.value(0).toInt();
            if (id > 1000) {
                EXPECT_EQ(row.value(2), QStringLiteral("new note %1").arg(id - 1000));
                continue;
            }
            ++old;
            EXPECT_EQ(row.value(1), QStringLiteral("old %1").arg(id));
            const QString note = QStringLiteral("old note %1").arg(id) + QStringLiteral(" o").repeated(id % 25);
            if (damaged.contains(id))
                EXPECT_TRUE(row.value(2) == QLatin1String("<null>") || row.value(2).isEmpty()) << id;
            else
                EXPECT_EQ(row.value(2), note) << id;
        }
        EXPECT_EQ(old, damageCase.OldRowsLeft);
        EXPECT_EQ(rows.size(), old + kNewRows);
        Dest->GetConnection()->Disconnect();
    }
}

// The value of a Visual FoxPro memo block as the file holds it.
QByteArray FoxMemoValue(const QByteArray& memo, quint32 block, qint64 blockSize)
{
    const qint64 start = qint64(block) * blockSize;
    const char* head = memo.constData() + start;
    const qint64 length = quint32(quint8(head[4])) << 24 | quint8(head[5]) << 16 | quint8(head[6]) << 8 | quint8(head[7]);
    return memo.mid(start + 8, length);
}

// Another xBase engine writes a nullable memo field's text and sets its null bit; this program
// reads it as NULL. A PACK keeps the value (and the bit) instead of a block number that would
// point into the packed file, and a later Upsert writes no value over it. A cross-link planted
// afterwards is caught by the check, naming both records.
TEST_F(EngineDamageTest, APackKeepsTheMemoOfARecordReadAsNullAndTheCheckCatchesACrossLink)
{
    const QString nullable = SourceTable("nullable", "id int primary key, name char(20) not null, note text");
    SourceSql("insert into `" + nullable + "` select seq, concat('old ', seq), concat('old note ', seq, repeat(' o', seq % 25)) "
                                           "from seq_1_to_" + QString::number(kOldRows));
    MakeOldTable("dfVisualFoxPro", nullable);
    const QString path = DataFolder() + "/t.dbf";
    const TTableBytes written = ReadTable(path, true);
    ASSERT_GE(written.NullFlagsOffset, 0) << "the memo field should be nullable";
    // Records 1 to 25: the text stays, the null bit (the note's is the first) goes on.
    QByteArray bytes = Bytes(path);
    for (int recNo = 0; recNo < 25; ++recNo)
        bytes[written.DataOffset + recNo * written.RecordLength + written.NullFlagsOffset] |= char(0x01);
    WriteBytes(path, bytes);
    Dest->GetConnection()->Connect();
    EXPECT_EQ(DestRows("select count(*) from t where note is null"), QList<QStringList> {{"25"}});
    // Deleted records in front make the pack move every value.
    DestSql("delete from t where id > 25 and id <= 60");
    DestSql("pack t");
    Dest->GetConnection()->Disconnect();

    Outputer.Lines.clear();
    auto session = Session(Fresh, "Upsert");
    Dest->GetConnection()->Connect();
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {Fresh + ";Success;" + QString::number(kNewRows) + ";t"})
        << Outputer.Lines.join(u'\n').toStdString();
    EXPECT_FALSE(Outputer.Lines.filter("Verified: t").isEmpty()) << Outputer.Lines.join(u'\n').toStdString();
    Dest->GetConnection()->Disconnect();

    // Every reference inside the memo file, no block taken twice, the kept texts whole.
    const TTableBytes table = ReadTable(path, true);
    const QByteArray memo = Bytes(DataFolder() + "/t.fpt");
    const qint64 blockSize = quint8(memo[6]) << 8 | quint8(memo[7]);
    ASSERT_EQ(table.Count, kOldRows - 35 + kNewRows);
    QMap<quint32, int> owner;
    for (int i = 0; i < table.Count; ++i) {
        const quint32 block = table.Blocks[std::size_t(i)];
        if (block == 0)
            continue;
        ASSERT_LT(qint64(block) * blockSize + 8, memo.size()) << "record " << i + 1 << " points past the memo file";
        const QByteArray value = FoxMemoValue(memo, block, blockSize);
        const qint64 last = (qint64(block) * blockSize + 8 + value.size() - 1) / blockSize;
        for (qint64 b = block; b <= last; ++b)
            EXPECT_FALSE(owner.contains(quint32(b))) << "records " << owner.value(quint32(b)) << " and " << i + 1 << " share block " << b;
        for (qint64 b = block; b <= last; ++b)
            owner.insert(quint32(b), i + 1);
        if (i < 25) {
            EXPECT_EQ(value, (QStringLiteral("old note %1").arg(i + 1) + QStringLiteral(" o").repeated((i + 1) % 25)).toLatin1());
        }
    }

    // A planted cross-link: record 3 points at record 2's value.
    bytes = Bytes(path);
    const qsizetype second = table.DataOffset + 1 * table.RecordLength + table.MemoOffset;
    const qsizetype third = table.DataOffset + 2 * table.RecordLength + table.MemoOffset;
    bytes.replace(third, 4, bytes.mid(second, 4));
    WriteBytes(path, bytes);
    TDBFVerifyExpect expect;
    expect.Format = dfVisualFoxPro;
    try {
        DBFVerifyTableFile(path, expect);
        ADD_FAILURE() << "the cross-link was not found";
    } catch (const TException& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String("record 2 (field note) and record 3 (field note) share memo block")))
            << error.Message().toStdString();
    }
}

// An index the table flags as current whose header is damaged: its tags are unknown and cannot be
// rebuilt, so an Append is refused; a repair puts the table's index flag off (other programs stop
// using the file) and the rows go in.
TEST_F(EngineDamageTest, AnUnreadableIndexTheTableTrustsIsRefusedAndARepairPutsItsFlagOff)
{
    MakeOldTable("dfVisualFoxPro");
    const QString path = DataFolder() + "/t.dbf";
    ASSERT_TRUE(Bytes(path)[28] & 0x01) << "the table should flag its index";
    QByteArray index = Bytes(DataFolder() + "/t.cdx");
    ASSERT_GT(index.size(), 1024);
    index.replace(0, 1024, QByteArray(1024, '\xFF'));
    WriteBytes(DataFolder() + "/t.cdx", index);
    const QMap<QString, QByteArray> before = Files();

    auto refused = Session(Fresh, "Append");
    Dest->GetConnection()->Connect();
    ASSERT_TRUE(Run(*refused));
    ASSERT_EQ(Batch.Results.size(), 1);
    EXPECT_TRUE(Batch.Results[0].startsWith(Fresh + ";Failed;")) << Batch.Results[0].toStdString();
    EXPECT_TRUE(Outputer.Lines.join(u'\n').contains(QStringLiteral("the index %1/t.cdx, which the table marks as current, "
                                                                    "cannot be read").arg(DataFolder())))
        << Outputer.Lines.join(u'\n').toStdString();
    Dest->GetConnection()->Disconnect();
    EXPECT_TRUE(Files() == before) << "a refused write changed the files";

    auto repaired = Session(Fresh, "Append", true);
    Dest->GetConnection()->Connect();
    ASSERT_TRUE(Run(*repaired));
    EXPECT_EQ(Batch.Results, QStringList {Fresh + ";Success;" + QString::number(kNewRows) + ";t"})
        << Outputer.Lines.join(u'\n').toStdString();
    Dest->GetConnection()->Disconnect();
    EXPECT_FALSE(Bytes(path)[28] & 0x01) << "the flag should be off";
    const QList<QByteArray> report = Bytes(DataFolder() + "/t.repair.csv").trimmed().split('\n');
    ASSERT_EQ(report.size(), 2);
    EXPECT_TRUE(report[1].startsWith(",\"" + (DataFolder() + "/t.cdx").toUtf8() + "\"")) << report[1].toStdString();
    Dest->GetConnection()->Connect();
    EXPECT_EQ(DestCount("t"), kOldRows + kNewRows);
}

} // namespace
