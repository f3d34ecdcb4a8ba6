// Tables created and filled through SQL on the "DBF" connection, in every format, are read by
// DBF software we did not write (python3-dbfread, python3-dbf, Perl XBase, ruby-dbf) with the
// rows the store itself returns. The reader scripts are those of the table-file tests; where a
// reader cannot decode a field of a format, the field is left out with the reason.
#include "StoreTestUtil.h"

#include "common/TestEnv.h"
#include "dbf/InteropRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <map>

namespace {

const QString kMemo = QStringLiteral("memo text ").repeated(120) + QStringLiteral("\u00e4\u00f6\u00fc");
const QStringList kFields {"NAME", "PRICE", "QTY", "BORN", "ACTIVE", "NOTES"};

// The live rows as the readers print them; the third row has no values.
std::vector<QJsonArray> ExpectedRows(bool nullText)
{
    const QJsonValue null = QJsonValue::Null;
    return {QJsonArray {QStringLiteral("Gr\u00fc\u00dfe Stra\u00dfe"), 1234.5, 42, "2020-06-30", true, kMemo},
        QJsonArray {"second", -0.25, -7, "1999-12-31", false, "short memo"},
        QJsonArray {nullText ? null : QJsonValue(QString()), null, null, null, null, null}};
}

// Fills a table of the format through prepared and literal statements, with a deleted record.
QString WriteThroughSql(TDBConnection& db, const QString& folder)
{
    db.ExecSQL(QStringLiteral("create table items (\r\n[NAME] char(20),\r\n[PRICE] numeric(12,2),\r\n"
                              "[QTY] numeric(10,0),\r\n[BORN] date,\r\n[ACTIVE] logical,\r\n[NOTES] memo\r\n)"));
    TDBQuery insert(&db);
    insert.SetSQL(QStringLiteral("insert into [items] ([NAME],[PRICE],[QTY],[BORN],[ACTIVE],[NOTES]) \r\n"
                                 "  values (:p_NAME_0,:p_PRICE_0,:p_QTY_0,:p_BORN_0,:p_ACTIVE_0,:p_NOTES_0) "));
    insert.Prepare();
    db.StartTransaction();
    auto row = [&](const QString& name, double price, int qty, const QString& born, bool active, const QString& memo) {
        insert.ParamByName(QStringLiteral("p_NAME_0")).SetText(name);
        insert.ParamByName(QStringLiteral("p_PRICE_0")).SetDouble(price);
        insert.ParamByName(QStringLiteral("p_QTY_0")).SetInteger(qty);
        insert.ParamByName(QStringLiteral("p_BORN_0")).SetText(born);
        insert.ParamByName(QStringLiteral("p_ACTIVE_0")).SetInteger(active ? 1 : 0);
        insert.ParamByName(QStringLiteral("p_NOTES_0")).SetText(memo);
        insert.Execute();
    };
    row(QStringLiteral("Gr\u00fc\u00dfe Stra\u00dfe"), 1234.5, 42, QStringLiteral("2020-06-30"), true, kMemo);
    row(QStringLiteral("deleted record"), 1, 1, QStringLiteral("2001-01-01"), true, QStringLiteral("gone"));
    row(QStringLiteral("second"), -0.25, -7, QStringLiteral("1999-12-31"), false, QStringLiteral("short memo"));
    db.Commit();
    db.ExecSQL(QStringLiteral("insert into items (NAME) values (null)"));
    db.ExecSQL(QStringLiteral("delete from items where NAME = 'deleted record'"));
    return folder + QStringLiteral("/items.dbf");
}

bool SameJson(const QJsonValue& expected, const QJsonValue& actual)
{
    if (expected.isDouble() && actual.isDouble())
        return std::fabs(expected.toDouble() - actual.toDouble())
            <= 1e-9 * std::max(1.0, std::fabs(expected.toDouble()));
    return expected == actual;
}

// The fields a reader cannot decode in a format, by name, with the reason.
using TSkipped = std::map<QString, QString>;

void Compare(const std::vector<QJsonArray>& expected, const QJsonObject& read, const TSkipped& skipped = {})
{
    ASSERT_FALSE(read.contains("error")) << read.value("error").toString().toStdString();
    const QJsonArray fields = read.value("fields").toArray();
    const QJsonArray records = read.value("records").toArray();
    ASSERT_EQ(records.size(), qsizetype(expected.size())) << "live records";
    for (qsizetype c = 0; c < kFields.size(); ++c) {
        if (skipped.count(kFields[c]))
            continue;
        const qsizetype index = fields.toVariantList().indexOf(kFields[c]);
        ASSERT_GE(index, 0) << kFields[c].toStdString();
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const QJsonValue want = expected[r].at(c);
            const QJsonValue got = records[qsizetype(r)].toArray().at(index);
            EXPECT_TRUE(SameJson(want, got))
                << kFields[c].toStdString() << " row " << r << ": expected "
                << QJsonDocument(QJsonArray {want}).toJson(QJsonDocument::Compact).left(120).constData() << ", read "
                << QJsonDocument(QJsonArray {got}).toJson(QJsonDocument::Compact).left(120).constData();
        }
    }
}

