/*
 * Tests the MySQL provider of the database access layer against a running MariaDB test server,
 * through the fixture's shared Connection and its Server settings. Each test drives the connection
 * directly or through TDBQuery, TDBScript and TDBMetaData, and checks texts, field types, counts
 * and the exact wording of errors. The tests create and drop their own tables, so a leftover table
 * is dropped before it is created again. Some tests open a second connection with
 * NewMysqlTestConnection to watch from outside, to kill a session or to isolate one changed
 * setting. While a result still streams rows, the connection refuses other statements until that
 * query is closed or read to its end.
 */
#include "MysqlTestConnection.h"
#include "common/ErrorOf.h"
#include "common/TcpKeepAliveProbe.h"

#include "dbaccess/DBMetaData.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/DBScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

namespace {

class MysqlProviderTest : public TMysqlConnectionTest {
protected:
    // Returns the first column of the first row as text. "<no row>" marks an empty result and
    // "<null>" marks NULL, so an assertion can tell both apart from an empty string.
    QString Scalar(const QString& sql)
    {
        TDBQuery query(Connection.get());
        query.SetSQL(sql);
        query.Open();
        if (query.Eof())
            return QStringLiteral("<no row>");
        // IsNull is checked first because AsText gives an empty text for NULL (column "n" below
        // expects QString()), and that empty text could not be told apart from ''.
        return query.IsNull(0) ? QStringLiteral("<null>") : query.AsText(0);
    }
};

// The exact text that every statement refused on a busy connection must raise;
// OnlyOneResultStreamsAtATime compares four different callers against it.
const QString kBusyMessage = QStringLiteral(
    "Another query on this connection is still reading its rows; close it before running a new statement");

TEST_F(MysqlProviderTest, ConnectsOverTcpWithUtf8mb4)
{
    // Checks that the link runs over TCP, that client and results both use utf8mb4, and that the
    // database can be switched and a bad logon reported.
    EXPECT_TRUE(Connection->IsConnected());
    // The server's version text is printed when it is not a MariaDB server.
    EXPECT_TRUE(Connection->ServerVersion().contains(QLatin1String("MariaDB")))
        << Connection->ServerVersion().toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select concat(@@character_set_client, '/', @@character_set_results)")),
        QStringLiteral("utf8mb4/utf8mb4"));
    // A TCP client shows as host:port in the process list; a socket client as "localhost".
    EXPECT_TRUE(Scalar(QStringLiteral("select HOST from information_schema.PROCESSLIST where ID = CONNECTION_ID()"))
                    .contains(QLatin1Char(':')));
    // U+4E2D takes three UTF-8 bytes and U+1F600 takes four. char_length counts characters, so the
    // expected result is 2, not 7, and the four-byte character needs utf8mb4 on both sides.
    EXPECT_EQ(Scalar(QStringLiteral("select char_length('\u4E2D\U0001F600')")), QStringLiteral("2"));

    // The database can change while connected.
    Connection->SetDatabase(QStringLiteral("information_schema"));
    EXPECT_EQ(Scalar(QStringLiteral("select database()")), QStringLiteral("information_schema"));
    // Switching back to Server.Database leaves the connection as the fixture set it up.
    Connection->SetDatabase(Server.Database);
    EXPECT_EQ(Scalar(QStringLiteral("select database()")), Server.Database);

    Connection->Disconnect();
    EXPECT_FALSE(Connection->IsConnected());
    // The changed password is only used by the next Connect. A failed Connect must leave the
    // connection disconnected.
    Connection->SetPassword(QStringLiteral("wrong password"));
    // ErrorOf returns the message of whatever the lambda throws, so the server's error can be
    // checked by its prefix.
    EXPECT_TRUE(ErrorOf([&] { Connection->Connect(); }).startsWith(QLatin1String("Access denied for user")));
    EXPECT_FALSE(Connection->IsConnected());
}

// A statement asking for a local file gets nothing of the machine; a load statement of the program
// gets only its own stream, whatever file it names.
TEST_F(MysqlProviderTest, LocalFilesAreRefusedAndALoadReadsOnlyItsStream)
{
    // The table is dropped first so that a table left by an earlier interrupted run does not make
    // the create fail.
    Connection->ExecSQL(QStringLiteral("drop table if exists pv_local"));
    Connection->ExecSQL(QStringLiteral("create table pv_local (line text) engine=InnoDB"));
    const QString error = ErrorOf([&] {
        // A plain ExecSQL that asks for a local file must raise instead of reading the named path.
        Connection->ExecSQL(QStringLiteral("load data local infile '/etc/hostname' into table pv_local"));
    });
    EXPECT_TRUE(error.contains(QLatin1String("sends the server no local files"))) << error.toStdString();

    // Eight bytes forming two lines. The first is a, backslash, t, b, which the "escaped by"
    // clause turns into a real tab inside the one column. The second is backslash N, which the
    // same clause reads as NULL.
    const QByteArray rows("a\\tb\n\\N\n");
    // Counts the bytes already handed out, because the callback can be called several times with a
    // buffer of any size.
    qsizetype sent = 0;
    QStringList warnings;
    // The statement names /etc/hostname, but the rows come only from the callback. The test
    // expects exactly the two streamed lines to be stored.
    const qint64 stored = Connection->Session().LoadStream(
        QStringLiteral("load data local infile '/etc/hostname' into table pv_local character set utf8mb4 "
                       "fields terminated by '\\t' escaped by '\\\\' lines terminated by '\\n'"),
        [&](char* buffer, qsizetype size) {
            // Copies at most size bytes from where the last call stopped. Once all eight bytes are
            // sent, n is 0, and that is where the load is expected to end.
            const qsizetype n = std::min(size, rows.size() - sent);
            std::memcpy(buffer, rows.constData() + sent, std::size_t(n));
            sent += n;
            return n;
        },
        warnings);
    EXPECT_EQ(stored, 2);
    // Any warning, such as a badly converted value, fails the test; the warnings are joined with
    // '|' for the message.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'|').toStdString();
    // ifnull turns the NULL row into the text 'NULL'. The NULL row sorts first, so the result is
    // "NULL|a<tab>b".
    EXPECT_EQ(Scalar(QStringLiteral("select group_concat(ifnull(line, 'NULL') order by line separator '|') from pv_local")),
        QStringLiteral("NULL|a\tb"));
    // Outside the load the refusal holds again.
    EXPECT_FALSE(ErrorOf([&] {
        // Once LoadStream has returned, a plain load is refused again.
        Connection->ExecSQL(QStringLiteral("load data local infile '/etc/hostname' into table pv_local"));
    }).isEmpty());
    // The refused statement stored nothing: the count is still the 2 streamed rows.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from pv_local")), QStringLiteral("2"));
}

