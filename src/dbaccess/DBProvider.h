#pragma once

#include "dbaccess/DBFieldType.h"
#include "dbaccess/SqlLexer.h"
#include "platform/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDBTableFiles;

// The provider side of the database-access layer. TDBConnection, TDBQuery, TDBScript and
// TDBMetaData are written against these classes only; each database kind ("MySQL", "DBF")
// implements them and registers itself by name in TDBProviders.

// What a database's failure means to the program, beyond its text.
enum class TDBFailureKind {
    Other,
    // The database could not read an expression of the statement ("Invalid expression"); a
    // second run of the same statement may get past it, so the program tries once more.
    InvalidExpression,
};

// A failure reported by a database: the message is the database's own text. Its kind is told
// once, here, where the database's text becomes a failure of the program; callers decide by
// the kind, never by the text.
class TDBException : public TException {
public:
    explicit TDBException(QString message, int errorCode = 0, QString sqlState = QString())
        : TException(std::move(message))
        , FErrorCode(errorCode)
        , FSqlState(std::move(sqlState))
        , FKind(KindOf(Message()))
    {
    }
    int ErrorCode() const { return FErrorCode; }
    const QString& SqlState() const { return FSqlState; }
    TDBFailureKind Kind() const { return FKind; }

private:
    static TDBFailureKind KindOf(const QString& databaseText);

    int FErrorCode;
    QString FSqlState;
    TDBFailureKind FKind;
};

// Named texts (provider options, metadata restrictions). Names compare without regard to case;
// setting a value to an empty text removes the name, so the provider's default applies again.
class TDBOptions {
public:
    QString Value(const QString& name, const QString& defaultValue = QString()) const;
    bool Contains(const QString& name) const;
    void SetValue(const QString& name, const QString& value);
    void Clear() { FItems.clear(); }
    QStringList Names() const;
    bool IsEmpty() const { return FItems.empty(); }
    // "True"/"1"/"Yes" (any case) are true; anything else, or a missing name, gives defaultValue
    // only when the name is missing.
    bool BoolValue(const QString& name, bool defaultValue) const;

private:
    std::vector<std::pair<QString, QString>> FItems;
};

// Everything a provider needs to open a session.
struct TDBConnectSettings {
    QString Database; // MySQL: the default database (may be empty); DBF: the folder
    QString Server;
    int Port = 0;
    QString Username;
    QString Password;
    TDBOptions Options; // the provider options
};

// One column of a result.
struct TDBFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0; // characters for strings, bytes for fixed and variable byte fields, 0 otherwise
    int Precision = 0; // digits of exact numbers
    int Scale = 0; // decimals of exact numbers
    bool Required = false;
    // The field has no form for NULL of its own: a NULL would be stored as 0.
    bool NullStoredAsZero = false;
};

enum class TDBValueKind { Null, Integer, Double, Text, Bytes };

// One statement parameter: a name, an optional type hint and a value (null, integer, double,
// text or bytes). A parameter that was never given a value makes execution fail.
class TDBParam {
public:
    explicit TDBParam(QString name = QString())
        : FName(std::move(name))
    {
    }

