// Tables written by the table object, opened in LibreOffice Calc (headless, converted to CSV):
// every live record must show the same values, cell by cell, in the formats Calc reads.
#include "DBFTestUtil.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <map>

namespace {

// One CSV file as Calc writes it: fields separated by ",", quoted with '"' when needed.
std::vector<QStringList> ParseCsv(const QString& text)
{
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
            any = true;
        } else if (c == u'\n') {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        } else if (c != u'\r') {
            cell += c;
            any = true;
        }
    }
    if (any) {
        row << cell;
        rows.push_back(row);
    }
    return rows;
}

// The tables of a folder as Calc shows them: per file name the rows, the first holding the field
// descriptions ("NAME,C,20"). A private profile keeps parallel runs apart.
std::map<QString, std::vector<QStringList>> ReadWithCalc(const QStringList& files, int codePage)
{
    std::map<QString, std::vector<QStringList>> tables;
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("out"));
    QStringList arguments = {QStringLiteral("--headless"), QStringLiteral("--norestore"),
        QStringLiteral("-env:UserInstallation=file://") + work.filePath(QStringLiteral("profile")),
        QStringLiteral("--infilter=dBase:%1").arg(codePage),
        // UTF-8, values as stored rather than as formatted.
        QStringLiteral("--convert-to"),
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,true,false,false"), QStringLiteral("--outdir"),
        out};
    arguments += files;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dates come out in the form of the locale: the C locale's is MM/DD/YYYY.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("soffice"), arguments);
    if (!process.waitForFinished(180000)) {
        ADD_FAILURE() << "soffice did not finish";
        return tables;
    }
    if (process.exitCode() != 0)
        ADD_FAILURE() << "soffice failed: " << process.readAllStandardError().constData();
    for (const QString& file : files) {
        const QString base = QFileInfo(file).completeBaseName();
        const QByteArray csv = FileBytes(out + u'/' + base + QStringLiteral(".csv"));
        if (!csv.isEmpty())
            tables[base] = ParseCsv(QString::fromUtf8(csv));
    }
    return tables;
}

// A table to write and what Calc must show of it: per column the values written and the cell
// texts expected (an empty text for no value).
struct TCalcTable {
    TDBFFormat Format = dfdBaseIII;
    std::vector<TColumnInfo> Columns;
    std::vector<std::vector<TVirtualValue>> Rows;
    std::vector<QStringList> Cells;

    void Add(const TColumnInfo& column, const std::vector<TVirtualValue>& written, const QStringList& shown)
    {
        Columns.push_back(column);
        Rows.resize(written.size());
        Cells.resize(std::size_t(shown.size()));
        for (std::size_t i = 0; i < written.size(); ++i) {
            Rows[i].push_back(written[i]);
            Cells[i] << shown[qsizetype(i)];
        }
    }
};

constexpr int kCodePage = 1252; // the tables' code page (dpWesternEuropeanANSI), told to Calc

// Writes the tables (one file each, named after the format), and one more record, deleted, that
// Calc must not show.
QStringList WriteTables(const std::vector<TCalcTable>& tables, const QString& folder)
{
    QStringList files;
    for (const TCalcTable& t : tables) {
        auto table = NewTable(t.Format, folder, DBFFormatToText(t.Format), t.Columns, dpWesternEuropeanANSI);
        InsertRowsAndOneDeleted(*table, t.Rows, t.Columns.size());
        files << table->FileName();
        table->Close();
    }
    return files;
}

// Compares Calc's rows with the expected cells, by column name; columns Calc adds (Visual
// FoxPro's _NullFlags) are not looked at. Calc leaves out rows at the end whose cells are all empty.
void Compare(const TCalcTable& t, const std::vector<QStringList>& shown)
{
    const QString format = DBFFormatToText(t.Format);
    ASSERT_FALSE(shown.empty()) << format.toStdString() << ": Calc did not read the table";
    QStringList names;
    for (const QString& header : shown[0])
        names << header.section(u',', 0, 0);
    ASSERT_LE(shown.size() - 1, t.Cells.size()) << format.toStdString() << ": rows beyond the live records";
    for (std::size_t c = 0; c < t.Columns.size(); ++c) {
        const qsizetype index = names.indexOf(t.Columns[c].Name);
        ASSERT_GE(index, 0) << format.toStdString() << ": no column " << t.Columns[c].Name.toStdString();
        for (std::size_t r = 0; r < t.Cells.size(); ++r) {
            const QString cell = r + 1 < shown.size() ? shown[r + 1].value(index) : QString();
            EXPECT_EQ(cell, t.Cells[r][qsizetype(c)])
                << format.toStdString() << " " << t.Columns[c].Name.toStdString() << " row " << r + 1;
        }
    }
}

void CheckInCalc(const std::vector<TCalcTable>& tables)
{
    QTemporaryDir dir;
    const auto shown = ReadWithCalc(WriteTables(tables, dir.path()), kCodePage);
    for (const TCalcTable& t : tables) {
        const auto found = shown.find(DBFFormatToText(t.Format));
        Compare(t, found == shown.end() ? std::vector<QStringList>() : found->second);
    }
}

