/*
 * Tests the DBF store through the "DBF" SQL connection: statements, bound parameters,
 * transactions, scripts and metadata queries all go to tables held as DBF and memo files. Most
 * tests create tables through SQL, bind values through TDBQuery or a literal statement, and check
 * what comes back with the fixture's Rows, Column and Failure helpers, where a NULL reads as
 * "<null>" and Failure gives an empty text when the statement runs. Several tests write to the
 * table file directly, using the dBase header's record count (bytes 4-7), header length (bytes
 * 8-9), record length (bytes 10-11), the leading deletion flag of each record and the final 0x1A
 * end mark. The tests in the last namespace run each statement once in a form the store carries
 * out without SQLite and once with its parameters in parentheses, so SQLite must run it, and
 * require equal rows, counts, failures and file bytes.
 */
#include "StoreTestUtil.h"

#include "dbaccess/DBScript.h"
#include "dbf/DBFFile.h"

#include <QDir>

#include <cerrno>
#include <cmath>
#include <functional>

namespace {

using TStoreQueryTest = TStoreTest;

// The CRLF line breaks, bracketed names and named PRIMARY KEY constraint match the text the
// converter sends. The key on id is what MetaData later reports as the index tag "ID".
const QString kCustomers
    = QStringLiteral("create table customers (\r\n[id] integer not null ,\r\n[name] varchar(50),\r\n"
                     "[code] char(6),\r\n[amount] numeric(12,2),\r\n[born] date,\r\n[note] memo,\r\n"
                     "CONSTRAINT pk_custome PRIMARY KEY([id])\r\n)");

// The statement texts the converter's statement builder writes for a DBF table.
const QString kInsert = QStringLiteral("insert into [customers] ([id],[name],[code],[amount],[born],[note]) \r\n"
                                       "  values (:p_id_0,:p_name_0,:p_code_0,:p_amount_0,:p_born_0,:p_note_0) ");
// The key condition on [id] makes this the keyed UPDATE form; KeyedUpdatesFollowChangesOfTheKey
// binds that key as a number and as text.
const QString kUpdate = QStringLiteral("update [customers] set [name]=:p_name_0,[amount]=:p_amount_0\r\n"
                                       "where [id]=:p_id_0 ");

// One prepared insert is run three times with new parameter values, and the field definitions of
// the SELECT are then checked against the declared column types.
TEST_F(TStoreQueryTest, PreparedInsertWithNamedParameters)
{
    auto db = Connect();
    db->ExecSQL(kCustomers);
    TDBQuery insert(db.get());
    insert.SetSQL(kInsert);
    insert.Prepare();
    // Six named parameters, one per field, are found in the converter's statement text once it is
    // prepared.
    ASSERT_EQ(insert.ParamCount(), 6);
    struct TRow {
        qint64 Id;
        QString Name, Code;
        double Amount;
        QString Born;
        QByteArray Note;
    };
    // The second row holds a single quote inside a value, a negative amount and a memo with a
    // CRLF; all three must come back unchanged.
    const std::vector<TRow> rows = {{1, "Ann", "0012", 10.5, "2020-06-30", "first"},
        {2, "Bob", "A'b", -3, "1999-01-02", QByteArray("second\r\nline")}};
    for (const TRow& row : rows) {
        insert.ParamByName(QStringLiteral("p_id_0")).SetInteger(row.Id);
        insert.ParamByName(QStringLiteral("p_name_0")).SetText(row.Name);
        insert.ParamByName(QStringLiteral("p_code_0")).SetText(row.Code);
        insert.ParamByName(QStringLiteral("p_amount_0")).SetDouble(row.Amount);
        insert.ParamByName(QStringLiteral("p_born_0")).SetText(row.Born);
        // Memo values come as bytes in the ANSI code page.
        insert.ParamByName(QStringLiteral("p_note_0")).SetBytes(row.Note);
        insert.Execute();
        EXPECT_EQ(insert.RowsAffected(), 1);
    }
    // Bound values stay from one Execute to the next, so every field except id is set to NULL for
    // the third row; otherwise it would repeat Bob's values.
    insert.ParamByName(QStringLiteral("p_id_0")).SetInteger(3);
    for (const char* name : {"p_name_0", "p_code_0", "p_amount_0", "p_born_0", "p_note_0"})
        insert.ParamByName(QLatin1String(name)).SetNull();
    insert.Execute();
    // Rows gives each value as text: 10.5 keeps its decimals, -3 has none, and the third row shows
    // only NULLs apart from its id.
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from customers")),
        (std::vector<QStringList> {{"1", "Ann", "0012", "10.5", "2020-06-30", "first"},
            {"2", "Bob", "A'b", "-3", "1999-01-02", "second\r\nline"},
            {"3", "<null>", "<null>", "<null>", "<null>", "<null>"}}));

    TDBQuery select(db.get());
    select.SetSQL(QStringLiteral("select * from customers"));
    select.Open();
    // integer reads as ftInteger, varchar and char as ftString, numeric(12,2) as ftFloat, date as
    // ftDate and memo as ftMemo.
    const std::vector<TFieldType> types = {TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftString,
        TFieldType::ftFloat, TFieldType::ftDate, TFieldType::ftMemo};
    ASSERT_EQ(select.FieldCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(select.Field(i).DataType(), types[std::size_t(i)]) << i;
    // The declared varchar(50) length survives as the field size, and numeric(12,2) keeps
    // precision 12 and scale 2 in its definition.
    EXPECT_EQ(select.Field(1).Size(), 50);
    EXPECT_EQ(select.Field(3).Def().Precision, 12);
    EXPECT_EQ(select.Field(3).Def().Scale, 2);
}

// SQLite applies no type affinity to stored values: the field's letter decides the encoding.
TEST_F(TStoreQueryTest, ValuesReachTheTableAsBound)
{
    auto db = Connect();
    // Four fields whose letters differ: character, numeric, date and logical; the same bound value
    // is stored by each letter's own rules.
    db->ExecSQL(QStringLiteral("create table v (c char(8), n numeric(20,0), d date, l logical)"));
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into v values (:c, :n, :d, :l)"));
    insert.ParamByName(QStringLiteral("c")).SetText(QStringLiteral("0012"));
    insert.ParamByName(QStringLiteral("n")).SetText(QStringLiteral("123456789012345"));
    insert.ParamByName(QStringLiteral("d")).SetText(QStringLiteral("2021-02-03"));
    insert.ParamByName(QStringLiteral("l")).SetInteger(1);
    insert.Execute();
    // The second row binds an integer to the char field, zero-padded text to the numeric field and
    // "F" to the logical, while d keeps its earlier value because it is not bound again.
    insert.ParamByName(QStringLiteral("c")).SetInteger(42);
    insert.ParamByName(QStringLiteral("n")).SetText(QStringLiteral("0042"));
    insert.ParamByName(QStringLiteral("l")).SetText(QStringLiteral("F"));
    insert.Execute();
    // Traced: 42 in a char field reads "42", text "0042" in the numeric field reads 42, "F" reads
    // 0, and d repeats 2021-02-03 from the first row.
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from v")),
        (std::vector<QStringList> {{"0012", "123456789012345", "2021-02-03", "1"}, {"42", "42", "2021-02-03", "0"}}));
    // Conditions compare by the field's kind: a text field with a number, a number field with a text.
    EXPECT_EQ(Column(*db, QStringLiteral("select c from v where c = 42")), QStringList {"42"});
    EXPECT_EQ(Column(*db, QStringLiteral("select c from v where n = '42'")), QStringList {"42"});
    // c holds "0012" and "42"; the text '12' is compared as text and matches neither, so no
    // leading zeros are dropped.
    EXPECT_EQ(Column(*db, QStringLiteral("select c from v where c = '12'")), QStringList {});
}

// A row whose value fails names value and field, and leaves nothing behind for the next row.
TEST_F(TStoreQueryTest, AFailedRowNamesItsValueAndTheNextRowIsWhole)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table f (c char(8), n numeric(6,2), t datetime)"));
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into f (c, n, t) values (:c, :n, :t)"));
    insert.ParamByName(QStringLiteral("c")).SetText(QStringLiteral("first"));
    // "12abc" starts with digits but is no number; the insert must fail rather than store 12 or 0.
    insert.ParamByName(QStringLiteral("n")).SetText(QStringLiteral("12abc"));
    insert.ParamByName(QStringLiteral("t")).SetText(QStringLiteral("2020-06-30 13:30:00"));
    try {
        insert.Execute();
        FAIL() << "stored a number that is none";
    } catch (const TException& error) {
        // The message quotes the bound text and names the field n.
        EXPECT_EQ(error.Message(), QStringLiteral("\"12abc\" is not a valid floating point value for the field n"));
    }
    // All three parameters are bound again before the second Execute, so the only row stored comes
    // from this call.
    insert.ParamByName(QStringLiteral("c")).SetText(QStringLiteral("second"));
    insert.ParamByName(QStringLiteral("n")).SetText(QStringLiteral("-1.5"));
    insert.ParamByName(QStringLiteral("t")).SetText(QStringLiteral("2020-06-30 13:30:05"));
    insert.Execute();
    // Only the second row is there: the failed row left no record and no part of its values, not
    // even c = 'first'.
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from f")),
        (std::vector<QStringList> {{"second", "-1.5", "2020-06-30 13:30:05"}}));
}