    const QString& Name() const { return FName; }
    // The data-access type the caller means the value for (ftUnknown when not said). Providers
    // may use it, e.g. to treat bytes of a wide memo as UTF-16 text.
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType type) { FDataType = type; }

    bool IsAssigned() const { return FAssigned; }
    TDBValueKind Kind() const { return FKind; }
    bool IsNull() const { return FKind == TDBValueKind::Null; }

    // NULL (counts as a value); keeps the type hint. Inline: every value of every row clears its
    // parameter first, and the strings are released only when something is held.
    void Clear()
    {
        FKind = TDBValueKind::Null;
        FAssigned = true;
        FHasMoment = false;
        FShared = nullptr;
        if (!FText.isNull())
            FText.clear();
        if (!FBytes.isNull())
            FBytes.clear();
    }
    void SetNull() { Clear(); }
    void SetInteger(qint64 value);
    void SetDouble(double value);
    void SetText(const QString& value);
    // The text without a copy: the parameter refers to value, which the caller keeps alive and
    // unchanged until the parameter is cleared or set again (a row written at once). Copying a
    // text costs two atomic counts, a large part of a value's way to the store.
    void ShareText(const QString& value);
    void SetBytes(const QByteArray& value);
    // A date or date-time text whose moment the caller has already read and checked: the text for
    // every consumer ("yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"), and the same moment as a Julian day
    // and milliseconds into it for a store that would otherwise read the text again.
    void SetDateTime(const QString& isoText, qint64 julianDay, qint64 msecsOfDay);
    void SetDate(const QString& isoText, qint64 julianDay) { SetDateTime(isoText, julianDay, 0); }
    // SetDateTime with the text shared as by ShareText.
    void ShareDateTime(const QString& isoText, qint64 julianDay, qint64 msecsOfDay);
    bool HasMoment() const { return FHasMoment; } // only for Text values set by SetDate/SetDateTime
    qint64 JulianDay() const { return FJulianDay; }
    qint64 MsecsOfDay() const { return FMsecsOfDay; }

    qint64 AsInteger() const; // the integer; a double truncated; text read as a number (0 when not one)
    double AsDouble() const; // likewise
    QString AsText() const; // numbers in C-locale form, bytes as Latin-1, NULL as empty
    const QByteArray& AsBytes() const { return FBytes; } // only for Bytes values
    // Only for Text values, without a copy.
    const QString& TextValue() const { return FShared ? *FShared : FText; }

private:
    QString FName;
    TFieldType FDataType = TFieldType::ftUnknown;
    TDBValueKind FKind = TDBValueKind::Null;
    bool FAssigned = false;
    bool FHasMoment = false;
    qint64 FInteger = 0;
    qint64 FJulianDay = 0;
    qint64 FMsecsOfDay = 0;
    double FDouble = 0;
    QString FText;
    const QString* FShared = nullptr; // the caller's text, in place of FText (ShareText)
    QByteArray FBytes;
};

// A statement text with its ":name" parameters located. ParamNames holds every distinct name
// once (compared without regard to case), in order of first use; a TDBParam list given to a
// command has one entry per name, in that order.
class TDBStatement {
public:
    TDBStatement() = default;
    TDBStatement(const QString& text, const TSqlSyntax& syntax, bool findParams = true);

    const QString& Text() const { return FText; }
    const QStringList& ParamNames() const { return FParamNames; }
    const std::vector<TSqlParamRef>& ParamRefs() const { return FRefs; }
    // Index into ParamNames of each entry of ParamRefs.
    const std::vector<int>& RefParamIndexes() const { return FRefIndexes; }

private:
    QString FText;
    QStringList FParamNames;
    std::vector<TSqlParamRef> FRefs;
    std::vector<int> FRefIndexes;
};

// An open result, read forward only. Right after it is made no row is current: the first
// Fetch moves to the first row.
class TDBProviderCursor {
public:
    TDBProviderCursor() = default;
    virtual ~TDBProviderCursor() = default;
    TDBProviderCursor(const TDBProviderCursor&) = delete;
    TDBProviderCursor& operator=(const TDBProviderCursor&) = delete;

    virtual const std::vector<TDBFieldDef>& Fields() const = 0;
    // Moves to the next row; false (and no current row) after the last one.
    virtual bool Fetch() = 0;
    // Values of the current row, by 0-based column.
    virtual bool IsNull(int column) const = 0;
    // The value as text (empty for NULL). Binary values come as Latin-1, one character per byte.
    virtual QString Text(int column) const = 0;
    // Text into a string the caller keeps between rows, so a provider can reuse its storage;
    // false (text untouched) for NULL.
    virtual bool TextInto(int column, QString& text) const
    {
        if (IsNull(column))
            return false;
        text = Text(column);
        return true;
    }
    // Binary values as stored; other values in the provider's own byte form (MySQL: UTF-8 text).
    virtual QByteArray Bytes(int column) const = 0;
    // The value's bytes where they are the UTF-8 of its text (what TextInto decodes), viewed where
    // the provider keeps them until the next Fetch; false for NULL and wherever the provider's
    // bytes are of another form or it does not say.
    virtual bool Utf8Bytes(int column, QByteArrayView& bytes) const
    {
        Q_UNUSED(column);
        Q_UNUSED(bytes);
        return false;
    }
    // The number of rows when the cursor knows it without counting, else -1.
    virtual qint64 KnownRowCount() const { return -1; }
    // Why the current row's values could not be read (its stored record is damaged), or empty:
    // such a row stands for the damaged record, its values are not to be used.
    virtual QString RowFault() const { return QString(); }
};