// A failed logon says what failed, where (host and port) and what to do, beside the client's words.
TEST_F(MysqlProviderTest, AFailedLogonNamesTheServerAndWhatToDo)
{
    // The fixture's connection is not used here; each case below gets a fresh connection, so only
    // one setting differs from the working one.
    Connection->Disconnect();
    // The host:port form that the error texts are expected to name.
    const QString at = Server.Host + u':' + QString::number(Server.Port);
    // A port nobody listens on (just freed).
    int freePort = 0;
    {
        // Binding port 0 on loopback (sin_port is zeroed by {}) lets the system choose a free
        // port. getsockname reads that port, and close frees it, so a connect to it should be
        // refused.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(probe, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), length), 0);
        ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
        freePort = ntohs(address.sin_port);
        close(probe);
    }
    // One logon failure: a label for the test output, the change made to a new connection before
    // Connect, and a fragment the error must contain.
    struct TCase {
        const char* What;
        std::function<void(TDBConnection&)> Change;
        QString Expected;
    };
    // Server down (refused port), wrong password, and unknown database. Each expected text names
    // the target and tells the user what to check.
    const TCase cases[] = {
        {"server down", [&](TDBConnection& c) { c.SetServer(QStringLiteral("127.0.0.1")); c.SetPort(freePort); },
            QStringLiteral("Cannot reach the MySQL server at 127.0.0.1:%1. Check that the server runs").arg(freePort)},
        {"wrong password", [](TDBConnection& c) { c.SetPassword(QStringLiteral("wrong password")); },
            QStringLiteral("refused the user name \"%1\" with this password: check the user name and the password").arg(Server.User)},
        {"no such database", [](TDBConnection& c) { c.SetDatabase(QStringLiteral("no_such_db_here")); },
            QStringLiteral("The database \"no_such_db_here\" does not exist on the MySQL server at %1").arg(at)},
    };
    for (const TCase& item : cases) {
        const std::unique_ptr<TDBConnection> connection = NewMysqlTestConnection(Server);
        item.Change(*connection);
        const QString error = ErrorOf([&] { connection->Connect(); });
        // contains, not equality, because the message also carries the client library's own words.
        EXPECT_TRUE(error.contains(item.Expected)) << item.What << ": " << error.toStdString();
        EXPECT_FALSE(connection->IsConnected()) << item.What;
    }
}

TEST_F(MysqlProviderTest, ALostLinkIsNoticedAndConnectOpensANewSession)
{
    // The session id of the fixture connection; killing it from a second connection simulates a
    // lost link.
    const QString id = Scalar(QStringLiteral("select connection_id()"));
    const std::unique_ptr<TDBConnection> killer = NewMysqlTestConnection(Server);
    killer->Connect();
    killer->ExecSQL(QStringLiteral("kill ") + id);
    // The next statement on the killed session must throw, and after that IsConnected must be
    // false, so the program learns that the link is gone.
    EXPECT_THROW(Scalar(QStringLiteral("select 1")), TDBException);
    EXPECT_FALSE(Connection->IsConnected());
    Connection->Connect();
    EXPECT_TRUE(Connection->IsConnected());
    // A new Connect gets a new server session, so its id differs from the killed one.
    EXPECT_NE(Scalar(QStringLiteral("select connection_id()")), id);
}

// A server that vanishes without closing the link (host off, network cut) must fail the waiting
// read within minutes, not after the system's two-hour keep-alive idle time.
TEST_F(MysqlProviderTest, ProbesAQuietLinkSoAVanishedServerIsNoticed)
{
    // KeepAliveOfSocketsTo reports the keep-alive state of the sockets it finds connected to the
    // server's port. Exactly one is expected: the fixture's connection.
    const std::vector<TKeepAliveState> sockets = KeepAliveOfSocketsTo(Server.Port);
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].On, 1);
    EXPECT_GT(sockets[0].IdleSeconds, 0);
    // Keep-alive must be on, with an idle time between 1 and 60 seconds, so a silent peer is
    // probed well before the two-hour default.
    EXPECT_LE(sockets[0].IdleSeconds, 60);
}