// Rows affected is 0 exactly when no row matched: the upsert inserts only then.
TEST_F(TStoreQueryTest, LiteralUpdateThenInsert)
{
    auto db = Connect();
    db->ExecSQL(kCustomers);
    auto upsert = [&](int id, const QString& name) {
        const QString update
            = QStringLiteral("update [customers] set [name]='%2',[amount]=1\r\nwhere [id]=%1 ").arg(id).arg(name);
        // ExecSQL returns the rows affected; 0 means no record had this id, so only then is the
        // literal INSERT run.
        if (db->ExecSQL(update) == 0)
            db->ExecSQL(QStringLiteral("insert into [customers] ([id],[name],[amount]) \r\n  values (%1,'%2',1) ")
                            .arg(id)
                            .arg(name));
    };
    upsert(1, QStringLiteral("one"));
    upsert(2, QStringLiteral("two"));
    upsert(1, QStringLiteral("uno"));
    upsert(1, QStringLiteral("uno")); // same values: the row still matches
    // The doubled quote is SQL escaping inside the literal; the stored name is O'Brien.
    upsert(3, QStringLiteral("O''Brien"));
    EXPECT_EQ(Rows(*db, QStringLiteral("select id, name from customers")),
        (std::vector<QStringList> {{"1", "uno"}, {"2", "two"}, {"3", "O'Brien"}}));
    // A SET that keeps a value still counts the matched row, which is what the upsert relies on.
    EXPECT_EQ(db->ExecSQL(QStringLiteral("update customers set name = name where id = 2")), 1);
    // Without WHERE every row counts: customers 1, 2 and 3 give 3. A WHERE on a missing id gives
    // 0, and deleting ids 1 and 3 gives 2.
    EXPECT_EQ(db->ExecSQL(QStringLiteral("update customers set amount = 2")), 3);
    EXPECT_EQ(db->ExecSQL(QStringLiteral("update customers set amount = 2 where id = 9")), 0);
    EXPECT_EQ(db->ExecSQL(QStringLiteral("delete from customers where id in (1, 3)")), 2);
    // The second delete of id 1 finds the row already gone and reports 0.
    EXPECT_EQ(db->ExecSQL(QStringLiteral("delete from customers where id = 1")), 0);
    EXPECT_EQ(Column(*db, QStringLiteral("select id from customers")), QStringList {"2"});
}

// Equality searches go through an in-memory index that must follow every insert, edit and delete.
TEST_F(TStoreQueryTest, KeyedUpdatesFollowChangesOfTheKey)
{
    auto db = Connect();
    db->ExecSQL(kCustomers);
    TDBQuery insert(db.get());
    insert.SetSQL(kInsert);
    insert.Prepare();
    for (int id = 1; id <= 50; ++id) {
        insert.ParamByName(QStringLiteral("p_id_0")).SetInteger(id);
        insert.ParamByName(QStringLiteral("p_name_0")).SetText(QStringLiteral("n%1").arg(id));
        // id % 7 gives codes c0 to c6, each shared by several rows, so the text field's index
        // holds repeated keys; c3 belongs to ids 3, 10, 17 and so on.
        insert.ParamByName(QStringLiteral("p_code_0")).SetText(QStringLiteral("c%1").arg(id % 7));
        insert.ParamByName(QStringLiteral("p_amount_0")).SetDouble(id);
        insert.ParamByName(QStringLiteral("p_born_0")).SetNull();
        insert.ParamByName(QStringLiteral("p_note_0")).SetText(QStringLiteral("note %1").arg(id));
        insert.Execute();
    }
    TDBQuery update(db.get());
    update.SetSQL(kUpdate);
    update.Prepare();
    auto keyedUpdate = [&](const QVariant& id, const QString& name) {
        // A QVariant holding a string binds the key as text; any other value binds it as an
        // integer.
        if (id.typeId() == QMetaType::QString)
            update.ParamByName(QStringLiteral("p_id_0")).SetText(id.toString());
        else
            update.ParamByName(QStringLiteral("p_id_0")).SetInteger(id.toLongLong());
        update.ParamByName(QStringLiteral("p_name_0")).SetText(name);
        update.ParamByName(QStringLiteral("p_amount_0")).SetDouble(0.25);
        update.Execute();
        return update.RowsAffected();
    };
    EXPECT_EQ(keyedUpdate(7, QStringLiteral("seven")), 1);
    EXPECT_EQ(keyedUpdate(QStringLiteral("8"), QStringLiteral("eight")), 1); // a key bound as text
    EXPECT_EQ(keyedUpdate(51, QStringLiteral("none")), 0);
    // The key of record 7 changes to 107 and id 8 is deleted and inserted anew, so the index must
    // drop the old keys and add the new ones.
    db->ExecSQL(QStringLiteral("update customers set id = 107 where id = 7"));
    db->ExecSQL(QStringLiteral("delete from customers where id = 8"));
    db->ExecSQL(QStringLiteral("insert into customers (id, name) values (8, 'new eight')"));
    EXPECT_EQ(keyedUpdate(7, QStringLiteral("x")), 0);
    EXPECT_EQ(keyedUpdate(107, QStringLiteral("hundred and seven")), 1);
    // The new record with id 8 is found by its key, not the deleted one; it has no note because
    // the literal insert set only id and name.
    EXPECT_EQ(keyedUpdate(8, QStringLiteral("eight again")), 1);
    EXPECT_EQ(
        Rows(*db, QStringLiteral("select id, name, amount, note from customers where id in (107, 8, 9) order by id")),
        (std::vector<QStringList> {{"8", "eight again", "0.25", "<null>"}, {"9", "n9", "9", "note 9"},
            {"107", "hundred and seven", "0.25", "note 7"}}));
    // The same answers as a full scan, for a text field with repeated values.
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from customers where code = 'c3'")),
        Column(*db, QStringLiteral("select count(*) from customers where code || '' = 'c3'")));
    // rowid is the record number: the second record inserted holds id 2.
    EXPECT_EQ(Column(*db, QStringLiteral("select id from customers where rowid = 2")), QStringList {"2"});
    // With collate nocase 'C3' must match the stored lowercase codes, so the count equals that of
    // the exact 'c3' search.
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from customers where code = 'C3' collate nocase")),
        Column(*db, QStringLiteral("select count(*) from customers where code = 'c3'")));
}

// An UPDATE rewrites the fields it sets and nothing else: a value the store would read back
// differently (a number with more digits than a double holds, a date that is no date) stays as
// it is in the other fields.
TEST_F(TStoreQueryTest, UpdateKeepsTheBytesOfFieldsItDoesNotSet)
{
    // dBase III is named so the record layout is known: deletion flag, 20 bytes of big, 8 of d, 5
    // of c.
    auto db = Connect(QStringLiteral("dfdBaseIII"));
    db->ExecSQL(QStringLiteral("create table t (big numeric(20,0), d date, c char(5))"));
    db->ExecSQL(QStringLiteral("insert into t values (1, '2020-01-01', 'a')"));
    // The connection is closed before the file is opened and patched by hand.
    db.reset();
    QFile file(Path(QStringLiteral("t.dbf")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Bytes 8 and 9 hold the header length in little-endian order, which is where the first record
    // starts.
    const int dataOffset = quint8(bytes[8]) | (quint8(bytes[9]) << 8);
    // dataOffset + 1 skips the deletion flag; the 20 digits fill big and "2020-1-2" fills the
    // eight bytes of d.
    file.seek(dataOffset + 1);
    file.write("12345678901234567890"
               "2020-1-2"); // written by another program
    file.close();
    const QByteArray before = FileBytes(Path(QStringLiteral("t.dbf")));
    db = Connect(QStringLiteral("dfdBaseIII"));
    EXPECT_EQ(db->ExecSQL(QStringLiteral("update t set c = 'b'")), 1);
    const QByteArray after = FileBytes(Path(QStringLiteral("t.dbf")));
    // 29 bytes are the flag, 20 of big and 8 of d; the UPDATE must leave them exactly as patched,
    // although a double cannot hold 20 digits and "2020-1-2" is not the stored date form.
    EXPECT_EQ(after.mid(dataOffset, 29), before.mid(dataOffset, 29));
    // c starts at dataOffset + 29 and is five bytes long, so 'b' is padded with four blanks.
    EXPECT_EQ(after.mid(dataOffset + 29, 5), QByteArray("b    "));
}

// Two readers of one table, and a writer between their rows, share the table's record buffer.
TEST_F(TStoreQueryTest, InterleavedReadersAndWriters)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a numeric(5,0), b char(5))"));
    for (int i = 1; i <= 4; ++i)
        db->ExecSQL(QStringLiteral("insert into t values (%1, 'r%1')").arg(i));
    // A self-join reads table t through two cursors at once; record a pairs with record a + 1, so
    // three rows result.
    EXPECT_EQ(Rows(*db, QStringLiteral("select x.a, y.b from t x join t y on y.a = x.a + 1")),
        (std::vector<QStringList> {{"1", "r2"}, {"2", "r3"}, {"3", "r4"}}));
    TDBQuery reader(db.get());
    reader.SetSQL(QStringLiteral("select a, b from t"));
    reader.Open();
    QStringList seen;
    // Each step updates record 4 while the reader is still open on the same table.
    for (; !reader.Eof(); reader.Next()) {
        seen << reader.AsText(1);
        db->ExecSQL(QStringLiteral("update t set b = 'w' where a = 4"));
    }
    // The reader sees the update when it reaches record 4: "w" instead of "r4".
    EXPECT_EQ(seen, (QStringList {"r1", "r2", "r3", "w"}));
    // Inserting into t from a SELECT on t must copy only the four rows there when it began, giving
    // 8 and not an endless loop over new rows.
    db->ExecSQL(QStringLiteral("insert into t select a + 10, b from t"));
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t")), QStringList {"8"});
}

