// The command-line keys as data: --help lists every key the parsers read, each logon key the
// parser reads is the one GetBatchParams writes for the same field, and a logon's batch text read
// back as a command line gives the same logon.
#include "app/CmdLineProcessor.h"
#include "app/CmdLineUsage.h"
#include "db/DBFDBLogonOption.h"
#include "db/MysqlDBLogonOption.h"
#include "dbf/DBFTypes.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestOptions.h"
#include "options/SessionKeys.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString Help()
{
    return TCmdLineUsage::Usage(QStringLiteral("ferroquill"));
}

// Each key alone on the command line, then its short form alone, lands in the field that
// GetBatchParams writes under the key's name; unicode values are read lower-cased.
template <class TOption> void ExpectEachKeyFillsItsField()
{
    for (const auto& key : TOption::CmdLineKeys()) {
        SCOPED_TRACE(key.Key.Name.toStdString());
        QStringList spellings {key.Key.Name};
        if (!key.Key.ShortForm.isEmpty())
            spellings << key.Key.ShortForm;
        for (const QString& spelling : spellings) {
            TOption option;
            option.LoadFromCmdParams({spelling.toUpper() + QStringLiteral("= v_") + spelling + u' '});
            EXPECT_TRUE(option.GetBatchParams().contains(QStringLiteral(" %1=\"v_%2\"").arg(key.Key.Name, spelling)))
                << option.GetBatchParams().toStdString();
        }
    }
}

// The batch text split and read as the command line reads it.
template <class TOption> void ExpectBatchTextReadsBack(TOption& option)
{
    TOption again;
    again.LoadFromCmdParams(TCmdLineProcessor::SplitCommandLine(option.GetBatchParams()));
    for (const auto& key : TOption::CmdLineKeys())
        EXPECT_EQ(again.*key.Field, option.*key.Field) << key.Key.Name.toStdString();
    EXPECT_EQ(again.GetBatchParams(), option.GetBatchParams());
}

TEST(CmdLineKeysTest, HelpListsEveryKeyOnceWithItsShortForm)
{
    const QString help = Help();
    QSet<QString> names;
    for (const TCmdLineKey& key : TCmdLineUsage::Keys()) {
        SCOPED_TRACE(key.Name.toStdString());
        EXPECT_FALSE(names.contains(key.Name.toLower()));
        names << key.Name.toLower();
        // Help lines are wrapped: compare the words.
        EXPECT_TRUE(help.simplified().contains((key.Name + u' ' + key.HelpLine()).simplified()));
        if (!key.ShortForm.isEmpty()) {
            EXPECT_TRUE(key.HelpLine().contains(QStringLiteral("(short form: %1").arg(key.ShortForm)));
        }
    }
    for (const TRunCmdLineKey& key : TCmdLineProcessor::RunKeys())
        EXPECT_EQ(TCmdLineProcessor::KeyName(key.Run), key.Key.Name);
    EXPECT_EQ(names.size(), qsizetype(TCmdLineProcessor::RunKeys().size() + TMysqlDBLogonOption::CmdLineKeys().size()
                                      + TDBFDBLogonOption::CmdLineKeys().size()));
}

TEST(CmdLineKeysTest, FormatHelpNamesEveryFormatOfTheFormatTable)
{
    QStringList formats;
    for (int format = dfAuto; format <= dfClipper; ++format)
        formats << DBFFormatToText(TDBFFormat(format));
    const QString words = Help().simplified();
    EXPECT_TRUE(words.contains(
        QStringLiteral("dbf_format format of new DBF tables: ") + formats.join(QStringLiteral(", ")) + QStringLiteral(" (default: dfAuto")));
    // Every code page by name, the defaults, and the examples.
    EXPECT_TRUE(words.contains(QStringLiteral("dpTurkishANSI, dpHebrewANSI, dpArabicANSI, dpBalticANSI (default: dpDefault)")));
    EXPECT_TRUE(words.contains(QStringLiteral("MySQL server port (short form: port; default: 3306)")));
    EXPECT_EQ(Help().section(QStringLiteral("\nExamples:\n"), 1).section(QStringLiteral("\nExit codes:"), 0, 0).count(QStringLiteral("\n    ferroquill ")), 6);
    // The manual page is made from the same rows.
    const QString page = TCmdLineUsage::ManPage();
    for (const TCmdLineKey& key : TCmdLineUsage::Keys())
        EXPECT_TRUE(page.contains(QStringLiteral(".TP\n.B ") + QString(key.Name).replace(u'-', QStringLiteral("\\-")) + u'\n'))
            << key.Name.toStdString();
}