TEST_F(MysqlProviderTest, ReadsEveryColumnKindAsTextWithItsFieldType)
{
    Exec(QStringLiteral("drop table if exists dbaccess_kinds"));
    // One column for each kind the provider maps, plus a nullable int that stays NULL.
    Exec(QStringLiteral(
        "create table dbaccess_kinds (i int, bi bigint unsigned, ti tinyint, d decimal(10,2), f double, dt date, "
        "tm time, ts datetime(3), c char(4), v varchar(20), tx text, b varbinary(4), bl blob, bt bit(1), bt12 bit(12), "
        "e enum('a','bb'), n int null) default charset utf8mb4"));
    // Edge values: 2^64-1 for the unsigned bigint, a leap day, a millisecond fraction, an astral
    // character, an embedded newline, zero bytes inside binary data, and a 12-bit pattern.
    Exec(QStringLiteral(
        "insert into dbaccess_kinds values (1, 18446744073709551615, -5, 12.50, 0.1, '2024-02-29', '10:20:30', "
        "'2024-02-29 10:20:30.125', 'ab', 'Gr\u00FC\u00DFe \U0001F600', 'line1\\nline2', X'00AB', X'FF00', b'1', "
        "b'101010101010', 'bb', NULL)"));
    TDBQuery query(Connection.get());
    query.SetSQL(QStringLiteral("select * from dbaccess_kinds"));
    query.Open();
    ASSERT_TRUE(query.Active());
    ASSERT_FALSE(query.Eof());
    // Record numbers count from 1: the first row after Open is record 1.
    EXPECT_EQ(query.RecNo(), 1);

    struct TExpected {
        const char* Name;
        TFieldType Type;
        QString Text;
    };
    // bigint unsigned maps to ftFMTBcd, so 2^64-1 keeps all 20 digits. bit(1) maps to ftBoolean.
    // bit(12) 101010101010 is read as the number 2048+512+128+32+8+2 = 2730. An enum reads as a
    // string.
    const TExpected expected[] = {
        {"i", TFieldType::ftInteger, QStringLiteral("1")},
        {"bi", TFieldType::ftFMTBcd, QStringLiteral("18446744073709551615")},
        {"ti", TFieldType::ftInteger, QStringLiteral("-5")},
        {"d", TFieldType::ftFMTBcd, QStringLiteral("12.50")},
        {"f", TFieldType::ftFloat, QStringLiteral("0.1")},
        {"dt", TFieldType::ftDate, QStringLiteral("2024-02-29")},
        {"tm", TFieldType::ftTime, QStringLiteral("10:20:30")},
        {"ts", TFieldType::ftDateTime, QStringLiteral("2024-02-29 10:20:30.125")},
        {"c", TFieldType::ftFixedChar, QStringLiteral("ab")},
        {"v", TFieldType::ftString, QStringLiteral("Gr\u00FC\u00DFe \U0001F600")},
        {"tx", TFieldType::ftMemo, QStringLiteral("line1\nline2")},
        {"b", TFieldType::ftVarBytes, QString::fromLatin1("\x00\xAB", 2)},
        {"bl", TFieldType::ftBlob, QString::fromLatin1("\xFF\x00", 2)},
        {"bt", TFieldType::ftBoolean, QStringLiteral("1")},
        {"bt12", TFieldType::ftLargeint, QStringLiteral("2730")},
        {"e", TFieldType::ftString, QStringLiteral("bb")},
        {"n", TFieldType::ftInteger, QString()},
    };
    // The loop indexes expected by column position, so the column count must match first.
    ASSERT_EQ(query.FieldCount(), int(std::size(expected)));
    for (int i = 0; i < query.FieldCount(); ++i) {
        const TDBField& field = query.Field(i);
        EXPECT_EQ(field.FieldName(), QLatin1String(expected[i].Name));
        // Types are compared as their names so that a failure prints readable names.
        EXPECT_EQ(FieldTypeToText(field.DataType()), FieldTypeToText(expected[i].Type)) << expected[i].Name;
        EXPECT_EQ(query.AsText(i), expected[i].Text) << expected[i].Name;
    }
    // "V" finds column "v", so lookup by name ignores case. Size is the declared length: 20 for
    // varchar(20) and 4 for char(4).
    EXPECT_EQ(query.FieldByName(QStringLiteral("V")).Size(), 20);
    EXPECT_EQ(query.FieldByName(QStringLiteral("c")).Size(), 4);
    EXPECT_EQ(query.FieldByName(QStringLiteral("d")).Def().Precision, 10);
    EXPECT_EQ(query.FieldByName(QStringLiteral("d")).Def().Scale, 2);
    // AsBytes returns the raw value, including a zero byte that a text conversion could cut short.
    EXPECT_EQ(query.FieldByName(QStringLiteral("b")).AsBytes(), QByteArray("\x00\xAB", 2));
    EXPECT_TRUE(query.FieldByName(QStringLiteral("n")).IsNull());
    EXPECT_FALSE(query.FieldByName(QStringLiteral("c")).IsNull());
    EXPECT_EQ(ErrorOf([&] { query.FieldByName(QStringLiteral("nope")); }), QStringLiteral("Field 'nope' not found"));

    // Moving past the single row sets Eof but keeps RecNo at 1. Reading a field then raises,
    // because there is no current record.
    query.Next();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(ErrorOf([&] { query.AsText(0); }), QStringLiteral("The data set has no current record"));
    Exec(QStringLiteral("drop table dbaccess_kinds"));
}