TEST_F(TStoreQueryTest, TruncateLeavesCompactFiles)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a char(10), m memo)"));
    for (int i = 0; i < 20; ++i)
        db->ExecSQL(QStringLiteral("insert into t values ('row', 'memo value %1')").arg(i));
    // Twenty memos grow the memo file past 512 bytes, so shrinking it after the truncate can be
    // seen.
    ASSERT_GT(FileBytes(Path(QStringLiteral("t.fpt"))).size(), 512);
    TDBQuery query(db.get());
    query.SetSQL(QStringLiteral("truncate table t"));
    query.Execute();
    const QByteArray bytes = FileBytes(Path(QStringLiteral("t.dbf")));
    const int dataOffset = quint8(bytes[8]) | (quint8(bytes[9]) << 8);
    // After the truncate the table file holds the header and the one end-mark byte only.
    EXPECT_EQ(bytes.size(), dataOffset + 1);
    // Bytes 4 to 7, the record count, are all zero.
    EXPECT_EQ(bytes.mid(4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(bytes.back(), '\x1a');
    // The memo file is cut back to 512 bytes from more than that.
    EXPECT_EQ(FileBytes(Path(QStringLiteral("t.fpt"))).size(), 512);
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t")), QStringList {"0"});
    db->ExecSQL(QStringLiteral("insert into t values ('again', 'memo')"));
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from t")), (std::vector<QStringList> {{"again", "memo"}}));
    // Truncating a table that does not exist fails with its name quoted.
    EXPECT_EQ(Failure(*db, QStringLiteral("truncate table nothing")), QStringLiteral("Table \"nothing\" not found"));

    // Inside a transaction (as the load type Replace runs it) the emptying itself is not undone;
    // what follows it is.
    db->StartTransaction();
    db->ExecSQL(QStringLiteral("insert into t values ('more', 'memo')"));
    // The truncate sits between two inserts; only the insert after it is still visible before the
    // rollback.
    db->ExecSQL(QStringLiteral("truncate table t"));
    db->ExecSQL(QStringLiteral("insert into t values ('after', 'memo')"));
    EXPECT_EQ(Column(*db, QStringLiteral("select a from t")), QStringList {"after"});
    db->Rollback();
    // After the rollback the table stays empty: the 'more' row was removed by the truncate and the
    // 'after' row by the rollback, and 'last' proves the table still takes inserts.
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t")), QStringList {"0"});
    db->ExecSQL(QStringLiteral("insert into t values ('last', 'memo')"));
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from t")), (std::vector<QStringList> {{"last", "memo"}}));
}

TEST_F(TStoreQueryTest, ScriptWithSeveralStatementsAndComments)
{
    auto db = Connect();
    TDBScript script(db.get());
    // The script has a line comment, a block comment spanning lines, a semicolon and a "--" inside
    // string literals and a comment after a statement; none of these may split or cut a statement.
    script.SetSQL(QStringLiteral("-- a table of colours\r\n"
                                 "create table colours (name char(10), rgb char(6));\r\n"
                                 "/* two rows; the second one\r\n   in a block comment's company */\r\n"
                                 "insert into colours values ('red', 'FF0000');\r\n"
                                 "insert into [colours] ([name],[rgb]) values ('semi;colon', '--');\r\n"
                                 "update colours set rgb = 'F00' where name = 'red'; -- shorter\r\n"
                                 "select name, rgb from colours order by name desc;\r\n"));
    EXPECT_TRUE(script.Execute());
    // Two inserts and one update each change one row, giving 3; the create and the select add
    // nothing.
    EXPECT_EQ(script.TotalRowsAffected(), 3);
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from colours")),
        (std::vector<QStringList> {{"red", "F00"}, {"semi;colon", "--"}}));
}

// A statement prepared before its table was dropped and created again runs on the new table; a
// table cannot be dropped while one of its results is being read.
TEST_F(TStoreQueryTest, PreparedStatementsOutliveTableStatements)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a char(5))"));
    db->ExecSQL(QStringLiteral("insert into t values ('old')"));
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into t (a) values (:a)"));
    // Prepared while t has only column a, then used after t is dropped and created with a second
    // column.
    insert.Prepare();
    db->ExecSQL(QStringLiteral("drop table t"));
    db->ExecSQL(QStringLiteral("create table t (a char(5), b numeric(3,0))"));
    insert.ParamByName(QStringLiteral("a")).SetText(QStringLiteral("new"));
    insert.Execute();
    // The new column b reads NULL because the prepared insert names only a.
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from t")), (std::vector<QStringList> {{"new", "<null>"}}));

    TDBQuery reader(db.get());
    reader.SetSQL(QStringLiteral("select * from t"));
    reader.Open();
    ASSERT_FALSE(reader.Eof());
    // Dropping while reader has a row open fails, and the table file stays on disk.
    EXPECT_EQ(Failure(*db, QStringLiteral("drop table t")), QStringLiteral("Table t is in use by an open query"));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("t.dbf"))));
    reader.Close();
    // Once the reader is closed the drop runs: Failure gives an empty text.
    EXPECT_EQ(Failure(*db, QStringLiteral("drop table t")), QString());
}

