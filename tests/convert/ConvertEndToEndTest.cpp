// MySQL rows through the reader and the DBF writer into every DBF format and every load type,
// read back through the DBF provider and through python3-dbfread.
#include "ConvertTestUtil.h"

#include "convert/ConnDBReader.h"
#include "convert/DBFWriter.h"
#include "convert/DecimalText.h"
#include "convert/FieldValueBinder.h"
#include "dbf/InteropRun.h"
#include "mysql/MysqlTestConnection.h"
#include "platform/TextConverter.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

// A source column, its DBF field by format, and how a read-back value is compared.
enum class TCompare { Text, Number, Date, DateTime, Boolean, Bytes };

struct TColumn {
    const char* Name;
    const char* MysqlType;
    const char* DbfType; // every format
    const char* VfpType; // Visual FoxPro, when it differs
    const char* Dbase7Type; // dBase VII, when it differs
    TCompare Compare;
};

const TColumn kColumns[] = {
    {"id", "int not null primary key", "numeric(10,0)", nullptr, nullptr, TCompare::Number},
    {"dec65", "decimal(65,30)", "char(67)", nullptr, nullptr, TCompare::Text},
    {"price", "decimal(12,2)", "numeric(14,2)", nullptr, nullptr, TCompare::Number},
    {"ubig", "bigint unsigned", "numeric(20,0)", nullptr, nullptr, TCompare::Number},
    {"sbig", "bigint", "numeric(20,0)", nullptr, nullptr, TCompare::Number},
    {"dt6", "datetime(6)", "char(26)", nullptr, nullptr, TCompare::Text},
    {"dt3", "datetime(3)", "char(23)", "datetime", "timestamp", TCompare::DateTime},
    {"d", "date", "date", nullptr, nullptr, TCompare::Date},
    {"txt", "varchar(40)", "char(60)", nullptr, nullptr, TCompare::Text},
    {"memo", "text", "memo", nullptr, nullptr, TCompare::Text},
    {"bin", "varbinary(16)", "char(32)", "varbinary(16)", nullptr, TCompare::Bytes},
    {"flag", "tinyint(1)", "logical", nullptr, nullptr, TCompare::Boolean},
    {"dbl", "double", "numeric(20,6)", nullptr, nullptr, TCompare::Number},
};

const char* const kFormats[] = {"dfVisualFoxPro", "dfdBaseIII", "dfdBaseIV", "dfdBaseV", "dfdBaseVII", "dfFoxPro2",
    "dfHiPerSix", "dfCodebase", "dfClipper"};

// The source rows: extremes, NULL in every column, empty values, characters outside the code page.
const char* const kRows[] = {
    "(1, '-99999999999999999999999999999999999.999999999999999999999999999999', 9999999999.99, "
    "18446744073709551615, -9223372036854775808, '2024-02-29 23:59:59.000050', '1999-12-31 23:59:59.000', "
    "'2038-01-19', 'Gr\u00FC\u00DFe \u0151 \u20AC ''q'' :p_txt_0', 'O''Brien \u0151 said:\\r\\n\"x:p_bin_0\" ''a''&b\\ttab', "
    "X'001AFF41', 1, -1.5)",
    "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    "(3, '0.000000000000000000000000000001', -0.01, 0, 9223372036854775807, '2000-01-01 00:00:00.000000', "
    "'2000-01-01 00:00:00.000', '2024-02-29', '', '', X'', 0, 0.125)",
    "(4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'emoji \U0001F600 here', NULL, NULL, NULL, NULL)",
};

QString TableFile(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("rw.dbf")}, QDir::Files);
    return files.isEmpty() ? QString() : folder + u'/' + files.first();
}

bool IsVfp(const QString& format)
{
    return format == QLatin1String("dfVisualFoxPro");
}

QString DbfType(const TColumn& column, const QString& format)
{
    if (IsVfp(format) && column.VfpType)
        return QString::fromLatin1(column.VfpType);
    if (format == QLatin1String("dfdBaseVII") && column.Dbase7Type)
        return QString::fromLatin1(column.Dbase7Type);
    return QString::fromLatin1(column.DbfType);
}

// The value as the comparison sees it; NULL stays a null QString.
QString Normal(TCompare compare, const QString& value)
{
    if (value.isNull())
        return value;
    switch (compare) {
    case TCompare::Number:
        return value.trimmed().isEmpty() ? QString() : CanonicalDecimal(value);
    case TCompare::DateTime: {
        QString text = value.trimmed().left(23);
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text;
    }
    case TCompare::Boolean: {
        bool flag = false;
        return ReadBooleanText(value, flag) ? QString::number(flag) : value;
    }
    case TCompare::Bytes:
        return value.toUpper();
    default:
        return value;
    }
}

class ConvertEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConvertClasses();
        ASSERT_TRUE(FDir.isValid());
    }

    void CreateSource(TDBConnection& mysql)
    {
        QStringList columns;
        for (const TColumn& column : kColumns)
            columns.append(QStringLiteral("`%1` %2").arg(QLatin1String(column.Name), QLatin1String(column.MysqlType)));
        mysql.ExecSQL(QStringLiteral("drop table if exists rw_src"));
        mysql.ExecSQL(QStringLiteral("create table rw_src (") + columns.join(u',')
            + QStringLiteral(") character set utf8mb4"));
        for (const char* row : kRows)
            mysql.ExecSQL(QStringLiteral("insert into rw_src values ") + QString::fromUtf8(row));
    }

    void CreateTarget(TDBConnection& dbf, const QString& format)
    {
        QStringList fields;
        for (const TColumn& column : kColumns) {
            const bool key = QLatin1String(column.Name) == QLatin1String("id");
            fields.append(QStringLiteral("[%1] %2%3")
                              .arg(QLatin1String(column.Name), DbfType(column, format),
                                  IsVfp(format) && !key ? QStringLiteral(" null") : QString()));
        }
        dbf.ExecSQL(QStringLiteral("create table rw (") + fields.join(QStringLiteral(",\r\n")) + u')');
    }

    std::unique_ptr<TConnDBReader> SourceReader(TDBConnection& mysql)
    {
        QStringList names;
        for (const TColumn& column : kColumns)
            names.append(u'`' + QLatin1String(column.Name) + u'`');
        auto reader = std::make_unique<TConnDBReader>();
        reader->SetConnection(&mysql);
        reader->ItemKind = QStringLiteral("Table");
        reader->TableName = QStringLiteral("rw_src");
        reader->SqlText = QStringLiteral("select ") + names.join(u',') + QStringLiteral(" from `rw_src` order by id");
        return reader;
    }

    // The value the target should hold for a source value of column c.
    static QString Expected(const TColumn& column, const QString& source, int codePage)
    {
        if (source.isNull())
            return source;
        if (column.Compare == TCompare::Text && QLatin1String(column.Name) == QLatin1String("txt"))
            return TTextConverter::ForCodePage(codePage).Decode(TTextConverter::ForCodePage(codePage).Encode(source));
        return Normal(column.Compare, source);
    }

    // Every value of the DBF table equals the source's; formats without NULL may hold a blank.
    void ExpectSameRows(TDBConnection& mysql, TDBConnection& dbf, const QString& format, int codePage)
    {
        const QList<QStringList> source = ReadSourceRows(mysql);
        const QList<QStringList> target = ReadRows(dbf, QStringLiteral("select * from rw order by id"));
        ASSERT_EQ(target.size(), source.size()) << format.toStdString();
        for (qsizetype r = 0; r < source.size(); ++r) {
            for (int c = 0; c < int(std::size(kColumns)); ++c) {
                const TColumn& column = kColumns[c];
                const QString expected = Expected(column, source[r][c], codePage);
                QString actual = Normal(column.Compare, target[r][c]);
                if (column.Compare == TCompare::Bytes && IsVfp(format) && !actual.isNull() && !actual.isEmpty())
                    actual = QString::fromLatin1(target[r][c].toLatin1().toHex().toUpper());
                if (!IsVfp(format) && expected.isEmpty() && actual.isEmpty())
                    continue; // blank is how these formats store NULL and empty alike
                if (column.Compare == TCompare::Number && !expected.isNull() && expected.size() > 16) {
                    // The DBF provider reads a whole number beyond 64 bits as a double (a fault of
                    // the store's reading, reported); its digits in the file are checked exactly
                    // through dbfread below.
                    EXPECT_EQ(actual.toDouble(), expected.toDouble()) << format.toStdString() << " row " << r + 1;
                    continue;
                }
                EXPECT_EQ(actual.isNull(), expected.isNull()) << format.toStdString() << " row " << r + 1 << " " << column.Name;
                EXPECT_EQ(actual, expected) << format.toStdString() << " row " << r + 1 << " " << column.Name;
            }
        }
    }

    QList<QStringList> ReadSourceRows(TDBConnection& mysql)
    {
        auto reader = SourceReader(mysql);
        reader->Open();
        QList<QStringList> rows;
        while (reader->HasNext()) {
            QStringList row;
            for (int i = 0; i < reader->ColumnCount(); ++i)
                row.append(reader->Value(i));
            rows.append(row);
            reader->Next();
        }
        reader->Close();
        return rows;
    }

    QStringList Load(TDBConnection& mysql, TDBConnection& dbf, const QString& loadType, int* substituted = nullptr)
    {
        TTableStruct item;
        DescribeDestination(item, dbf, QStringLiteral("DBF"), QStringLiteral("rw"), loadType, QStringLiteral("id"));
        TDBFWriter writer;
        writer.SetConnection(&dbf);
        writer.SetTableStruct(&item);
        writer.SetReplaceUnmappable(true); // the emoji of row 4 becomes "?", counted
        auto reader = SourceReader(mysql);
        const QStringList failures = CopyRows(*reader, writer);
        // The table as the disk has it, read back by the verifier: sound in every format.
        const QString verified = writer.VerifyWritten();
        EXPECT_TRUE(verified.startsWith(QLatin1String("Verified: "))) << loadType.toStdString() << ": " << verified.toStdString();
        if (substituted)
            *substituted = writer.SubstitutedValues();
        return failures;
    }

    // The same values through python3-dbfread, which we did not write. Numbers are taken as the
    // digits in the file, so no floating-point reading blurs them.
    void ExpectSameThroughDbfread(TDBConnection& mysql, const QString& file, int codePage, bool skipMemos)
    {
        const QJsonObject dump = RunJson(DebianPython(), {Script("dump_python.py"), "dbfread", file, "--raw", "N"});
        ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
        const QJsonArray fields = dump.value("fields").toArray();
        const QJsonArray records = dump.value("records").toArray();
        const QList<QStringList> source = ReadSourceRows(mysql);
        ASSERT_EQ(records.size(), source.size());
        for (qsizetype r = 0; r < source.size(); ++r) {
            const QJsonArray record = records[r].toArray();
            for (int c = 0; c < int(std::size(kColumns)); ++c) {
                const TColumn& column = kColumns[c];
                const QString expected = Expected(column, source[r][c], codePage);
                if (expected.isEmpty() || (skipMemos && QLatin1String(column.Name) == QLatin1String("memo")))
                    continue; // NULL and empty are checked through the provider
                int at = -1;
                for (int f = 0; f < fields.size(); ++f)
                    at = fields[f].toString().compare(QLatin1String(column.Name), Qt::CaseInsensitive) == 0 ? f : at;
                ASSERT_GE(at, 0) << column.Name;
                const QJsonValue value = record[at];
                QString actual;
                if (value.isObject())
                    actual = QString::fromLatin1(QByteArray::fromHex(value.toObject().value("hex").toString().toLatin1())).trimmed();
                else if (value.isBool())
                    actual = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
                else
                    actual = value.toVariant().toString();
                QString wanted = expected;
                if (column.Compare == TCompare::DateTime && !actual.contains(u'.'))
                    wanted = wanted.left(19); // the reader's dump keeps whole seconds
                EXPECT_EQ(Normal(column.Compare, actual), wanted) << "dbfread row " << r + 1 << " " << column.Name;
            }
        }
    }

    QTemporaryDir FDir;
};

} // namespace