const QString kUmlauts = QStringLiteral("Gr\u00fc\u00dfe Stra\u00dfe");

// The fields of every format: C, N with and without decimals, D and L; the formats' own F, and
// Visual FoxPro's T, I and B. The third row has no values but its name.
TCalcTable PlainTable(TDBFFormat format)
{
    TCalcTable t;
    t.Format = format;
    t.Add(Column("NAME", "CHAR", 20), {Txt(kUmlauts), Txt("second"), Txt("nulls")}, {kUmlauts, "second", "nulls"});
    t.Add(Column("PRICE", "NUMERIC", 12, 2), {Flt(1234.5), Txt("-0.25"), Nul()}, {"1234.5", "-0.25", ""});
    t.Add(Column("QTY", "NUMERIC", 10, 0), {Int(42), Int(-7), Nul()}, {"42", "-7", ""});
    t.Add(Column("BORN", "DATE"), {Txt("2020-06-30"), Txt("1999-12-31"), Nul()}, {"06/30/2020", "12/31/1999", ""});
    t.Add(Column("ACTIVE", "LOGICAL"), {Int(1), Int(0), Nul()}, {"TRUE", "FALSE", ""});
    if (format == dfdBaseIV || format == dfdBaseV || format == dfVisualFoxPro)
        t.Add(Column("RATE", "FLOAT", 10, 3), {Flt(3.125), Flt(-2.5), Nul()}, {"3.125", "-2.5", ""});
    if (format == dfVisualFoxPro) {
        t.Add(Column("WHEN", "DATETIME"), {Txt("2020-06-30 13:30:00"), Txt("2000-01-01 00:00:00"), Nul()},
            {"06/30/2020 13:30:00", "01/01/2000 00:00:00", ""});
        // Calc does not read the null flags: a null I or B field shows its zero bytes as 0.
        t.Add(Column("CNT", "INTEGER"), {Int(7), Int(-8), Nul()}, {"7", "-8", "0"});
        t.Add(Column("DBL", "DOUBLE", -1, 2), {Flt(2.5), Flt(-3), Nul()}, {"2.5", "-3", "0"});
    }
    return t;
}

// Calc reads dBase III, IV and V tables, Codebase and Clipper tables (the files of FoxPro 2 and
// dBase III) and Visual FoxPro tables. It does not read dBase VII (48-byte field descriptors),
// nor HiPerSix tables with memos (0xED).
TEST(DBFLibreOffice, ValuesInTheFormatsCalcReads)
{
    std::vector<TCalcTable> tables;
    for (TDBFFormat format : {dfdBaseIII, dfdBaseIV, dfdBaseV, dfCodebase, dfClipper, dfVisualFoxPro})
        tables.push_back(PlainTable(format));
    CheckInCalc(tables);
}

// Memo text across several blocks, an empty memo after a full one, no memo. Calc reads the memo
// files of dBase III, IV and V and Clipper; it shows no Visual FoxPro memo (nor those of tables
// that other programs write). In FoxPro 2 and Codebase tables it shows a memo without value that
// follows an empty one (a block of length 0) as an earlier record's memo: FoxPro 2 memos are
// shown with a value or without in the test FoxPro2 below.
TEST(DBFLibreOffice, Memos)
{
    const QString longMemo = QStringLiteral("memo text ").repeated(100) + QStringLiteral("\u00e4\u00f6\u00fc");
    std::vector<TCalcTable> tables;
    for (TDBFFormat format : {dfdBaseIII, dfdBaseIV, dfdBaseV, dfClipper}) {
        TCalcTable t;
        t.Format = format;
        t.Add(Column("NAME", "CHAR", 10), {Txt("first"), Txt("second"), Txt("third"), Txt("fourth")},
            {"first", "second", "third", "fourth"});
        t.Add(Column("NOTES", "MEMO"), {Txt(longMemo), Txt(""), Nul(), Txt("short")}, {longMemo, "", "", "short"});
        tables.push_back(t);
    }
    CheckInCalc(tables);
}

// Calc scales a currency field by the decimals its descriptor names.
TEST(DBFLibreOffice, VisualFoxProCurrency)
{
    TCalcTable t;
    t.Format = dfVisualFoxPro;
    t.Add(Column("NAME", "CHAR", 10), {Txt("a"), Txt("b"), Txt("c")}, {"a", "b", "c"});
    t.Add(Column("PAID", "CURRENCY"), {Txt("12.3456"), Int(-1), Txt("0.0001")}, {"12.3456", "-1", "0.0001"});
    CheckInCalc({t});
}

TEST(DBFLibreOffice, FoxPro2)
{
    TCalcTable t = PlainTable(dfFoxPro2);
    t.Add(Column("NOTES", "MEMO"), {Txt("a memo"), Nul(), Txt("last")}, {"a memo", "", "last"});
    CheckInCalc({t});
}

} // namespace