// SQLite learns of a table when a statement first names it, in any case or quoting, and again
// after it was dropped and created anew; a table that cannot be read is in the way only of the
// statements that read it.
TEST_F(TStoreQueryTest, TablesAreDeclaredWhenAStatementFirstNamesThem)
{
    {
        // The setup connection lives only in this block, so it is closed before broken.dbf is
        // damaged.
        auto setup = Connect();
        setup->ExecSQL(QStringLiteral("create table t (a char(5))"));
        setup->ExecSQL(QStringLiteral("insert into t values ('one')"));
        setup->ExecSQL(QStringLiteral("create table w (broken char(5))"));
        setup->ExecSQL(QStringLiteral("insert into w values ('two')"));
        setup->ExecSQL(QStringLiteral("create table broken (a char(5))"));
    }
    QFile damaged(Path(QStringLiteral("broken.dbf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three bytes are too short for a DBF header, so the table cannot be opened.
    damaged.write("xyz");
    damaged.close();

    auto db = Connect();
    const struct {
        const char* Sql;
        const char* Value;
    } cases[] = {
        {"select a from T", "one"},
        {"select a from main.\"t\"", "one"},
        {"select broken from w", "two"}, // names the damaged table only as a column
    };
    // Each case names a table in another case or quoting, or names broken only as a column of w,
    // and must return its value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Column(*db, QString::fromLatin1(c.Sql)), QStringList {QString::fromLatin1(c.Value)});
    }
    // A table with no file gives SQLite's own "no such table" message.
    EXPECT_EQ(Failure(*db, QStringLiteral("select * from nosuch")), QStringLiteral("no such table: nosuch"));
    // The damaged table gives a message of its own, not "no such table", so the two failures stay
    // apart.
    const QString damagedFailure = Failure(*db, QStringLiteral("select * from broken"));
    EXPECT_FALSE(damagedFailure.isEmpty());
    EXPECT_FALSE(damagedFailure.startsWith(QStringLiteral("no such table"))) << damagedFailure.toStdString();

    TDBQuery select(db.get());
    // The statement is prepared and opened once before t is dropped and created again, then opened
    // again afterwards.
    select.SetSQL(QStringLiteral("select a from t where a <> :skip"));
    select.Prepare();
    select.ParamByName(QStringLiteral("skip")).SetText(QStringLiteral("x"));
    select.Open();
    ASSERT_FALSE(select.Eof());
    EXPECT_EQ(select.AsText(0), QStringLiteral("one"));
    select.Close();
    db->ExecSQL(QStringLiteral("drop table t"));
    db->ExecSQL(QStringLiteral("create table t (a char(5))"));
    db->ExecSQL(QStringLiteral("insert into t values ('new')"));
    select.Open();
    ASSERT_FALSE(select.Eof());
    // The reopened statement reads the new table's row, not the old one.
    EXPECT_EQ(select.AsText(0), QStringLiteral("new"));
}

// A run over more tables than SQLite keeps declared: tables declared long ago are dropped from
// SQLite and declared again when named, while a prepared statement and an open result of such a
// table go on working.
TEST_F(TStoreQueryTest, TablesDeclaredLongAgoAreDeclaredAgainWhenNamed)
{
    // Enough tables that those named long ago are dropped from SQLite and must be declared again.
    constexpr int kTables = 150;
    auto db = Connect();
    // Padded to three digits: t000 to t149.
    const auto name = [](int i) { return QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < kTables; ++i) {
        db->ExecSQL(QStringLiteral("create table %1 (a numeric(5,0))").arg(name(i)));
        db->ExecSQL(QStringLiteral("insert into %1 values (%2)").arg(name(i)).arg(i));
        db->ExecSQL(QStringLiteral("insert into %1 values (%2)").arg(name(i)).arg(i + 1000));
    }
    // Each table holds i and i + 1000, so its minimum is i; a wrong or stale table gives another
    // number.
    const auto everyTable = [&] {
        for (int i = 0; i < kTables; ++i)
            ASSERT_EQ(Column(*db, QStringLiteral("select min(a) from %1").arg(name(i))), QStringList {QString::number(i)});
    };
    TDBQuery prepared(db.get());
    prepared.SetSQL(QStringLiteral("select a from t000 where a < :limit"));
    prepared.Prepare();
    everyTable();
    TDBQuery open(db.get());
    open.SetSQL(QStringLiteral("select a from t001 order by a"));
    open.Open();
    ASSERT_FALSE(open.Eof());
    EXPECT_EQ(open.AsText(0), QStringLiteral("1"));
    everyTable(); // nothing is dropped while a result is open
    // The open result over t001 goes on to its second row, 1001, after all other tables were
    // named.
    open.Next();
    ASSERT_FALSE(open.Eof());
    EXPECT_EQ(open.AsText(0), QStringLiteral("1001"));
    open.Close();
    everyTable();
    for (int i = 0; i < kTables; ++i)
        db->ExecSQL(QStringLiteral("insert into %1 values (%2)").arg(name(i)).arg(i + 2000));
    // The limit is bound as text; t000 holds 0, 1000 and 2000, and the first row below 1500 is 0.
    prepared.ParamByName(QStringLiteral("limit")).SetText(QStringLiteral("1500"));
    prepared.Open();
    ASSERT_FALSE(prepared.Eof());
    EXPECT_EQ(prepared.AsText(0), QStringLiteral("0"));
    prepared.Close();
    // Only t000's row 2000 passes the condition, and each of t075 and t149 has three rows by now,
    // so the cross join gives 1 × 3 × 3 = 9.
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t000, t075, t149 where t000.a = 2000")),
        QStringList {QStringLiteral("9")});
}

TEST_F(TStoreQueryTest, TransactionStatementsInAScript)
{
    auto db = Connect();
    TDBScript script(db.get());
    // begin transaction with rollback undoes the insert of 1; start transaction with commit keeps
    // 2; 3 runs outside any transaction.
    script.SetSQL(QStringLiteral("create table t (a numeric(3,0));\n"
                                 "begin transaction;\n insert into t values (1);\n rollback;\n"
                                 "start transaction;\n insert into t values (2);\n commit;\n"
                                 "insert into t values (3);\n"));
    EXPECT_TRUE(script.Execute());
    EXPECT_EQ(Column(*db, QStringLiteral("select a from t")), (QStringList {"2", "3"}));
}

TEST_F(TStoreQueryTest, RollbackPutsTheFileBackToTheLastCommit)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a numeric(5,0), m memo)"));
    db->ExecSQL(QStringLiteral("insert into t values (1, 'kept')"));
    db->StartTransaction();
    for (int i = 2; i <= 4; ++i)
        db->ExecSQL(QStringLiteral("insert into t values (%1, 'gone')").arg(i));
    db->ExecSQL(QStringLiteral("update t set m = 'changed' where a = 1"));
    // Uncommitted rows are seen by the same connection.
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where a > 1")), QStringList {"3"});
    db->Rollback();
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from t")), (std::vector<QStringList> {{"1", "kept"}}));
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where a = 3")), QStringList {"0"});
    const QByteArray bytes = FileBytes(Path(QStringLiteral("t.dbf")));
    const int dataOffset = quint8(bytes[8]) | (quint8(bytes[9]) << 8);
    const int recLen = quint8(bytes[10]) | (quint8(bytes[11]) << 8);
    // The undone records are cut off and the end mark follows the last committed one.
    ASSERT_EQ(bytes.size(), dataOffset + recLen + 1);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[dataOffset], ' ');
    EXPECT_EQ(bytes.back(), '\x1A');

    db->StartTransaction();
    db->ExecSQL(QStringLiteral("insert into t values (5, 'committed')"));
    db->Commit();
    db->Rollback();
    EXPECT_EQ(Column(*db, QStringLiteral("select a from t")), (QStringList {"1", "5"}));
}

// Inside a transaction writes wait in memory: the connection sees them, the files get them with
// a correct header at commit; a connection that goes away rolls its transaction back.
TEST_F(TStoreQueryTest, TransactionWritesReachTheFilesAtCommit)
{
    auto recordCount = [&] {
        const QByteArray bytes = FileBytes(Path(QStringLiteral("t.dbf")));
        return quint8(bytes[4]) | (quint8(bytes[5]) << 8);
    };
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a numeric(5,0), m memo)"));
    db->StartTransaction();
    for (int i = 1; i <= 3; ++i)
        db->ExecSQL(QStringLiteral("insert into t values (%1, 'memo %1')").arg(i));
    EXPECT_EQ(recordCount(), 0);
    EXPECT_EQ(Column(*db, QStringLiteral("select m from t where a = 2")), QStringList {"memo 2"});
    db->Commit();
    EXPECT_EQ(recordCount(), 3);
    {
        // Another connection reads the committed rows from the files.
        auto other = Connect(QStringLiteral("dfAuto"));
        EXPECT_EQ(Column(*other, QStringLiteral("select m from t")), (QStringList {"memo 1", "memo 2", "memo 3"}));
    }
    db->StartTransaction();
    db->ExecSQL(QStringLiteral("insert into t values (4, 'lost')"));
    db->ExecSQL(QStringLiteral("update t set m = 'lost too' where a = 1"));
    db.reset();
    auto again = Connect();
    EXPECT_EQ(Column(*again, QStringLiteral("select m from t")), (QStringList {"memo 1", "memo 2", "memo 3"}));
    EXPECT_EQ(Column(*again, QStringLiteral("select count(*) from t where m like 'lost%'")), QStringList {"0"});
}

TEST_F(TStoreQueryTest, WideTypesWithUseUnicode)
{
    // The table is created by a connection without UseUnicode; the second connection opens the
    // same folder with it.
    auto plain = Connect();
    plain->ExecSQL(QStringLiteral("create table u (c char(5), m memo)"));
    auto db = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
    db->SetDatabase(Folder());
    db->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
    // UseUnicode makes char fields read as wide strings and memos as wide memos.
    db->SetProviderOption(QStringLiteral("UseUnicode"), QStringLiteral("True"));
    db->Connect();
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into u values (:c, :m)"));
    insert.ParamByName(QStringLiteral("c")).SetText(QStringLiteral("Grüße"));
    // A wide memo arrives as UTF-16LE bytes.
    const QString memo = QStringLiteral("Zürich €");
    TDBParam& m = insert.ParamByName(QStringLiteral("m"));
    // The memo is handed over as the raw UTF-16 code units of the QString, two bytes per unit.
    m.SetBytes(QByteArray(reinterpret_cast<const char*>(memo.utf16()), memo.size() * 2));
    // The type is set after the bytes, so the memo is taken as wide text and not as ANSI bytes.
    m.SetDataType(TFieldType::ftWideMemo);
    insert.Execute();
    TDBQuery select(db.get());
    select.SetSQL(QStringLiteral("select * from u"));
    select.Open();
    // The same char(5) field reads as ftWideString on this connection, and "Grüße" comes back
    // intact.
    EXPECT_EQ(select.Field(0).DataType(), TFieldType::ftWideString);
    EXPECT_EQ(select.Field(1).DataType(), TFieldType::ftWideMemo);
    EXPECT_EQ(select.AsText(0), QStringLiteral("Grüße"));
    EXPECT_EQ(select.AsText(1), memo);
}