TEST(CmdLineKeysTest, EveryLogonKeyIsReadIntoTheFieldItIsWrittenFrom)
{
    ExpectEachKeyFillsItsField<TMysqlDBLogonOption>();
    ExpectEachKeyFillsItsField<TDBFDBLogonOption>();
}

TEST(CmdLineKeysTest, BatchTextReadsBackAsTheSameLogon)
{
    TMysqlDBLogonOption mysql;
    mysql.Username = QStringLiteral("clerk");
    mysql.Password = QStringLiteral("pass word=1");
    mysql.Server = QStringLiteral("db.example");
    mysql.Database = QStringLiteral("shop");
    mysql.Port = QStringLiteral("3307");
    mysql.UseUnicode = QStringLiteral("true");
    ExpectBatchTextReadsBack(mysql);

    TDBFDBLogonOption dbf;
    dbf.Username = QStringLiteral("u");
    dbf.Password = QStringLiteral("p");
    dbf.Database = QStringLiteral("/data/my tables");
    dbf.DBFFormat = QStringLiteral("dfVisualFoxPro");
    dbf.UseUnicode = QStringLiteral("false");
    ExpectBatchTextReadsBack(dbf);
    dbf.CodePage = QStringLiteral("dpGreekANSI");
    ExpectBatchTextReadsBack(dbf);
}

// The block of a document between a marker line and the end marker; a null text without them.
QString DocumentBlock(const QString& document, const QString& start, const QString& end)
{
    QFile file(QStringLiteral(FQ_SOURCE_DIR "/") + document);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype from = text.indexOf(start);
    const qsizetype to = text.indexOf(end);
    if (from < 0 || to < from)
        return {};
    return text.mid(from + start.size(), to - from - start.size()).trimmed() + u'\n';
}

// The documents' key tables are the ones the key tables make; on a difference the expected table
// is left in a file to paste.
TEST(CmdLineKeysTest, DocumentedKeyTablesAreTheOnesTheKeyTablesMake)
{
    const struct {
        const char* Document;
        const char* Start;
        const char* End;
        QString Made;
    } tables[] = {
        {"README.md", "<!-- run key table: made from the run keys, checked by test_cmdline -->", "<!-- end of run key table -->",
            TCmdLineUsage::RunKeyTable()},
        {"docs/sessions.md", "<!-- session key table: made from the session keys, checked by test_cmdline -->",
            "<!-- end of session key table -->", SessionKeyTable()},
    };
    for (const auto& table : tables) {
        const QString documented = DocumentBlock(QString::fromUtf8(table.Document), QString::fromUtf8(table.Start),
            QString::fromUtf8(table.End));
        if (documented == table.Made)
            continue;
        const QString expected = QStringLiteral(FQ_BINARY_DIR "/") + QString::fromUtf8(table.Document).section(u'/', -1)
            + QStringLiteral(".key-table");
        QFile out(expected);
        if (out.open(QIODevice::WriteOnly))
            out.write(table.Made.toUtf8());
        ADD_FAILURE() << table.Document << ": the key table differs from the one the key table makes; replace it with "
                      << expected.toStdString();
    }
}

// What a reader takes for an absent key is the default the key table states.
TEST(CmdLineKeysTest, AbsentSessionKeysReadAsTheirStatedDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("empty.uld"));
    QFile empty(file);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write("[Load]\r\n");
    empty.close();
    TConvertMiscOptions misc;
    misc.ErrorsToAllow = -1;
    misc.LoadFromFile(file, QStringLiteral("Load"));
    TDestTableOptions dest;
    dest.LoadType = TLoadTypes::Append;
    dest.LoadFromFile(file, QStringLiteral("Load"));
    const auto stated = [](const char* key) { return QString::fromUtf8(FindSessionKey(QString::fromUtf8(key))->Default).remove(u'`'); };
    EXPECT_EQ(QString::number(misc.ErrorsToAllow), stated("ErrorsToAllow"));
    EXPECT_EQ(dest.LoadType, stated("LoadType"));
    EXPECT_EQ(misc.VerifyAfterWrite ? "1" : "0", stated("VerifyAfterWrite"));
    EXPECT_EQ(misc.LargeFiles ? "1" : "0", stated("LargeFiles"));
    EXPECT_EQ(misc.ColumnMapFile ? "1" : "0", stated("ColumnMapFile"));
    // Each session key the command line writes names that key, and the key names it back.
    for (const TRunCmdLineKey& row : TCmdLineProcessor::RunKeys()) {
        if (row.SessionKey.isEmpty())
            continue;
        const TSessionKey* key = FindSessionKey(row.SessionKey.section(u',', 0, 0).trimmed());
        ASSERT_NE(key, nullptr) << row.SessionKey.toStdString();
        EXPECT_EQ(QString::fromUtf8(key->CmdLineKey), row.Key.Name);
    }
}

} // namespace