// A result with a FLOAT column is read through the binary protocol: every other value must read
// as the text protocol gives it, long values included (they outgrow the first buffer).
TEST_F(MysqlProviderTest, ExactFloatsKeepTheFloatAndReadEveryOtherValueAsText)
{
    Exec(QStringLiteral("drop table if exists dbaccess_exact"));
    // FLOAT is the column that ExactFloats changes. The other columns cover the edges of their
    // types and the long values that must be read back whole.
    Exec(QStringLiteral(
        "create table dbaccess_exact (id int, f float, d double, dc decimal(12,3), dt date, ts datetime(6), "
        "tm time, tm6 time(6), v varchar(20), tx mediumtext, b varbinary(8), bl mediumblob, bt bit(12), e enum('a','bb'), "
        "u bigint unsigned) default charset utf8mb4"));
    // Row 1 holds 2^24 as a float, the TIME minimum -838:59:59, and 60000 repeats of a
    // two-character text (120000 characters). Row 2 holds the lowest double, a negative sub-second
    // time, and 70000 blob bytes. Row 3 is NULL everywhere except id.
    Exec(QStringLiteral(
        "insert into dbaccess_exact values "
        "(1, 16777216, 0.1138807140643681, -12.5, '0001-01-01', '9999-12-31 23:59:59.999999', '-838:59:59', "
        "'838:59:59.000001', 'Gr\u00FC\u00DFe', repeat('x\u00E9', 60000), X'00FF', X'', b'101010101010', 'bb', "
        "18446744073709551615), "
        "(2, 123456.703125, -1.7976931348623157e308, 0, '1900-01-01', '1899-12-30 00:00:00', '00:00:00', "
        "'-00:00:00.5', '', '', X'', repeat(X'FE', 70000), b'0', 'a', 0), "
        "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
    // The same select is first read the default way, and its null flags and texts become the
    // expected values.
    const QString sql = QStringLiteral("select * from dbaccess_exact order by id");
    TDBQuery text(Connection.get());
    text.SetSQL(sql);
    text.Open();
    std::vector<std::vector<std::pair<bool, QString>>> expected;
    for (; !text.Eof(); text.Next()) {
        auto& row = expected.emplace_back();
        for (int i = 0; i < text.FieldCount(); ++i)
            row.emplace_back(text.Field(i).IsNull(), text.AsText(i));
    }
    text.Close();
    ASSERT_EQ(expected.size(), 3u);
    // Only the FLOAT column may differ. Its expected text is the shortest one that reads back to
    // the same float: for example 123456.703125 shows as "123456.7".
    expected[0][1].second = QStringLiteral("16777216");
    expected[1][1].second = QStringLiteral("123456.7");
    // The default read keeps the server's own text for the double. The binary read gives the
    // shortest form, with an explicit "+" in the exponent.
    EXPECT_EQ(expected[1][2].second, QStringLiteral("-1.7976931348623157e308"));
    expected[1][2].second = QStringLiteral("-1.7976931348623157e+308"); // the shortest form, as read back

    TDBQuery exact(Connection.get());
    // ExactFloats is set on this query only, before Open, and switches it to the binary protocol
    // described above.
    exact.SetProviderOption(QStringLiteral("ExactFloats"), QStringLiteral("True"));
    exact.SetSQL(sql);
    exact.Open();
    // The row index and Next advance together. The assertion makes sure the binary read also
    // returns three rows.
    for (std::size_t r = 0; r < expected.size(); ++r, exact.Next()) {
        ASSERT_FALSE(exact.Eof()) << r;
        for (int i = 0; i < exact.FieldCount(); ++i) {
            // Null flags are compared as well as texts, so that '' in row 2 and NULL in row 3 stay
            // different.
            EXPECT_EQ(exact.Field(i).IsNull(), expected[r][std::size_t(i)].first) << r << " " << i;
            EXPECT_EQ(exact.AsText(i), expected[r][std::size_t(i)].second)
                << "row " << r << " column " << exact.Field(i).FieldName().toStdString();
        }
    }
    EXPECT_TRUE(exact.Eof());
    exact.Close();

    // Closed before its end, the result leaves the session free for the next statement.
    exact.Open();
    exact.Close();
    Exec(QStringLiteral("drop table dbaccess_exact"));
}

TEST_F(MysqlProviderTest, NamedParametersBindEveryKindAsSafeLiterals)
{
    Exec(QStringLiteral("drop table if exists dbaccess_params"));
    Exec(QStringLiteral("create table dbaccess_params (id int primary key, t varchar(100), d double, b varbinary(10), "
                        "n int null) default charset utf8mb4"));
    TDBQuery insert(Connection.get());
    // A backquoted table name and five named parameters; ParamCount must find all five.
    insert.SetSQL(QStringLiteral("insert into `dbaccess_params` (id, t, d, b, n) values (:id, :t, :d, :b, :n)"));
    ASSERT_EQ(insert.ParamCount(), 5);
    // Executing before any value is set names the first parameter without a value.
    EXPECT_EQ(ErrorOf([&] { insert.Execute(); }), QStringLiteral("No value for parameter \"id\""));
    EXPECT_EQ(
        ErrorOf([&] { insert.ParamByName(QStringLiteral("zz")); }), QStringLiteral("Parameter \"zz\" not found"));
    insert.Prepare();
    EXPECT_TRUE(insert.Prepared());

    struct TRow {
        QString Text;
        double Double;
        QByteArray Bytes;
    };
    // The texts mix quotes, backslashes, a comment marker, a text that looks like a parameter and
    // a '?' inside a value. They also include an astral character and a null QString, and the byte
    // values include a zero byte and an empty array.
    const TRow rows[] = {
        {QStringLiteral("O'Brien \\x \\' --"), 1.5, QByteArray("\x00\x27\x5C", 3)},
        {QStringLiteral("it's :not_a_param ?"), -2.25e-300, QByteArray()},
        {QStringLiteral("\U0001F600 \u00E9"), 123456789.125, QByteArray("\xFF", 1)},
        {QString(), 0, QByteArray("x")},
    };
    for (int i = 0; i < int(std::size(rows)); ++i) {
        // "ID" sets parameter "id": lookup by name ignores case.
        insert.ParamByName(QStringLiteral("ID")).SetInteger(i);
        insert.ParamByName(QStringLiteral("t")).SetText(rows[i].Text);
        insert.ParamByName(QStringLiteral("d")).SetDouble(rows[i].Double);
        insert.ParamByName(QStringLiteral("b")).SetBytes(rows[i].Bytes);
        // Clear makes n NULL for every row, which the select below checks.
        insert.ParamByName(QStringLiteral("n")).Clear();
        insert.Execute();
        EXPECT_EQ(insert.RowsAffected(), 1);
    }

    TDBQuery select(Connection.get());
    // ':id' inside quotes stays literal, and :id and :ID are the same parameter, so ParamCount is
    // 1.
    select.SetSQL(QStringLiteral("select t, d, b, n, ':id' from dbaccess_params where id = :id or id = :ID"));
    EXPECT_EQ(select.ParamCount(), 1);
    for (int i = 0; i < int(std::size(rows)); ++i) {
        // The id is bound as text; the server compares it with the int column.
        select.ParamByName(QStringLiteral("id")).SetText(QString::number(i));
        select.Open();
        ASSERT_FALSE(select.Eof()) << i;
        EXPECT_EQ(select.AsText(0), rows[i].Text) << i;
        // The double must read back exactly, including -2.25e-300, so it must be written with full
        // precision.
        EXPECT_EQ(select.Field(1).AsFloat(), rows[i].Double) << i;
        EXPECT_EQ(select.AsBytes(2), rows[i].Bytes) << i;
        EXPECT_TRUE(select.IsNull(3));
        EXPECT_EQ(select.AsText(4), QStringLiteral(":id"));
    }

    // Quotes are doubled instead of backslashed when the server takes backslashes literally.
    Exec(QStringLiteral("set session sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"));
    insert.ParamByName(QStringLiteral("id")).SetInteger(10);
    insert.ParamByName(QStringLiteral("t")).SetText(QStringLiteral("a\\'b''"));
    insert.Execute();
    EXPECT_EQ(Scalar(QStringLiteral("select t from dbaccess_params where id = 10")), QStringLiteral("a\\'b''"));
    Exec(QStringLiteral("drop table dbaccess_params"));
}

TEST_F(MysqlProviderTest, RowsAffectedCountsMatchedRows)
{
    Exec(QStringLiteral("drop table if exists dbaccess_affected"));
    Exec(QStringLiteral("create table dbaccess_affected (id int primary key, v varchar(10))"));
    TDBQuery query(Connection.get());
    // Runs one statement on the same query object and returns its RowsAffected.
    const auto run = [&](const char* sql) {
        query.SetSQL(QString::fromLatin1(sql));
        query.Execute();
        return query.RowsAffected();
    };
    EXPECT_EQ(run("insert into dbaccess_affected values (1,'a'),(2,'b'),(3,'c')"), 3);
    // An update that matches a row but changes nothing still reports it: "no row" means "no such row".
    EXPECT_EQ(run("update dbaccess_affected set v = 'a' where id = 1"), 1);
    EXPECT_EQ(run("update dbaccess_affected set v = 'z' where id = 99"), 0);
    // A duplicate key whose update changes nothing also reports 1, by the same matched-row rule.
    EXPECT_EQ(run("insert into dbaccess_affected values (1,'a') on duplicate key update v = 'a'"), 1);
    EXPECT_EQ(run("delete from dbaccess_affected where id > 1"), 2);
    // A select run through Execute reports -1 and leaves the query active, so it is closed before
    // the drop.
    EXPECT_EQ(run("select * from dbaccess_affected"), -1);
    EXPECT_TRUE(query.Active());
    query.Close();
    Exec(QStringLiteral("drop table dbaccess_affected"));
}

// A statement's columns, asked for twice in a row, are described once by the server, and so are
// a table's asked for with and without a condition and limit that return no row; any statement
// run between (here one that changes the table) has them described again.
TEST_F(MysqlProviderTest, ColumnsAskedForAgainAreDescribedAgainOnlyAfterAnotherStatement)
{
    Exec(QStringLiteral("drop table if exists dbaccess_columns"));
    Exec(QStringLiteral("create table dbaccess_columns (id int, v varchar(10))"));
    bool noRows = false;
    // std::exchange returns the old flag and flips it. The first call is plain, the second adds
    // "where 1=0 LIMIT 0", and the third is plain again.
    const auto columns = [&] {
        TDBQuery query(Connection.get());
        query.OpenForColumns(QStringLiteral("select * from `dbaccess_columns`")
            + (std::exchange(noRows, !noRows) ? QStringLiteral(" where 1=0\nLIMIT 0") : QString()));
        return query.FieldNames();
    };
    const auto prepared = [&] {
        // COM_STMT_PREPARE counts the statements the server prepared in this session, so each
        // fresh description of columns adds one.
        return Scalar(QStringLiteral("select variable_value from information_schema.session_status "
                                     "where variable_name = 'COM_STMT_PREPARE'"))
            .toInt();
    };
    const int before = prepared();
    EXPECT_EQ(columns(), QStringList({"id", "v"}));
    EXPECT_EQ(columns(), QStringList({"id", "v"}));
    // Both the plain form and the no-row form of the select cost only one prepare between them.
    EXPECT_EQ(prepared(), before + 1);
    // A statement run in between makes the next request describe the columns again, and it sees
    // the new column w.
    Exec(QStringLiteral("alter table dbaccess_columns add w int"));
    EXPECT_EQ(columns(), QStringList({"id", "v", "w"}));
    Exec(QStringLiteral("drop table dbaccess_columns"));
}

TEST_F(MysqlProviderTest, TransactionsCommitAndRollBack)
{
    Exec(QStringLiteral("drop table if exists dbaccess_tx"));
    Exec(QStringLiteral("create table dbaccess_tx (id int) engine=InnoDB"));
    Connection->StartTransaction();
    EXPECT_TRUE(Connection->InTransaction());
    // A second StartTransaction raises instead of nesting or silently committing the first.
    EXPECT_EQ(ErrorOf([&] { Connection->StartTransaction(); }),
        QStringLiteral("A transaction is already active on this connection"));
    Exec(QStringLiteral("insert into dbaccess_tx values (1), (2)"));
    // Rollback undoes both inserted rows, so the count is 0.
    Connection->Rollback();
    EXPECT_FALSE(Connection->InTransaction());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dbaccess_tx")), QStringLiteral("0"));

    Connection->StartTransaction();
    Exec(QStringLiteral("insert into dbaccess_tx values (3)"));
    Connection->Commit();
    // Commit with no transaction open is allowed.
    Connection->Commit(); // nothing to commit: no error
    // A second session sees only committed data, so its count proves the commit of row 3.
    const std::unique_ptr<TDBConnection> other = NewMysqlTestConnection(Server);
    other->Connect();
    TDBQuery count(other.get());
    count.SetSQL(QStringLiteral("select count(*) from dbaccess_tx"));
    count.Open();
    EXPECT_EQ(count.AsText(0), QStringLiteral("1"));
    count.Close();

    // A transaction left open when the connection goes is rolled back by the server.
    Connection->StartTransaction();
    Exec(QStringLiteral("insert into dbaccess_tx values (4)"));
    // Disconnect with an open transaction clears InTransaction. The count from the other session
    // stays 1, so row 4 was never committed.
    Connection->Disconnect();
    EXPECT_FALSE(Connection->InTransaction());
    count.Open();
    EXPECT_EQ(count.AsText(0), QStringLiteral("1"));
    count.Close();
    // Dropped through the other connection, because the fixture's connection is now disconnected.
    other->ExecSQL(QStringLiteral("drop table dbaccess_tx"));
}

TEST_F(MysqlProviderTest, OnlyOneResultStreamsAtATime)
{
    TDBQuery reader(Connection.get());
    // seq_1_to_1000 is a MariaDB sequence table with the values 1 to 1000. After one Next the
    // current value is 2, and the rest of the result is still streaming.
    reader.SetSQL(QStringLiteral("select seq from seq_1_to_1000"));
    reader.Open();
    reader.Next();
    EXPECT_EQ(reader.AsText(0), QStringLiteral("2"));

    TDBQuery other(Connection.get());
    other.SetSQL(QStringLiteral("select 1"));
    // Opening another query, ExecSQL, StartTransaction and a metadata list are all refused with
    // the same busy text.
    EXPECT_EQ(ErrorOf([&] { other.Open(); }), kBusyMessage);
    EXPECT_EQ(ErrorOf([&] { Connection->ExecSQL(QStringLiteral("do 1")); }), kBusyMessage);
    EXPECT_EQ(ErrorOf([&] { Connection->StartTransaction(); }), kBusyMessage);
    TDBMetaData meta(Connection.get());
    meta.SetMetaDataKind(QStringLiteral("Tables"));
    EXPECT_EQ(ErrorOf([&] { meta.Open(); }), kBusyMessage);
    // The first result is untouched by the refused statements.
    reader.Next();
    EXPECT_EQ(reader.AsText(0), QStringLiteral("3"));

    // Closing early frees the connection.
    reader.Close();
    // After Close the same connection accepts the other query.
    other.Open();
    EXPECT_EQ(other.AsText(0), QStringLiteral("1"));
    // A result whose last row is current holds the connection no longer.
    EXPECT_EQ(Connection->ExecSQL(QStringLiteral("do 1")), 0);
    EXPECT_EQ(other.AsText(0), QStringLiteral("1"));
    EXPECT_TRUE(other.Active());

    // So does reading to the end, while the query stays open at its end.
    reader.Open();
    qint64 rows = 0;
    for (; !reader.Eof(); reader.Next())
        ++rows;
    EXPECT_EQ(rows, 1000);
    EXPECT_EQ(reader.RecNo(), 1000);
    EXPECT_TRUE(reader.Active());
    other.Open();
    EXPECT_EQ(other.AsText(0), QStringLiteral("1"));

    // A disconnect closes what is open; the connection can be used again afterwards.
    reader.Open();
    // Disconnect closes every open query on the connection, and Connect makes it usable again.
    Connection->Disconnect();
    EXPECT_FALSE(reader.Active());
    EXPECT_FALSE(other.Active());
    Connection->Connect();
    reader.Open();
    EXPECT_EQ(reader.AsText(0), QStringLiteral("1"));

    // A query outliving its connection is left without one.
    Connection.reset();
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(reader.Connection(), nullptr);
    EXPECT_EQ(ErrorOf([&] { reader.Open(); }), QStringLiteral("No connection is set"));
}

TEST_F(MysqlProviderTest, RecordCountIsTakenBeforeTheRowsStream)
{
    TDBQuery query(Connection.get());
    // Record counting must be switched on before Open; the count is taken before the rows start to
    // stream.
    query.SetQueryRecCount(true);
    // seq > 3 leaves the values 4 to 10, so 7 rows. The trailing comment and the bound parameter
    // must not disturb the count.
    query.SetSQL(QStringLiteral("select seq from seq_1_to_10 where seq > :m -- trailing comment"));
    query.ParamByName(QStringLiteral("m")).SetInteger(3);
    query.Open();
    EXPECT_EQ(query.RecordCount(), 7);
    EXPECT_EQ(query.AsText(0), QStringLiteral("4"));

    // A derived table with a trailing semicolon counts its 5 rows.
    query.SetSQL(QStringLiteral("select x.seq from (select seq from seq_1_to_5) x;"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 5);

    // A show statement can be opened and read, but asking for its count throws.
    query.SetSQL(QStringLiteral("show variables like 'version'"));
    query.Open();
    EXPECT_FALSE(query.Eof());
    EXPECT_THROW(query.RecordCount(), TException);

    // A count that fails leaves the statement's own error to the statement.
    query.SetSQL(QStringLiteral("select no_such_column from seq_1_to_3"));
    // If the count fails, the statement's own error is what reaches the caller.
    EXPECT_TRUE(ErrorOf([&] { query.Open(); }).startsWith(QLatin1String("Unknown column 'no_such_column'")));

    // With counting off, RecordCount raises instead of returning a guess.
    query.SetQueryRecCount(false);
    query.SetSQL(QStringLiteral("select seq from seq_1_to_3"));
    query.Open();
    EXPECT_EQ(ErrorOf([&] { query.RecordCount(); }),
        QStringLiteral("The number of records is not known; record counting is off"));
}

TEST_F(MysqlProviderTest, ScriptRunsStatementsInOrderAndKeepsTheLastResultOpen)
{
    Exec(QStringLiteral("drop table if exists dbaccess_script"));
    Exec(QStringLiteral("drop procedure if exists dbaccess_proc"));
    // The script mixes three comment styles, a semicolon inside a literal, a doubled quote, and a
    // DELIMITER switch so that the procedure body keeps its semicolon.
    const QString script
        = QStringLiteral("-- set up; with comments\n"
                         "create table dbaccess_script (id int, v varchar(20));\n"
                         "insert into dbaccess_script values (1, 'a;b'), (2, 'it''s'); # two rows\n"
                         "/* a result in the middle is closed before the next statement */\n"
                         "select * from dbaccess_script;\n"
                         "update dbaccess_script set v = concat(v, '!') where id > 0;\n"
                         "DELIMITER //\n"
                         "create procedure dbaccess_proc() begin select count(*) from dbaccess_script; end//\n"
                         "DELIMITER ;\n"
                         "call dbaccess_proc();\n"
                         "select v from dbaccess_script order by id;\n");
    TDBQuery query(Connection.get());
    TDBScript runner(Connection.get());
    // The script's results go into query, which stays open on the last result.
    runner.SetDataSet(&query);
    runner.SetSQL(script);
    QStringList done;
    // Takes the last line of each statement, because leading comment lines belong to the statement
    // text. The first 12 characters, the affected count and a rows marker are recorded.
    runner.SetAfterStatement([&done](const QString& statement, qint64 affected, bool rows) {
        done.append(statement.section(QLatin1Char('\n'), -1).left(12) + QLatin1Char('|') + QString::number(affected)
            + (rows ? QStringLiteral("|rows") : QString()));
    });
    EXPECT_TRUE(runner.Execute());
    // Statements that return rows report -1. The create statements report 0, and the insert and
    // the update report 2 each.
    EXPECT_EQ(done,
        (QStringList {QStringLiteral("create table|0"), QStringLiteral("insert into |2"),
            QStringLiteral("select * fro|-1|rows"), QStringLiteral("update dbacc|2"), QStringLiteral("create proce|0"),
            QStringLiteral("call dbacces|-1|rows"), QStringLiteral("select v fro|-1|rows")}));
    // The -1 of the result statements is not added: 2 inserted plus 2 updated gives 4.
    EXPECT_EQ(runner.TotalRowsAffected(), 4);
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.AsText(0), QStringLiteral("a;b!"));
    query.Next();
    EXPECT_EQ(query.AsText(0), QStringLiteral("it's!"));
    query.Next();
    EXPECT_TRUE(query.Eof());

    // A failing statement: the default raises with the server's text after the earlier ones ran.
    runner.SetAfterStatement(nullptr);
    // The second statement fails. With no handler, Execute raises after the first statement has
    // run, and the third never runs, so the ids are 1,2,3.
    runner.SetSQL(QStringLiteral("insert into dbaccess_script values (3, 'c'); insert into no_such_table values (1);"
                                 "insert into dbaccess_script values (4, 'd')"));
    EXPECT_TRUE(ErrorOf([&] { runner.Execute(); }).contains(QLatin1String("no_such_table' doesn't exist")));
    EXPECT_EQ(
        Scalar(QStringLiteral("select group_concat(id order by id) from dbaccess_script")), QStringLiteral("1,2,3"));

    // A handler may go on with the next statement, or stop the run.
    QStringList failed;
    // Continue skips the failing statement, so both valid inserts run again. The failing statement
    // text is passed without its semicolon.
    runner.SetOnError([&failed](const QString& statement, const TException&) {
        failed.append(statement);
        return TScriptErrorAction::Continue;
    });
    EXPECT_TRUE(runner.Execute());
    EXPECT_EQ(failed, QStringList {QStringLiteral("insert into no_such_table values (1)")});
    // Abort: the delete runs, the select fails, and the drop never runs. Execute returns false,
    // and the table remains with 0 rows.
    runner.SetOnError([](const QString&, const TException&) { return TScriptErrorAction::Abort; });
    runner.SetSQL(
        QStringLiteral("delete from dbaccess_script; select 1 from no_such_table; drop table dbaccess_script"));
    EXPECT_FALSE(runner.Execute());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from dbaccess_script")), QStringLiteral("0"));

    Exec(QStringLiteral("drop procedure dbaccess_proc"));
    Exec(QStringLiteral("drop table dbaccess_script"));
}

// A procedure that returns rows and then fails: the failure must reach the caller, however the
// rows are read, instead of the call passing for a success.
TEST_F(MysqlProviderTest, AFailureAfterAProcedureResultIsReported)
{
    // The process id in the name keeps runs in parallel from dropping each other's procedure.
    const QString proc = QStringLiteral("dbaccess_late_fail_%1").arg(getpid());
    Exec(QStringLiteral("drop procedure if exists ") + proc);
    // The procedure returns one row and then raises its own error after that result.
    Exec(QStringLiteral("create procedure %1() begin select 1 as one; "
                        "signal sqlstate '45000' set message_text = 'late failure'; end")
             .arg(proc));
    const QString call = QStringLiteral("call ") + proc + QStringLiteral("()");

    TDBQuery query(Connection.get());
    query.SetSQL(call);
    // Reading the rows to the end must bring the late error to the caller.
    EXPECT_EQ(ErrorOf([&] {
        query.Open();
        for (; !query.Eof(); query.Next()) { }
    }),
        QStringLiteral("late failure"));
    // ExecSQL and a script must raise the same error; the script's second statement is never
    // reached.
    EXPECT_EQ(ErrorOf([&] { Connection->ExecSQL(call); }), QStringLiteral("late failure"));
    TDBScript script(Connection.get());
    script.SetSQL(call + QStringLiteral("; select 2"));
    EXPECT_EQ(ErrorOf([&] { script.Execute(); }), QStringLiteral("late failure"));

    // The connection is usable afterwards.
    EXPECT_EQ(Scalar(QStringLiteral("select 3")), QStringLiteral("3"));
    Exec(QStringLiteral("drop procedure ") + proc);
}

TEST_F(MysqlProviderTest, MetadataListsTablesColumnsAndIndexesByRestriction)
{
    // A quote in the table name and a double quote in a column name test how names and
    // restrictions are quoted.
    const QString table = QStringLiteral("dbaccess_o'meta");
    Exec(QStringLiteral("drop view if exists dbaccess_meta_view"));
    Exec(QStringLiteral("drop table if exists `dbaccess_o'meta`"));
    Exec(QStringLiteral("create table `dbaccess_o'meta` (id int auto_increment primary key, "
                        "`na\"me` varchar(50) not null default 'x', amount decimal(10,2) null, "
                        "unique key uq_name (`na\"me`), key ix_multi (amount, id desc))"));
    Exec(QStringLiteral("create view dbaccess_meta_view as select id from `dbaccess_o'meta`"));

    TDBMetaData meta(Connection.get());
    // Reads one named field of the current metadata row as text.
    const auto column = [&meta](const char* name) { return meta.FieldByName(QString::fromLatin1(name)).AsString(); };
    // Sets the kind, opens the list with the restrictions set so far, and collects one field from
    // every row.
    const auto names = [&](const char* kind, const char* field) {
        meta.SetMetaDataKind(QString::fromLatin1(kind));
        meta.Open();
        QStringList list;
        for (; !meta.Eof(); meta.Next())
            list.append(column(field));
        return list;
    };

    // Restrictions last until ClearRestrictions; setting one again replaces its value.
    meta.SetRestriction(QStringLiteral("TABLE_CATALOG"), Server.Database);
    meta.SetRestriction(QStringLiteral("TABLE_TYPE"), QStringLiteral("BASE TABLE"));
    QStringList tables = names("Tables", "TABLE_NAME");
    EXPECT_TRUE(tables.contains(table));
    EXPECT_FALSE(tables.contains(QStringLiteral("dbaccess_meta_view")));
    meta.SetRestriction(QStringLiteral("TABLE_TYPE"), QStringLiteral("VIEW"));
    tables = names("Tables", "TABLE_NAME");
    EXPECT_TRUE(tables.contains(QStringLiteral("dbaccess_meta_view")));
    EXPECT_FALSE(tables.contains(table));
    // "TABLE" is accepted as a table type too; together with the name it finds just the test
    // schema.
    meta.SetRestriction(QStringLiteral("TABLE_TYPE"), QStringLiteral("TABLE"));
    meta.SetRestriction(QStringLiteral("TABLE_NAME"), table);
    EXPECT_EQ(names("Tables", "TABLE_SCHEMA"), QStringList {Server.Database});

    meta.ClearRestrictions();
    meta.SetRestriction(QStringLiteral("TABLE_SCHEMA"), Server.Database);
    meta.SetRestriction(QStringLiteral("TABLE_NAME"), table);
    meta.SetMetaDataKind(QStringLiteral("Columns"));
    meta.Open();
    // The three columns of the table, counted while the list is open.
    EXPECT_EQ(meta.RecordCount(), 3);
    // The list is held in memory: other statements may run while it is read.
    EXPECT_EQ(Connection->ExecSQL(QStringLiteral("do 1")), 0);
    struct TColumn {
        const char* Name;
        const char* Position;
        const char* Type;
        const char* Length;
        const char* Precision;
        const char* Scale;
        const char* Nullable;
        const char* Default;
        const char* Extra;
    };
    // Numeric columns have no length, and the varchar has no precision or scale. A default shows
    // as SQL text ('x' quoted, NULL for the nullable column), and no default shows as empty.
    const TColumn columns[] = {
        {"id", "1", "int", "", "10", "0", "0", "", "auto_increment"},
        {"na\"me", "2", "varchar", "50", "", "", "0", "'x'", ""},
        {"amount", "3", "decimal", "", "10", "2", "1", "NULL", ""},
    };
    for (const TColumn& c : columns) {
        ASSERT_FALSE(meta.Eof());
        EXPECT_EQ(column("COLUMN_NAME"), QString::fromLatin1(c.Name));
        EXPECT_EQ(column("TABLE_NAME"), table);
        EXPECT_EQ(column("POSITION"), QLatin1String(c.Position));
        EXPECT_EQ(column("DATA_TYPE"), QLatin1String(c.Type));
        EXPECT_EQ(column("DATA_LENGTH"), QLatin1String(c.Length)) << c.Name;
        EXPECT_EQ(column("DATA_PRECISION"), QLatin1String(c.Precision)) << c.Name;
        EXPECT_EQ(column("DATA_SCALE"), QLatin1String(c.Scale)) << c.Name;
        EXPECT_EQ(column("NULLABLE"), QLatin1String(c.Nullable)) << c.Name;
        EXPECT_EQ(column("DEFAULT_VALUE"), QLatin1String(c.Default)) << c.Name;
        EXPECT_EQ(column("EXTRA"), QLatin1String(c.Extra)) << c.Name;
        meta.Next();
    }
    EXPECT_TRUE(meta.Eof());

    meta.SetMetaDataKind(QStringLiteral("Indexes"));
    meta.Open();
    QStringList indexes;
    for (; !meta.Eof(); meta.Next())
        indexes.append(column("INDEX_NAME") + QLatin1Char('=') + column("UNIQUE"));
    // The primary key and the unique key report 1, the plain key 0.
    EXPECT_EQ(indexes,
        (QStringList {QStringLiteral("PRIMARY=1"), QStringLiteral("ix_multi=0"), QStringLiteral("uq_name=1")}));

    // INDEX_NAME narrows the list to ix_multi, while the schema and table restrictions still hold.
    meta.SetRestriction(QStringLiteral("INDEX_NAME"), QStringLiteral("ix_multi"));
    meta.SetMetaDataKind(QStringLiteral("IndexColumns"));
    meta.Open();
    QStringList parts;
    for (; !meta.Eof(); meta.Next())
        parts.append(column("COLUMN_NAME") + QLatin1Char(' ') + column("COLUMN_POSITION") + QLatin1Char(' ')
            + column("SORT_ORDER"));
    // ix_multi (amount, id desc) lists its columns by position, with each column's sort order.
    EXPECT_EQ(parts, (QStringList {QStringLiteral("amount 1 ASC"), QStringLiteral("id 2 DESC")}));

    // An unknown table gives an empty list, not an error.
    meta.SetRestriction(QStringLiteral("TABLE_NAME"), QStringLiteral("dbaccess_no_such_table"));
    EXPECT_TRUE(names("Columns", "COLUMN_NAME").isEmpty());
    meta.SetMetaDataKind(QStringLiteral("Procedures"));
    // Unsupported kinds raise when the list is opened.
    EXPECT_EQ(ErrorOf([&] { meta.Open(); }), QStringLiteral("Unsupported metadata kind"));
    // MetaDataKinds lists the supported kinds themselves, IndexColumns among them.
    EXPECT_TRUE(names("MetaDataKinds", "METADATA_NAME").contains(QStringLiteral("IndexColumns")));

    Exec(QStringLiteral("drop view dbaccess_meta_view"));
    Exec(QStringLiteral("drop table `dbaccess_o'meta`"));
}

} // namespace