TEST_F(TStoreQueryTest, MetaData)
{
    auto db = Connect();
    db->ExecSQL(kCustomers);
    db->ExecSQL(QStringLiteral("create table other (x logical)"));
    auto open = [&](const QString& kind, const std::vector<std::pair<QString, QString>>& restrictions) {
        auto meta = std::make_unique<TDBMetaData>(db.get());
        meta->SetMetaDataKind(kind);
        for (const auto& [name, value] : restrictions)
            meta->SetRestriction(name, value);
        meta->Open();
        return meta;
    };
    auto rows = [](TDBMetaData& meta, const QStringList& columns) {
        std::vector<QStringList> result;
        for (; !meta.Eof(); meta.Next()) {
            QStringList row;
            for (const QString& column : columns)
                row << meta.FieldByName(column).AsString();
            result.push_back(row);
        }
        return result;
    };
    // The restrictions the dictionary passes; those a kind does not list filter nothing.
    auto tables = open(QStringLiteral("Tables"),
        {{"TABLE_CATALOG", Folder()}, {"TABLE_SCHEMA", ""}, {"TABLE_TYPE", "TABLE"}, {"TABLE_NAME", "CUSTOMERS"}});
    // TABLE_NAME "CUSTOMERS" matches the table stored as customers, and the empty TABLE_SCHEMA and
    // the TABLE_TYPE TABLE filter nothing out.
    EXPECT_EQ(rows(*tables, {"TABLE_CATALOG", "TABLE_NAME", "TABLE_TYPE"}),
        (std::vector<QStringList> {{Folder(), "customers", "TABLE"}}));

    auto columns = open(QStringLiteral("Columns"), {{"TABLE_SCHEMA", ""}, {"TABLE_NAME", "customers"}});
    EXPECT_EQ(rows(*columns,
                  {"TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE",
                      "NULLABLE"}),
        (std::vector<QStringList> {{"customers", "id", "1", "integer", "", "", "", "0"},
            {"customers", "name", "2", "varchar", "50", "", "", "1"},
            {"customers", "code", "3", "char", "6", "", "", "1"},
            {"customers", "amount", "4", "numeric", "", "12", "2", "1"},
            {"customers", "born", "5", "date", "", "", "", "1"}, {"customers", "note", "6", "memo", "", "", "", "1"}}));
    // A bracketed table name and an uppercase column name are both matched to the stored names.
    auto one = open(QStringLiteral("Columns"), {{"TABLE_NAME", "[customers]"}, {"COLUMN_NAME", "AMOUNT"}});
    EXPECT_EQ(rows(*one, {"COLUMN_NAME"}), (std::vector<QStringList> {{"amount"}}));

    // The primary key's tag in the production index.
    auto indexColumns = open(QStringLiteral("IndexColumns"), {{"TABLE_SCHEMA", ""}, {"TABLE_NAME", "customers"}});
    // The primary key appears as one index column: tag ID on field id, position 1, ascending.
    EXPECT_EQ(rows(*indexColumns, {"TABLE_NAME", "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION", "SORT_ORDER"}),
        (std::vector<QStringList> {{"customers", "ID", "id", "1", "A"}}));
    auto noIndexes = open(QStringLiteral("Indexes"), {{"TABLE_NAME", "other"}});
    EXPECT_TRUE(noIndexes->Eof());
    // A kind with no rows still has its columns, so UNIQUE can be found.
    EXPECT_NE(noIndexes->FindField(QStringLiteral("UNIQUE")), nullptr);
    auto kinds = open(QStringLiteral("MetaDataKinds"), {});
    // Nine metadata kinds are listed.
    EXPECT_EQ(rows(*kinds, {"METADATA_NAME"}).size(), 9u);
    auto constraints = open(QStringLiteral("Constraints"), {{"TABLE_NAME", "customers"}});
    // The PRIMARY KEY constraint is reported as an index, not as a constraint row.
    EXPECT_TRUE(constraints->Eof());

    TDBMetaData failing(db.get());
    // Constraints needs a TABLE_NAME restriction, and none is set on this object.
    failing.SetMetaDataKind(QStringLiteral("Constraints"));
    try {
        failing.Open();
        ADD_FAILURE() << "Constraints without TABLE_NAME";
    } catch (const TException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("TABLE_NAME restriction must be set"));
    }
    // The same object is reused with a kind the store does not offer.
    failing.SetMetaDataKind(QStringLiteral("StoredProcs"));
    try {
        failing.Open();
        ADD_FAILURE() << "stored procedures";
    } catch (const TException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unsupported metadata kind"));
    }
}

} // namespace