// A result held in memory (metadata lists and other small results).
class TDBMemoryCursor : public TDBProviderCursor {
public:
    explicit TDBMemoryCursor(std::vector<TDBFieldDef> fields)
        : FFields(std::move(fields))
    {
    }
    // Columns of type ftString with the given names.
    explicit TDBMemoryCursor(const QStringList& fieldNames);

    // One QVariant per column: a null QVariant is NULL, a QByteArray is bytes, anything else text.
    void AppendRow(std::vector<QVariant> values);
    qsizetype RowCount() const { return qsizetype(FRows.size()); }

    const std::vector<TDBFieldDef>& Fields() const override { return FFields; }
    bool Fetch() override;
    bool IsNull(int column) const override;
    QString Text(int column) const override;
    QByteArray Bytes(int column) const override;
    qint64 KnownRowCount() const override { return qint64(FRows.size()); }

private:
    const QVariant& Value(int column) const;

    std::vector<TDBFieldDef> FFields;
    std::vector<std::vector<QVariant>> FRows;
    qsizetype FCurrent = -1;
};

// A field of the table a prepared insert writes, as its records hold it.
struct TDBDirectField {
    char Type = 0; // the table's own type letter
    int Length = 0;
    int Decimals = 0;
};

// What a prepared insert that lays out its table's records itself offers a caller that makes
// some fields' record bytes on its own, straight from the source's bytes: a parameter so given
// is not read at the next execution, whose end forgets what was given. The command offers the
// fields and reads what was given; the caller writes into a field's room and gives it. Inline
// and without virtual calls: a caller gives most values of every row this way.
class TDBDirectFields {
public:
    // The field a parameter fills, or nullptr when it takes no ready bytes.
    const TDBDirectField* Field(int param) const
    {
        return param >= 0 && std::size_t(param) < FOffers.size() && FOffers[std::size_t(param)].Offered
            ? &FOffers[std::size_t(param)].Field
            : nullptr;
    }
    // Room for an offered field's bytes (its Length of them), which stays where it is.
    char* Room(int param) { return FRoom.data() + FOffers[std::size_t(param)].Offset; }
    // The bytes in the parameter's room are its value at the next execution.
    void Give(int param)
    {
        FGiven[std::size_t(param)] = 1;
        FAnyGiven = true;
    }
    // Nothing given so far counts (a row that begins again, or one that was executed).
    void ForgetGiven()
    {
        if (!FAnyGiven)
            return;
        std::fill(FGiven.begin(), FGiven.end(), char(0));
        FAnyGiven = false;
    }
    bool AnyGiven() const { return FAnyGiven; }
    bool IsGiven(int param) const { return param >= 0 && std::size_t(param) < FGiven.size() && FGiven[std::size_t(param)]; }
    const char* GivenBytes(int param) const { return FRoom.data() + FOffers[std::size_t(param)].Offset; }

    // The command's side, before any is given: params parameters, offered one by one.
    void Start(int params)
    {
        FOffers.assign(std::size_t(std::max(params, 0)), {});
        FGiven.assign(std::size_t(std::max(params, 0)), 0);
        FRoom.clear();
        FAnyGiven = false;
        FOffered = 0;
    }
    void Offer(int param, const TDBDirectField& field)
    {
        TOffer& offer = FOffers[std::size_t(param)];
        offer.Field = field;
        offer.Offset = int(FRoom.size());
        offer.Offered = true;
        FRoom.resize(FRoom.size() + std::size_t(field.Length), ' ');
        ++FOffered;
    }
    int Offered() const { return FOffered; }

private:
    struct TOffer {
        TDBDirectField Field;
        int Offset = 0;
        bool Offered = false;
    };
    std::vector<TOffer> FOffers; // by parameter
    std::vector<char> FRoom;
    std::vector<char> FGiven; // by parameter
    bool FAnyGiven = false;
    int FOffered = 0;
};