const QString kLengthWord = QStringLiteral(
    "the reader takes a dBase IV memo block's length word (which counts its 8-byte header) for the value's");

class TStoreInteropTest : public TStoreTest {
protected:
    // The table made through SQL in the format, and the rows the store itself reads back.
    QString Make(const QString& format)
    {
        const QString folder = Folder() + u'/' + format;
        QDir().mkpath(folder);
        auto db = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
        db->SetDatabase(folder);
        db->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        db->SetProviderOption(QStringLiteral("DBFFormat"), format);
        db->SetProviderOption(QStringLiteral("CodePage"), QStringLiteral("dpWesternEuropeanANSI"));
        db->Connect();
        const QString file = WriteThroughSql(*db, folder);
        const auto rows = Rows(*db, QStringLiteral("select * from items"));
        EXPECT_EQ(rows.size(), 3u);
        return file;
    }
};

TEST_F(TStoreInteropTest, ReadersSeeTheRowsWrittenThroughSql)
{
    const QString python = DebianPython();
    for (const char* name : {"dfdBaseIII", "dfdBaseIV", "dfdBaseV", "dfFoxPro2", "dfVisualFoxPro", "dfHiPerSix",
             "dfCodebase", "dfClipper"}) {
        const QString format = QLatin1String(name);
        SCOPED_TRACE(name);
        const QString file = Make(format);
        const bool vfp = format == QLatin1String("dfVisualFoxPro");
        const bool dBaseIV = format == QLatin1String("dfdBaseIV") || format == QLatin1String("dfdBaseV");

        // python3-dbfread reads every format with 32-byte descriptors; it ignores "_NullFlags".
        QStringList arguments {Script("dump_python.py"), "dbfread", file};
        TSkipped skipped;
        if (format == QLatin1String("dfHiPerSix")) {
            arguments << "--ignore-missing-memo"
                      << "--raw"
                      << "M";
            skipped["NOTES"] = QStringLiteral("no HiPerSix memo support");
        }
        Compare(ExpectedRows(false), RunJson(python, arguments), skipped);

        // python3-dbf: dBase III, FoxPro 2 (past its version check) and Visual FoxPro with null flags.
        const TSkipped none;
        auto emptyMemo = ExpectedRows(false);
        emptyMemo[2][5] = QString(); // python3-dbf shows a memo without value as empty text
        if (format == QLatin1String("dfdBaseIII"))
            Compare(emptyMemo, RunJson(python, {Script("dump_python.py"), "dbf", file}));
        if (format == QLatin1String("dfFoxPro2"))
            Compare(emptyMemo,
                RunJson(
                    python, {Script("dump_python.py"), "dbf", file, "--dbf-type", "fp", "--accept-version", "0x75"}));
        if (vfp)
            Compare(ExpectedRows(true), RunJson(python, {Script("dump_python.py"), "dbf", file}));

        // Perl XBase: dBase III to V and FoxPro 2.
        if (format == QLatin1String("dfdBaseIII") || dBaseIV || format == QLatin1String("dfFoxPro2"))
            Compare(ExpectedRows(false), RunJson(QStringLiteral("perl"), {Script("dump_perl.pl"), file, "cp1252"}));

        // ruby-dbf: dBase III to V; it reads a blank logical as false.
        if (format == QLatin1String("dfdBaseIII") || dBaseIV) {
            auto rows = ExpectedRows(false);
            rows[2][4] = false;
            Compare(rows, RunJson(QStringLiteral("ruby"), {Script("dump_ruby.rb"), file}),
                dBaseIV ? TSkipped {{"NOTES", kLengthWord}} : none);
        }
    }
    // None of these readers knows the 48-byte descriptors of dBase VII (the table-file tests
    // watch for that changing); the store reads its own table back in Make.
    const QString seven = Make(QStringLiteral("dfdBaseVII"));
    EXPECT_TRUE(RunJson(python, {Script("dump_python.py"), "dbfread", seven}).contains("error"));
}

} // namespace