namespace {

// A table whose header counts -1 records: an insert goes after the two records in the file, and
// searches by index and by scan agree on where it went.
TEST_F(TStoreQueryTest, InsertAfterANegativeRecordCountIsFoundByIndexAndScan)
{
    {
        auto db = Connect();
        db->ExecSQL(QStringLiteral("create table neg (code char(3))"));
        db->ExecSQL(QStringLiteral("insert into neg (code) values ('a')"));
        db->ExecSQL(QStringLiteral("insert into neg (code) values ('b')"));
    }
    QFile file(Path(QStringLiteral("neg.dbf")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    // Four 0xFF bytes make the 32-bit record count -1 while the file still holds records a and b.
    file.write(QByteArray(4, '\xFF'));
    file.close();
    auto db = Connect();
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from neg where code = 'c'")), QStringList {"0"});
    db->ExecSQL(QStringLiteral("insert into neg (code) values ('c')"));
    // The new record goes after the two records in the file, as record 3.
    EXPECT_EQ(Column(*db, QStringLiteral("select rowid from neg where code = 'c'")), QStringList {"3"});
    // The || '' expression keeps the search off the index, so the scan must agree with the index
    // on record 3.
    EXPECT_EQ(Column(*db, QStringLiteral("select rowid from neg where code || '' = 'c'")), QStringList {"3"});
}

} // namespace

namespace {

// A header that claims two billion records: an indexed search reads the records the file holds
// and reserves no memory for the others.
TEST_F(TStoreQueryTest, IndexedSearchOnAHugeRecordCount)
{
    {
        auto db = Connect();
        db->ExecSQL(QStringLiteral("create table huge (code char(3))"));
        db->ExecSQL(QStringLiteral("insert into huge (code) values ('a')"));
        db->ExecSQL(QStringLiteral("insert into huge (code) values ('b')"));
    }
    QFile file(Path(QStringLiteral("huge.dbf")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    // Little-endian 0x7FFFFFFF is the largest positive 32-bit count, far beyond the two records in
    // the file.
    file.write(QByteArray("\xFF\xFF\xFF\x7F", 4));
    file.close();
    auto db = Connect();
    EXPECT_EQ(Column(*db, QStringLiteral("select rowid from huge where code = 'b'")), QStringList {"2"});
    // count(*) gives 2, the records the file really holds, not the count in the header.
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from huge")), QStringList {"2"});
}

} // namespace

namespace {

// The file of a table whatever the case of its extension.
QByteArray TableFileBytes(const QString& folder, const QString& fileName)
{
    // Compares each file name in the folder without case, so t.DBF and t.dbf are both found.
    for (const QString& entry : QDir(folder).entryList(QDir::Files)) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return FileBytes(folder + u'/' + entry);
    }
    // An empty array means no such file; the callers check that it is not empty before comparing.
    return {};
}

// Switches the file layer's fault seam off again, whatever a test step did.
struct TSeamReset {
    // Resetting in the destructor turns the fault off even when the test step throws or fails
    // early.
    ~TSeamReset() { TDBFFile::InjectFault(0, 0); }
};

// The converter's plain row insert runs without SQLite; the same values put through SQLite (the
// parameters in parentheses make the statement one it has to run) must give the same files,
// rows, changed-row counts and failures.
TEST_F(TStoreQueryTest, PlainInsertsWriteWhatSqliteWrites)
{
    auto db = Connect();
    const QString create = QStringLiteral(
        "create table %1 (c char(6), n numeric(8,2), i integer, d date, l logical, t datetime, m memo)");
    db->ExecSQL(create.arg(QStringLiteral("plain")));
    // Two tables with the same fields: plain gets the statements the store runs without SQLite,
    // viasql the same statements with parenthesised parameters.
    db->ExecSQL(create.arg(QStringLiteral("viasql")));
    struct TCase {
        const char* Insert; // %1: table, %2 and %3: what stands around each parameter
        std::function<void(TDBQuery&)> Set;
    };
    const std::vector<TCase> cases = {
        {"insert into %1 (c, n, i, d, l, t, m) values (%2:c%3, %2:n%3, %2:i%3, %2:d%3, %2:l%3, %2:t%3, %2:m%3)",
            [](TDBQuery& q) {
                // The char value has a NUL inside it (three characters), and the memo's ten bytes
                // hold one too; both paths must store them alike.
                q.ParamByName(QStringLiteral("c")).SetText(QString::fromUtf16(u"a\0b", 3));
                q.ParamByName(QStringLiteral("n")).SetText(QStringLiteral("12.5"));
                q.ParamByName(QStringLiteral("i")).SetDouble(7);
                q.ParamByName(QStringLiteral("d")).SetText(QStringLiteral("2021-02-03"));
                q.ParamByName(QStringLiteral("l")).SetInteger(1);
                q.ParamByName(QStringLiteral("t")).SetText(QStringLiteral("2021-02-03 04:05:06"));
                q.ParamByName(QStringLiteral("m")).SetBytes(QByteArray("memo\0bytes", 10));
            }},
        // Fields in another order and case, parameters in another case, fields left out (NULL).
        {"insert into [%1] ([M], N, [c]) values (%2:P3%3, %2:p2%3, %2:p1%3);",
            [](TDBQuery& q) {
                q.ParamByName(QStringLiteral("p1")).SetInteger(123);
                // A NaN double bound to a numeric field must be stored, or refused, in the same
                // way by both paths.
                q.ParamByName(QStringLiteral("p2")).SetDouble(std::nan(""));
                q.ParamByName(QStringLiteral("p3")).SetText(QStringLiteral("memo text"));
            }},
        {"insert into %1 (c, n, i, m) values (%2:c%3, %2:n%3, %2:i%3, %2:m%3)",
            [](TDBQuery& q) {
                // Every named field is set to NULL, so the row is all NULLs in both tables.
                for (const char* name : {"c", "n", "i", "m"})
                    q.ParamByName(QLatin1String(name)).SetNull();
            }},
        // Values the table refuses: the same message either way.
        {"insert into %1 (c, i) values (%2:c%3, %2:i%3)",
            [](TDBQuery& q) {
                q.ParamByName(QStringLiteral("c")).SetText(QStringLiteral("x"));
                // A text that is no number, bound to an integer field, must fail with the same
                // message in both paths.
                q.ParamByName(QStringLiteral("i")).SetText(QStringLiteral("not a number"));
            }},
        {"insert into %1 (d) values (%2:d%3)",
            [](TDBQuery& q) { q.ParamByName(QStringLiteral("d")).SetText(QStringLiteral("2021-13-45")); }},
    };
    for (const TCase& test : cases) {
        QString failures[2];
        // -1 stays when Execute throws, so a failure in one path and a count in the other cannot
        // compare equal.
        qint64 changed[2] = {-1, -1};
        for (int path = 0; path < 2; ++path) {
            TDBQuery insert(db.get());
            // Path 0 puts nothing around the parameters, for example "values (:c, :i)"; path 1
            // gives "values ((:c), (:i))", which the store hands to SQLite.
            insert.SetSQL(path == 0
                    ? QString::fromLatin1(test.Insert).arg(QStringLiteral("plain"), QString(), QString())
                    : QString::fromLatin1(test.Insert).arg(QStringLiteral("viasql"), "(", ")"));
            test.Set(insert);
            try {
                insert.Execute();
                changed[path] = insert.RowsAffected();
            } catch (const TException& error) {
                failures[path] = error.Message();
            }
        }
        // The message must be the same text in both paths.
        EXPECT_EQ(failures[0], failures[1]) << test.Insert;
        EXPECT_EQ(changed[0], changed[1]) << test.Insert;
    }
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from plain")), Rows(*db, QStringLiteral("select * from viasql")));
    // The connection is closed before the files are read, so the bytes are compared after it is
    // gone.
    db.reset();
    // Both the table file and the memo file must be byte for byte equal, and not empty.
    for (const char* extension : {".dbf", ".fpt"}) {
        const QByteArray plain = TableFileBytes(Folder(), QStringLiteral("plain") + QLatin1String(extension));
        EXPECT_FALSE(plain.isEmpty()) << extension;
        EXPECT_EQ(plain, TableFileBytes(Folder(), QStringLiteral("viasql") + QLatin1String(extension))) << extension;
    }
}

// The converter's keyed UPDATE runs without SQLite; the same statements put through SQLite (the
// parameters in parentheses make them ones it has to run) must change the same records in the
// same way and give the same changed-row counts and failures. The tables hold duplicate keys,
// NULLs, blanks, keys that differ in case or trailing blanks, numbers beyond a double and an
// int64, a deleted record and memos. Each path has its own folder, so messages naming the table
// can be compared as they are.
TEST_F(TStoreQueryTest, KeyedUpdatesChangeWhatSqliteChanges)
{
    // Each path has its own folder, so table file names and messages can be compared.
    const QString folders[2] = {Path(QStringLiteral("direct")), Path(QStringLiteral("viasql"))};
    std::unique_ptr<TDBConnection> dbs[2];
    for (int path = 0; path < 2; ++path) {
        ASSERT_TRUE(QDir().mkpath(folders[path]));
        // Visual FoxPro format, with a memo file.
        dbs[path] = Connect(QStringLiteral("dfVisualFoxPro"), folders[path]);
        TDBConnection& db = *dbs[path];
        db.ExecSQL(QStringLiteral("create table t (k char(8), n numeric(20,0), i integer, f numeric(12,2), "
                                  "b double, d date, v char(12), m memo)"));
        // Rows hold repeated and mixed-case keys, a key with inner blanks, an empty key, an
        // all-NULL row, 2^53 + 1, a number beyond int64, int64 max, a row deleted below and memos.
        for (const char* row : {"'a', 1, 1, 1.5, 0.1, '2020-01-01', 'r1', 'memo one'",
                 "'a', 1, 2, 2, 0.5, '2020-01-02', 'r2', 'memo two'", "'A', 2, 3, 3.25, 1e300, null, 'r3', null",
                 "'a  b', 9007199254740993, 4, -0.5, -0.0, '2020-01-02', 'r4', ''",
                 "'', 12345678901234567890, 5, 0, 1234567890123000000, '1999-12-31', 'r5', 'm5'",
                 "null, null, null, null, null, null, 'r6', 'm6'",
                 "'gone', 7, 7, 7, 7, '2020-01-07', 'r7', 'deleted below'",
                 "'big', 9223372036854775807, 8, 8, 8, '2020-01-08', 'r8', 'm8'"})
            db.ExecSQL(QStringLiteral("insert into t values (%1)").arg(QLatin1String(row)));
        // The 'gone' record stays in the file marked deleted, so a keyed update must not touch it.
        db.ExecSQL(QStringLiteral("delete from t where k = 'gone'"));
    }
    using TSet = std::function<void(TDBQuery&)>;
    // Each helper returns a setter that binds one named parameter, so a case is a list of such
    // setters.
    auto text = [](const char* name, const QString& value) {
        return [=](TDBQuery& q) { q.ParamByName(QLatin1String(name)).SetText(value); };
    };
    auto integer = [](const char* name, qint64 value) {
        return [=](TDBQuery& q) { q.ParamByName(QLatin1String(name)).SetInteger(value); };
    };
    auto real = [](const char* name, double value) {
        return [=](TDBQuery& q) { q.ParamByName(QLatin1String(name)).SetDouble(value); };
    };
    auto null = [](const char* name) { return [=](TDBQuery& q) { q.ParamByName(QLatin1String(name)).SetNull(); }; };
    struct TCase {
        const char* Update; // %1 and %2: what stands around each parameter
        std::vector<TSet> Set;
        bool FullDisk = false; // the first write fails
        std::function<void(const QString& folder)> Before; // what another program does first
        bool RolledBack = false; // run in a transaction that is rolled back
    };
    // Another program marks the first record deleted behind the keys' index.
    auto deleteFirst = [](const QString& folder) {
        // Opened on the folder passed in, so each path's table gets the same change.
        QFile file(folder + QStringLiteral("/t.dbf"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.read(10);
        // The header length in bytes 8 and 9 is where the first record, and its deletion flag,
        // begins.
        ASSERT_TRUE(file.seek(quint8(header[8]) | (quint8(header[9]) << 8)));
        // Writing '*' over the flag marks the first record deleted, behind the back of the
        // connection that still has the table open.
        ASSERT_EQ(file.write("*"), 1);
    };
    // A text with a non-ASCII letter, handed over as UTF-16 bytes.
    const QString wide = QStringLiteral("wide \u00e9");
    const std::vector<TCase> cases = {
        // Text keys: duplicates, case, trailing and inner blanks, empty, NULL, a deleted record.
        {"update [t] set [v]=%1:v%2,[m]=%1:m%2\r\nwhere [k]=%1:k%2 ",
            {text("v", "two a"), text("m", QStringLiteral("a memo longer than a block; ").repeated(6)), text("k", "a")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "upper"), text("k", "A")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "blank"), text("k", "a ")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "inner"), text("k", "a  b")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "empty"), text("k", "")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "null"), null("k")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "deleted"), text("k", "gone")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "number"), integer("k", 1)}},
        // Number keys as integers, doubles and text, beyond 2^53 and beyond an int64.
        {"update t set v=%1:v%2, m=%1:m%2 where n=%1:n%2", {text("v", "n1"), null("m"), integer("n", 1)}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "n1 real"), real("n", 1.0)}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "2^53+1"), integer("n", 9007199254740993)}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "2^53"), real("n", 9007199254740992.0)}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "int64 max"), integer("n", 9223372036854775807)}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "exact"), text("n", "12345678901234567890")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "near"), text("n", "12345678901234567891")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "as text"), text("n", "2")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "spaced"), text("n", " 1 ")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "exponent"), text("n", "2e0")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "no number"), text("n", "abc")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "text 2^53+1"), text("n", "9007199254740993.0")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "text max"), text("n", "9223372036854775807")}},
        {"update t set v=%1:v%2 where n=%1:n%2", {text("v", "with nul"), text("n", QString::fromUtf16(u"1\0x", 3))}},
        {"update t set v=%1:v%2 where f=%1:f%2", {text("v", "f int"), integer("f", 2)}},
        {"update t set v=%1:v%2 where f=%1:f%2", {text("v", "f real"), real("f", 3.25)}},
        {"update t set v=%1:v%2 where f=%1:f%2", {text("v", "f text"), text("f", "-0.50")}},
        {"update t set v=%1:v%2 where f=%1:f%2", {text("v", "f 2.00"), text("f", "2.00")}},
        {"update t set v=%1:v%2 where b=%1:b%2", {text("v", "b zero"), real("b", 0.0)}},
        // The double nearest 1234567890123000000 is 1234567890123000064 and reads as
        // 1.234567890123e+18: equal as numbers, not as decimal texts.
        {"update t set v=%1:v%2 where b=%1:b%2", {text("v", "b int"), integer("b", 1234567890123000064)}},
        {"update t set v=%1:v%2 where b=%1:b%2", {text("v", "b real"), real("b", 1234567890123000064.0)}},
        {"update t set v=%1:v%2 where b=%1:b%2", {text("v", "b big"), real("b", 1e300)}},
        {"update t set v=%1:v%2 where b=%1:b%2", {text("v", "b nan"), real("b", std::nan(""))}},
        {"update t set v=%1:v%2 where d=%1:d%2", {text("v", "date"), text("d", "2020-01-02")}},
        // Two keys, the key set to itself, values the table refuses, memos given as bytes and as
        // wide text, a full disk and a rolled back transaction.
        {"update t set v=%1:v%2 where k=%1:k%2 and i=%1:i%2", {text("v", "two keys"), text("k", "a"), integer("i", 2)}},
        {"update t set k=%1:k%2 where k=%1:k%2", {text("k", "A")}},
        {"update t set i=%1:i%2 where k=%1:k%2", {text("i", "not a number"), text("k", "a")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "much too long for the field"), text("k", "a")}},
        {"update t set m=%1:m%2 where i=%1:i%2",
            {[](TDBQuery& q) { q.ParamByName(QStringLiteral("m")).SetBytes(QByteArray("by\0tes", 6)); },
                integer("i", 3)}},
        {"update t set m=%1:m%2 where i=%1:i%2",
            {[=](TDBQuery& q) {
                 TDBParam& m = q.ParamByName(QStringLiteral("m"));
                 // Two bytes per UTF-16 unit, as in WideTypesWithUseUnicode; the type set after
                 // the bytes makes it a wide memo.
                 m.SetBytes(QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2));
                 m.SetDataType(TFieldType::ftWideMemo);
             },
                integer("i", 4)}},
        {"update t set v=%1:v%2, m=%1:m%2 where k=%1:k%2",
            {text("v", "full disk"), text("m", QString(600, u'x')), text("k", "a")}, true},
        {"update t set v=%1:v%2, m=%1:m%2 where k=%1:k%2", {text("v", "undone"), null("m"), text("k", "A")}, false,
            nullptr, true},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "after"), text("k", "a")}},
        {"update t set v=%1:v%2 where k=%1:k%2", {text("v", "other prog"), text("k", "a")}, false, deleteFirst},
    };
    // Every case runs in both paths, and the two tables must be the same after each case, so a
    // difference shows at the case that made it.
    for (const TCase& test : cases) {
        QString failures[2];
        qint64 changed[2] = {-1, -1};
        for (int path = 0; path < 2; ++path) {
            // A step that stands for another program runs before this path's update, on this
            // path's folder.
            if (test.Before)
                test.Before(folders[path]);
            TDBQuery update(dbs[path].get());
            // Path 0 leaves ":k" bare; path 1 turns it into "(:k)" so SQLite has to run the
            // statement.
            update.SetSQL(path == 0 ? QString::fromLatin1(test.Update).arg(QString(), QString())
                                    : QString::fromLatin1(test.Update).arg("(", ")"));
            for (const TSet& set : test.Set)
                set(update);
            // Created in each pass, so the fault armed below is switched off before the next path
            // or case.
            TSeamReset seam;
            // The first write fails with ENOSPC, as a full disk would.
            if (test.FullDisk)
                TDBFFile::InjectFault(1, ENOSPC);
            // The transaction is started after the parameters are bound and rolled back after
            // Execute, whether it threw or not.
            if (test.RolledBack)
                dbs[path]->StartTransaction();
            try {
                update.Execute();
                changed[path] = update.RowsAffected();
            } catch (const TException& error) {
                // The folder path in a message is replaced, so messages from the two folders
                // compare equal.
                failures[path] = QString(error.Message()).replace(folders[path], QLatin1String("<folder>"));
            }
            if (test.RolledBack)
                dbs[path]->Rollback();
        }
        EXPECT_EQ(failures[0], failures[1]) << test.Update;
        EXPECT_EQ(changed[0], changed[1]) << test.Update;
        // The whole table must be the same after each case, not only the count and failure.
        EXPECT_EQ(Rows(*dbs[0], QStringLiteral("select * from t")), Rows(*dbs[1], QStringLiteral("select * from t")))
            << test.Update;
    }
    // A case that changes nothing in either path would prove nothing.
    EXPECT_EQ(Column(*dbs[0], QStringLiteral("select v from t")),
        (QStringList {"other prog", "b big", "date", "b real", "r6", "text max"}));
    // Both connections are closed before the files are compared.
    for (auto& db : dbs)
        db.reset();
    for (const char* extension : {".dbf", ".fpt"}) {
        const QString fileName = QStringLiteral("t") + QLatin1String(extension);
        const QByteArray direct = TableFileBytes(folders[0], fileName);
        EXPECT_FALSE(direct.isEmpty()) << extension;
        EXPECT_EQ(direct, TableFileBytes(folders[1], fileName)) << extension;
    }
}