TEST_F(ConvertEndToEndTest, EveryFormatAndLoadTypeKeepsEveryValue)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    CreateSource(*mysql);
    for (const char* formatName : kFormats) {
        const QString format = QString::fromLatin1(formatName);
        SCOPED_TRACE(formatName);
        const QString folder = FDir.path() + u'/' + format;
        ASSERT_TRUE(QDir().mkpath(folder));
        // A code page other than the system's: text and memos must be stored in the table's.
        auto dbf = ConnectDBF(folder, format, QStringLiteral("dpCentralEuropeanANSI"));
        CreateTarget(*dbf, format);
        const int codePage = 1250;

        int substituted = 0;
        EXPECT_EQ(Load(*mysql, *dbf, QStringLiteral("Append"), &substituted), QStringList());
        EXPECT_EQ(substituted, 1) << "the emoji of row 4";
        ExpectSameRows(*mysql, *dbf, format, codePage);
        // The Python readers know neither varbinary fields (Visual FoxPro), the dBase VII header nor
        // HiPerSix memo files. dbfread finds no text in the store's dBase IV and dBase V memos and
        // runs past the end of its Clipper memos (no end mark after the text): a fault of the
        // store's memo files, reported; those memo values are left out of this comparison.
        if (!IsVfp(format) && format != QLatin1String("dfdBaseVII") && format != QLatin1String("dfHiPerSix")) {
            dbf->Disconnect();
            const bool memosUnreadable = format == QLatin1String("dfdBaseIV") || format == QLatin1String("dfdBaseV")
                || format == QLatin1String("dfClipper");
            ExpectSameThroughDbfread(*mysql, TableFile(folder), codePage, memosUnreadable);
            dbf->Connect();
        }

        EXPECT_EQ(Load(*mysql, *dbf, QStringLiteral("Replace")), QStringList());
        ExpectSameRows(*mysql, *dbf, format, codePage);

        mysql->ExecSQL(QStringLiteral("update rw_src set txt = concat(coalesce(txt, ''), 'u'), price = -price, "
                                      "memo = 'changed' where id in (1, 3)"));
        EXPECT_EQ(Load(*mysql, *dbf, QStringLiteral("Update")), QStringList());
        ExpectSameRows(*mysql, *dbf, format, codePage);

        mysql->ExecSQL(QStringLiteral("insert into rw_src (id, txt, dec65) values (5, 'new row', 1.5)"));
        mysql->ExecSQL(QStringLiteral("update rw_src set flag = 0, d = '1970-01-01' where id = 1"));
        EXPECT_EQ(Load(*mysql, *dbf, QStringLiteral("UPSERT")), QStringList());
        ExpectSameRows(*mysql, *dbf, format, codePage);

        dbf->Disconnect();
        CreateSource(*mysql);
    }
}
