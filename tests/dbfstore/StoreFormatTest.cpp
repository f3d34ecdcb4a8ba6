/*
 * Checks, for each format a connection can be opened in, that a table created through SQL keeps
 * its rows through inserts, a delete, a pack and a later insert, and that a connection on "dfAuto"
 * then names the file's format and reads the same rows. kFormats pairs each format name with the
 * format recognition should report, and InsertRow writes one row through named parameters. Each
 * case runs in its own temporary directory and ends with a zap and a fresh insert on the automatic
 * connection.
 */
#include "StoreTestUtil.h"

#include "dbf/DBFTableFactory.h"

namespace {

using TStoreFormatTest = TStoreTest;

struct TFormatCase {
    const char* Format;
    // What a connection on "dfAuto" makes of the file: Codebase and Clipper write the files of
    // FoxPro 2 and dBase III.
    TDBFFormat Recognized;
};

// The dBase IV case is expected to be recognised as dfdBaseV.
const std::vector<TFormatCase> kFormats = {{"dfdBaseIII", dfdBaseIII}, {"dfdBaseIV", dfdBaseV}, {"dfdBaseV", dfdBaseV},
    {"dfdBaseVII", dfdBaseVII}, {"dfFoxPro2", dfFoxPro2}, {"dfVisualFoxPro", dfVisualFoxPro},
    {"dfHiPerSix", dfHiPerSix}, {"dfCodebase", dfFoxPro2}, {"dfClipper", dfdBaseIII}};

// The day is built from the id, padded to two digits (id 4 gives "2024-02-04"), ok is id % 2 (so
// odd ids read "1"), and a null memo binds a null note, which reads back as "<null>".
void InsertRow(TDBConnection& db, int id, const QString& name, const QVariant& memo)
{
    TDBQuery insert(&db);
    insert.SetSQL(QStringLiteral("insert into [items] ([id],[name],[day],[ok],[note]) \r\n"
                                 "  values (:p_id_0,:p_name_0,:p_day_0,:p_ok_0,:p_note_0) "));
    insert.ParamByName(QStringLiteral("p_id_0")).SetInteger(id);
    insert.ParamByName(QStringLiteral("p_name_0")).SetText(name);
    insert.ParamByName(QStringLiteral("p_day_0"))
        .SetText(QStringLiteral("2024-02-%1").arg(id, 2, 10, QLatin1Char('0')));
    insert.ParamByName(QStringLiteral("p_ok_0")).SetInteger(id % 2);
    if (memo.isNull())
        insert.ParamByName(QStringLiteral("p_note_0")).SetNull();
    else
        insert.ParamByName(QStringLiteral("p_note_0")).SetBytes(memo.toByteArray());
    insert.Execute();
    EXPECT_EQ(insert.RowsAffected(), 1);
}

// A table created through SQL in any format is read and written in the layout it was created
// with: after the store's own statements on the same connection, and when a connection on
// "dfAuto" recognises it from its files.
TEST_F(TStoreFormatTest, TablesKeepTheLayoutTheyWereCreatedWith)
{
    // Row 2 is deleted and packed away, so only ids 1, 3 and 4 remain; row 4's memo has 600
    // characters.
    const std::vector<QStringList> expected = {{"1", "first", "2024-02-01", "1", "a memo"},
        {"3", "third", "2024-02-03", "1", "<null>"}, {"4", "fourth", "2024-02-04", "0", QString(600, u'x')}};
    for (const TFormatCase& format : kFormats) {
        SCOPED_TRACE(format.Format);
        QTemporaryDir dir;
        {
            auto db = Connect(QLatin1String(format.Format), dir.path());
            db->ExecSQL(QStringLiteral("create table items (\r\n[id] numeric(5,0) not null ,\r\n[name] char(20),\r\n"
                                       "[day] date,\r\n[ok] logical,\r\n[note] memo,\r\n"
                                       "CONSTRAINT pk_items PRIMARY KEY([id])\r\n)"));
            InsertRow(*db, 1, QStringLiteral("first"), QByteArray("a memo"));
            InsertRow(*db, 2, QStringLiteral("second"), QByteArray("dropped"));
            InsertRow(*db, 3, QStringLiteral("third"), QVariant());
            db->ExecSQL(QStringLiteral("delete from items where id = 2"));
            db->ExecSQL(QStringLiteral("pack items"));
            InsertRow(*db, 4, QStringLiteral("fourth"), QByteArray(600, 'x'));
            EXPECT_EQ(Rows(*db, QStringLiteral("select * from items")), expected);
        }
        const QString file = dir.path() + QStringLiteral("/items.dbf");
        EXPECT_EQ(RecognizeDBFFormat(file), format.Recognized);
        auto automatic = Connect(QStringLiteral("dfAuto"), dir.path());
        EXPECT_EQ(Rows(*automatic, QStringLiteral("select * from items")), expected);
        // After the zap, only row 5 should remain.
        automatic->ExecSQL(QStringLiteral("zap items"));
        InsertRow(*automatic, 5, QStringLiteral("fifth"), QByteArray("after zap"));
        EXPECT_EQ(Rows(*automatic, QStringLiteral("select name, note from items")),
            (std::vector<QStringList> {{"fifth", "after zap"}}));
        // The format is checked again to show that a zap and an insert on "dfAuto" keep the layout
        // the table was created with.
        EXPECT_EQ(RecognizeDBFFormat(file), format.Recognized);
    }
}

} // namespace
