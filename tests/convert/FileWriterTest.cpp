// Delimited-text and SQL-file writers.
#include "ConvertTestUtil.h"

#include "convert/FileWriter.h"
#include "convert/SqlWriter.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Reads a whole file, or yields an empty array when it cannot be opened, so a missing file
// compares like an empty one.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileWriterTest : public ::testing::Test {
protected:
    // Each test registers the convert classes first and stops at once if the temporary folder
    // could not be made.
    void SetUp() override
    {
        RegisterConvertClasses();
        ASSERT_TRUE(Dir.isValid());
    }
    // Every file a test writes sits under the temporary folder, which is removed with the fixture.
    QString Path(const QString& name) const { return Dir.path() + u'/' + name; }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(FileWriterTest, FileNamesBackupsAndByteOrderMarks)
{
    const QDateTime march(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("out_#yyyy##mm#.sql"), march), QStringLiteral("out_202403.sql"));
    EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("#DD#-#hh##MI##ss#"), march), QStringLiteral("05-070809"));
    EXPECT_EQ(ExpandDatePlaceholders(QStringLiteral("plain.txt"), march), QStringLiteral("plain.txt"));

    struct TCase {
        const char* Encoding;
        QByteArray Content;
    };
    // With no rows, ANSI and UTF-8 write only the final line break, while the BOM encodings write
    // only their mark. The folder "sub/dir" does not exist before the first case, so BeforeWork
    // has to make it.
    const TCase cases[] = {{"ANSI", "\r\n"}, {"UTF-8", "\r\n"}, {"UTF-8 + BOM", "\xEF\xBB\xBF"},
        {"Unicode", QByteArray("\xFF\xFE")}, {"Unicode Big Endian", QByteArray("\xFE\xFF")}};
    for (const TCase& c : cases) {
        TTxtWriter writer;
        writer.SetEncoding(QString::fromLatin1(c.Encoding));
        writer.SetFileName(Path(QStringLiteral("sub/dir/empty.txt")));
        writer.BeforeWork();
        writer.AfterWork();
        EXPECT_EQ(Bytes(writer.FileName()), c.Content) << c.Encoding;
    }
    // Two earlier runs: the latest is the backup, the one before is gone.
    EXPECT_EQ(Bytes(Path(QStringLiteral("sub/dir/empty.txt.bak"))), QByteArray("\xFF\xFE"));
}

TEST_F(FileWriterTest, DelimitedLinesQuoteAndKeepOneLinePerRow)
{
    TTxtWriter writer;
    writer.SetEncoding(QStringLiteral("UTF-8"));
    writer.SetFileName(Path(QStringLiteral("rows.csv")));
    // The expected text shows every value quoted, inner quotes doubled, and a CR LF inside a value
    // turned into a space, so each row stays on one line after the header.
    writer.Columns = {"a", "b"};
    writer.SetWriteHeader(true);
    writer.SetSeparator(QStringLiteral(";"));
    writer.BeforeWork();
    writer.BeginRecord();
    writer.SetValue(0, QStringLiteral("say \"hi\""));
    writer.SetValue(1, QStringLiteral("line1\r\nline2 \u00FC"));
    writer.Write();
    writer.AfterWork();
    EXPECT_EQ(QString::fromUtf8(Bytes(writer.FileName())),
        QStringLiteral("\"a\";\"b\"\r\n\"say \"\"hi\"\"\";\"line1 line2 \u00FC\"\r\n"));
}

TEST_F(FileWriterTest, SqlFilesHoldOneStatementPerRowWithEscapedLiterals)
{
    TTableStruct item;
    item.SetDBType(QStringLiteral("MySQL"));
    item.TableName = QStringLiteral("t`x");
    item.FieldNames = {"id", "name"};
    item.SetSelectedFields(item.FieldNames);
    item.SetFieldType(QStringLiteral("id"), TFieldType::ftInteger);
    item.SetFieldType(QStringLiteral("name"), TFieldType::ftString);
    // Each call writes the same two rows into out.sql with a fresh writer and returns the file's
    // text. Row one holds text shaped like a parameter name, which must come out as a plain
    // literal. Row two holds a quote and a trailing backslash.
    const auto write = [&](const QString& loadType, const QString& key) {
        item.LoadType = loadType;
        item.UpdateKey = key;
        TSqlWriter writer;
        writer.SetEncoding(QStringLiteral("UTF-8"));
        writer.SetFileName(Path(QStringLiteral("out.sql")));
        writer.SetTableStruct(&item);
        writer.BeforeWork();
        const QStringList values[] = {{"1", "x:p_name_0"}, {"2", "O'Brien\\"}};
        for (const QStringList& row : values) {
            writer.BeginRecord();
            writer.SetValue(0, row[0]);
            writer.SetValue(1, row[1]);
            writer.Write();
        }
        writer.AfterWork();
        return QString::fromUtf8(Bytes(writer.FileName()));
    };
    // Replace empties the table first and then inserts each row. The backtick in the table name is
    // doubled, and the quote and backslash each get a backslash before them.
    EXPECT_EQ(write(QStringLiteral("Replace"), QString()),
        QStringLiteral("delete from `t``x`;\r\n"
                       "insert into `t``x` (`id`,`name`) \r\n  values (1,'x:p_name_0') ;\r\n"
                       "insert into `t``x` (`id`,`name`) \r\n  values (2,'O\\'Brien\\\\') ;\r\n"));
    EXPECT_EQ(write(QStringLiteral("Update"), QStringLiteral("id")),
        QStringLiteral("update `t``x` set `name`='x:p_name_0'\r\nwhere `id`=1 ;\r\n"
                       "update `t``x` set `name`='O\\'Brien\\\\'\r\nwhere `id`=2 ;\r\n"));
    // Update with no key column is refused with a TException.
    EXPECT_THROW(write(QStringLiteral("Update"), QString()), TException);

    // For a DBF table, Upsert is refused even though a key is given.
    item.SetDBType(QStringLiteral("DBF"));
    EXPECT_THROW(write(QStringLiteral("Upsert"), QStringLiteral("id")), TException);
}