// Keyed updates in a transaction wait in memory like inserts: reading the rows they changed
// (as every keyed update does) must not write them out before the commit.
TEST_F(TStoreQueryTest, KeyedUpdatesInATransactionReachTheFileAtCommit)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a numeric(5,0), c char(10))"));
    for (int i = 1; i <= 3; ++i)
        db->ExecSQL(QStringLiteral("insert into t values (%1, 'old')").arg(i));
    const QByteArray committed = TableFileBytes(Folder(), QStringLiteral("t.dbf"));
    ASSERT_FALSE(committed.isEmpty());
    db->StartTransaction();
    TDBQuery update(db.get());
    update.SetSQL(QStringLiteral("update t set c = :c where a = :a"));
    // Record 2 is updated twice, with record 3 between, all inside the transaction.
    for (int a : {2, 3, 2}) {
        const QString text = QStringLiteral("new %1").arg(a);
        update.ParamByName(QStringLiteral("a")).SetInteger(a);
        update.ParamByName(QStringLiteral("c")).SetText(text);
        update.Execute();
        EXPECT_EQ(update.RowsAffected(), 1);
        // Reading the changed row inside the transaction returns the new text.
        EXPECT_EQ(Column(*db, QStringLiteral("select c from t where a = %1").arg(a)), QStringList {text});
    }
    // Before the commit the table file is byte for byte the committed state.
    EXPECT_EQ(TableFileBytes(Folder(), QStringLiteral("t.dbf")), committed);
    db->Commit();
    // A second connection opened after the commit reads the changed rows from the files.
    auto other = Connect(QStringLiteral("dfAuto"));
    EXPECT_EQ(Column(*other, QStringLiteral("select c from t")), (QStringList {"old", "new 2", "new 3"}));
}