// A statement ready to run, possibly many times with different parameter values.
class TDBProviderCommand {
public:
    TDBProviderCommand() = default;
    virtual ~TDBProviderCommand() = default;
    TDBProviderCommand(const TDBProviderCommand&) = delete;
    TDBProviderCommand& operator=(const TDBProviderCommand&) = delete;

    // Runs the statement with one value per name of its ParamNames, in that order. Returns the
    // open result when the statement produces rows, else nullptr. The cursor may refer to the
    // command and the session: callers free it before either.
    virtual std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) = 0;
    // Rows the last execution inserted, updated or deleted; -1 when it produced rows.
    virtual qint64 RowsAffected() const = 0;
    // Fields whose record bytes the caller may give itself (not owned), or nullptr.
    virtual TDBDirectFields* DirectFields() { return nullptr; }
};

// One open connection to a database.
class TDBProviderSession {
public:
    TDBProviderSession() = default;
    virtual ~TDBProviderSession() = default;
    TDBProviderSession(const TDBProviderSession&) = delete;
    TDBProviderSession& operator=(const TDBProviderSession&) = delete;

    virtual QString ServerVersion() const = 0;
    virtual QString ClientVersion() const { return QString(); }
    // False once the provider knows the link is gone; the connection then reconnects on Connect.
    virtual bool IsAlive() const { return true; }

    // Makes a command for the statement; queryOptions are the provider options of the query.
    // A provider may check the statement here (a database that prepares on the server does).
    virtual std::unique_ptr<TDBProviderCommand> Prepare(const TDBStatement& statement, const TDBOptions& queryOptions)
        = 0;

    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Whether a write of the running transaction failed and undid it: it can only be rolled back.
    virtual bool TransactionFailed() const { return false; }

    // Runs a bulk-load statement whose rows the server asks the client for (a local stream) and
    // feeds them from read, which fills the buffer and returns the bytes put there (0: the end).
    // Returns the rows stored and puts the server's warnings about them into warnings. A provider
    // without such loads returns -1 and runs nothing.
    virtual qint64 LoadStream(
        const QString& sql, const std::function<qsizetype(char*, qsizetype)>& read, QStringList& warnings)
    {
        Q_UNUSED(sql);
        Q_UNUSED(read);
        Q_UNUSED(warnings);
        return -1;
    }

    // Switches the session to another database; false when the provider cannot, in which case
    // the connection disconnects and connects again.
    virtual bool ChangeDatabase(const QString& database)
    {
        Q_UNUSED(database);
        return false;
    }

    // A metadata list ("Tables", "Columns", "Indexes", "IndexColumns", ...) filtered by the
    // named restrictions. Unknown kinds fail with "Unsupported metadata kind".
    virtual std::unique_ptr<TDBProviderCursor> MetaData(const QString& kind, const TDBOptions& restrictions) = 0;

    // The number of rows the statement returns. The default runs
    // "SELECT COUNT(*) FROM (<statement>) fq_count" with the same parameters.
    virtual qint64 CountRows(
        const TDBStatement& statement, const std::vector<TDBParam>& params, const TSqlSyntax& syntax);

    // The session's tables as files the program keeps itself; nullptr (the default) when the
    // database keeps its tables.
    virtual TDBTableFiles* TableFiles() { return nullptr; }
};

// A database kind: its SQL syntax and how to connect.
class TDBProvider {
public:
    TDBProvider() = default;
    virtual ~TDBProvider() = default;
    TDBProvider(const TDBProvider&) = delete;
    TDBProvider& operator=(const TDBProvider&) = delete;

    virtual QString Name() const = 0;
    virtual const TSqlSyntax& Syntax() const = 0;
    // Opens a session; failures raise TDBException (or TException) with the database's message.
    virtual std::unique_ptr<TDBProviderSession> Connect(const TDBConnectSettings& settings) = 0;
};

// The providers by name (compared without regard to case). Registration modules add them at
// start-up; TDBConnection creates them from its provider name.
class TDBProviders {
public:
    using TFactory = std::function<std::unique_ptr<TDBProvider>()>;

    // A later registration under the same name replaces the earlier one.
    static void Register(const QString& name, TFactory factory);
    static bool IsRegistered(const QString& name);
    static QStringList Names();
    // Raises "Provider \"<name>\" is not registered" for an unknown name.
    static std::unique_ptr<TDBProvider> Create(const QString& name);
};