// Numbers an int64 or a double cannot hold (BIGINT UNSIGNED, wide decimals) read back digit for
// digit, as text; the rest keep their integer or double. A keyed UPDATE binding the key as text
// finds its row through the index, and only its row, though SQLite compares both as one double.
TEST_F(TStoreQueryTest, NumbersBeyondInt64AndDoubleReadExactly)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table big ([k] numeric(20,0) not null, [x] integer, [d] numeric(32,10), "
                               "CONSTRAINT pk_big PRIMARY KEY([k]))"));
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into [big] ([k],[x],[d]) values (:k,:x,:d)"));
    insert.Prepare();
    // The keys include 2^64 - 1 and 2^64 - 2, which differ by one but are the same double, int64
    // max, and -(2^53 + 1), which an int64 holds but a double does not.
    const std::vector<QStringList> stored {{"18446744073709551615", "1", "123456789012345678901.1234567890"},
        {"12345678901234567891", "2", "-0.1234567890123456789"}, {"9223372036854775807", "3", "0.1000000000"},
        {"-9007199254740993", "4", "2.5000000000"}, {"18446744073709551614", "5", "<null>"}};
    for (const QStringList& row : stored) {
        insert.ParamByName(QStringLiteral("k")).SetText(row[0]);
        insert.ParamByName(QStringLiteral("x")).SetInteger(row[1].toLongLong());
        if (row[2] == "<null>")
            insert.ParamByName(QStringLiteral("d")).SetNull();
        else
            insert.ParamByName(QStringLiteral("d")).SetText(row[2]);
        insert.Execute();
    }
    // typeof shows the stored form: the keys beyond int64 are text; numeric(32,10) reads as a
    // double where one holds the value, and as text for 21 integer digits.
    EXPECT_EQ(Rows(*db, QStringLiteral("select k, typeof(k), d, typeof(d) from big order by x")),
        (std::vector<QStringList> {{"18446744073709551615", "text", "123456789012345678901.1234567890", "text"},
            {"12345678901234567891", "text", "-0.123456789", "real"},
            {"9223372036854775807", "integer", "0.1", "real"}, {"-9007199254740993", "integer", "2.5", "real"},
            {"18446744073709551614", "text", "<null>", "null"}}));

    TDBQuery update(db.get());
    update.SetSQL(QStringLiteral("update [big] set [x]=:x where [k]=:k"));
    update.Prepare();
    update.ParamByName(QStringLiteral("x")).SetInteger(10);
    // Bound as text, the key 2^64 - 1 must change only its own row and not 2^64 - 2, which is the
    // same double.
    update.ParamByName(QStringLiteral("k")).SetText(QStringLiteral("18446744073709551615"));
    update.Execute();
    EXPECT_EQ(update.RowsAffected(), 1);
    update.ParamByName(QStringLiteral("x")).SetInteger(30);
    // int64 max bound as text finds the row stored as an integer.
    update.ParamByName(QStringLiteral("k")).SetText(QStringLiteral("9223372036854775807"));
    update.Execute();
    EXPECT_EQ(update.RowsAffected(), 1);
    // x is 10 for 2^64 - 1 and still 5 for 2^64 - 2, so only one row was updated.
    EXPECT_EQ(Column(*db, QStringLiteral("select x from big where k = '18446744073709551615'")), QStringList {"10"});
    EXPECT_EQ(Column(*db, QStringLiteral("select x from big where k = '18446744073709551614'")), QStringList {"5"});
    EXPECT_EQ(Column(*db, QStringLiteral("select x from big where k = 9223372036854775807")), QStringList {"30"});
}

// A plain SELECT of a table is read by the store itself; the same SELECT with a condition runs
// through SQLite. Both give the same columns, records and values (NULLs, blanks, a deleted
// record, wide numbers, memos, a date field holding no date), and the same failure for a table
// whose memo file is gone. So does SELECT * FROM table WHERE 1=0, the question of its fields.
TEST_F(TStoreQueryTest, PlainSelectsReadWhatSqliteReads)
{
    // Nine columns, one of each kind the table holds.
    const QString fields = QStringLiteral("c, n, w, i, d, l, t, m, b");
    const auto describe = [](TDBQuery& query) {
        QStringList columns;
        for (int i = 0; i < query.FieldCount(); ++i) {
            const TDBFieldDef& def = query.Field(i).Def();
            // A field is described by name, type number, size, precision, scale, Required and
            // NullStoredAsZero, so any difference in its definition shows.
            columns << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                           .arg(def.Name)
                           .arg(int(def.DataType))
                           .arg(def.Size)
                           .arg(def.Precision)
                           .arg(def.Scale)
                           .arg(def.Required)
                           .arg(def.NullStoredAsZero);
        }
        return columns;
    };
    const auto compare = [&](TDBConnection& db, const QString& why) {
        const QString plain = QStringLiteral("select %1 from [mixed]").arg(fields);
        // The condition that holds for every row makes the same SELECT go through SQLite.
        const QString viaSql = plain + QStringLiteral(" where 1 = 1");
        TDBQuery a(&db);
        a.SetSQL(plain);
        a.Open();
        TDBQuery b(&db);
        b.SetSQL(viaSql);
        b.Open();
        EXPECT_EQ(describe(a), describe(b)) << why.toStdString();
        a.Close();
        b.Close();
        // The question of a table's fields, asked before every item, is answered without SQLite
        // too: the same columns (not the hidden null flags), and no row.
        const QString fieldsOnly = QStringLiteral("select * from [mixed] where 1=0");
        // Opens a query and gives back its field descriptions.
        const auto fieldsOf = [&](const QString& sql) {
            TDBQuery query(&db);
            query.SetSQL(sql);
            query.Open();
            return describe(query);
        };
        // The "1=0" form, the one answered without SQLite, must describe the same fields as "1 =
        // 2", which goes through SQLite.
        EXPECT_EQ(fieldsOf(fieldsOnly), fieldsOf(QStringLiteral("select * from [mixed] where 1 = 2"))) << why.toStdString();
        EXPECT_EQ(fieldsOf(fieldsOnly), fieldsOf(plain)) << why.toStdString();
        // The fields-only query gives no row.
        EXPECT_TRUE(Rows(db, fieldsOnly).empty()) << why.toStdString();
        const std::vector<QStringList> rows = Rows(db, plain);
        EXPECT_EQ(rows, Rows(db, viaSql)) << why.toStdString();
        return rows;
    };
    {
        auto db = Connect();
        db->ExecSQL(QStringLiteral("create table mixed (c char(6), n numeric(8,2), w numeric(20,0), i integer, d date, "
                                   "l logical, t datetime, m memo, b double)"));
        db->ExecSQL(QStringLiteral("insert into mixed values ('a\tb', 12.5, 12345678901234567891, 7, '2021-02-03', 1, "
                                   "'2021-02-03 04:05:06.789', 'memo text', 0.1)"));
        db->ExecSQL(QStringLiteral("insert into mixed values (null, null, null, null, null, null, null, null, null)"));
        db->ExecSQL(QStringLiteral("insert into mixed values ('', -0.5, -1, 0, '1900-01-01', 0, '2000-02-29 23:59:59', "
                                   "'', -1.5e300)"));
        db->ExecSQL(QStringLiteral("insert into mixed values ('gone', 1, 1, 1, '2021-12-31', 1, null, 'x', 1)"));
        db->ExecSQL(QStringLiteral("insert into mixed values ('Grüße', 99999.99, 0, -2147483648, '0001-01-01', null, "
                                   "'9999-12-31 23:59:59', 'line\r\nbreak', 2.5)"));
        db->ExecSQL(QStringLiteral("delete from mixed where c = 'gone'"));
        // Five rows were inserted and one deleted, leaving four.
        EXPECT_EQ(compare(*db, QStringLiteral("written")).size(), 4u);
    }
    // A date field holding no date is handed on as its text either way.
    QFile table(Path(QStringLiteral("mixed.dbf")));
    ASSERT_TRUE(table.open(QIODevice::ReadWrite));
    QByteArray bytes = table.readAll();
    // Dates are stored as eight digits, year, month and day; this finds the first row's date.
    const qsizetype at = bytes.indexOf("20210203");
    ASSERT_GE(at, 0);
    // Month 13, day 40: a date field holding no date.
    bytes.replace(at, 8, "20211340");
    table.seek(0);
    table.write(bytes);
    table.close();
    {
        auto db = Connect();
        // Field 4 is d, and both paths give the damaged text as it is.
        EXPECT_EQ(compare(*db, QStringLiteral("damaged date")).front().value(4), QStringLiteral("20211340"));
    }
    {
        auto db = Connect();
        // The connection is opened again after the option is set, so it connects with deleted
        // records included.
        db->SetProviderOption(QStringLiteral("IncludeDeleted"), QStringLiteral("True"));
        db->Disconnect();
        db->Connect();
        EXPECT_EQ(compare(*db, QStringLiteral("deleted included")).size(), 5u);
        // A table being read is in use either way: it cannot be dropped under the reader.
        for (const QString& condition : {QString(), QStringLiteral(" where 1 = 1")}) {
            TDBQuery reading(db.get());
            reading.SetSQL(QStringLiteral("select %1 from mixed").arg(fields) + condition);
            reading.Open();
            // Dropping fails in both cases, whichever path reads the table.
            EXPECT_TRUE(Failure(*db, QStringLiteral("drop table mixed")).contains(QStringLiteral("in use")))
                << condition.toStdString();
        }
    }
    // The memo file is removed so opening the table's memos must fail.
    ASSERT_TRUE(QFile::remove(Path(QStringLiteral("mixed.fpt"))));
    auto db = Connect();
    const QString plainFailure = Failure(*db, QStringLiteral("select %1 from mixed").arg(fields));
    EXPECT_TRUE(plainFailure.contains(QStringLiteral("memo file"))) << plainFailure.toStdString();
    // The plain read and the read through SQLite must give the same message.
    EXPECT_EQ(plainFailure, Failure(*db, QStringLiteral("select %1 from mixed where 1 = 1").arg(fields)));
}
} // namespace
