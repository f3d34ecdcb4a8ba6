#include "tables/DBFTableCreator.h"

#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBTableFiles.h"
#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFNtx.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"
#include "tables/DBFFormatTypes.h"
#include "tables/DBFieldTypeMap.h"

#include <QFileInfo>

#include <algorithm>

namespace {
const QString kFormatOption = QStringLiteral("DBFFormat");

// Letters that have no decomposition into a base letter and a mark.
QChar PlainLetter(QChar c)
{
    static const std::pair<char16_t, char> letters[] = {{u'\u0141', 'L'}, {u'\u0142', 'l'}, {u'\u00D8', 'O'},
        {u'\u00F8', 'o'}, {u'\u0110', 'D'}, {u'\u0111', 'd'}, {u'\u0131', 'i'}, {u'\u0126', 'H'}, {u'\u0127', 'h'}};
    for (const auto& [from, to] : letters) {
        if (c == QChar(from))
            return QLatin1Char(to);
    }
    return QChar();
}

// A name the code page can hold: a character it lacks becomes its base letter without accents
// where there is one, else "_" (a name left without letters is numbered by the caller).
QString Transliterated(const QString& name, const TTextConverter& codePage)
{
    QString result;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype width = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, width);
        i += width - 1;
        if (codePage.CanEncode(character)) {
            result += character;
            continue;
        }
        QString plain;
        if (const QChar letter = PlainLetter(character.front()); !letter.isNull()) {
            plain = letter;
        } else {
            for (const QChar part : character.normalized(QString::NormalizationForm_KD)) {
                if (part.category() != QChar::Mark_NonSpacing && codePage.CanEncode(QString(part)))
                    plain += part;
            }
        }
        result += plain.isEmpty() ? QStringLiteral("_") : plain;
    }
    return result;
}
} // namespace

TDBFTableCreator::TDBFTableCreator()
{
    Construct();
    // A backslash separates folders on Windows; it may not reach a file name.
    FReplacedChars << QStringLiteral("\\");
}

TDBConnection* TDBFTableCreator::Connection() const
{
    const auto* executor = dynamic_cast<const TConnSqlExecutor*>(SqlExecutor());
    return executor ? executor->GetConnection() : nullptr;
}

TDBFFormat TDBFTableCreator::TargetFormat() const
{
    const TDBConnection* connection = Connection();
    const std::optional<TDBFFormat> format
        = connection ? DBFFormatFromText(connection->ProviderOption(kFormatOption)) : std::nullopt;
    return !format || *format == dfAuto ? dfVisualFoxPro : *format;
}

void TDBFTableCreator::SetFormat(TDBConnection& connection, const QString& format)
{
    connection.Disconnect();
    connection.SetProviderOption(kFormatOption, format);
    connection.Connect();
}

void TDBFTableCreator::BeforeExecute()
{
    TDBConnection* connection = Connection();
    if (!connection)
        return;
    FSavedFormat = connection->ProviderOption(kFormatOption);
    // No option at all means "dfAuto" to the store as well.
    const std::optional<TDBFFormat> format = DBFFormatFromText(FSavedFormat);
    if (FSavedFormat.trimmed().isEmpty() || (format && *format == dfAuto)) {
        FFormatSwitched = true;
        SetFormat(*connection, DBFFormatToText(dfVisualFoxPro));
    }
}

void TDBFTableCreator::AfterExecute()
{
    if (!FFormatSwitched)
        return;
    FFormatSwitched = false;
    if (TDBConnection* connection = Connection())
        SetFormat(*connection, FSavedFormat);
}

std::unique_ptr<TDBHelper> TDBFTableCreator::CreateDBHelper() const
{
    return TDBObjectFactory::CreateDBHelper(QStringLiteral("DBF"));
}

QString TDBFTableCreator::GetSqlTableName() const
{
    return TableInfo()->TableName;
}

int TDBFTableCreator::BytesPerCharacter() const
{
    const TDBConnection* connection = Connection();
    // UTF-8 takes up to 4 bytes a character, and C fields count bytes.
    if (connection && connection->ProviderOptions().BoolValue(QStringLiteral("UseUnicode"), false))
        return 4;
    const std::optional<TDBFCodePage> codePage
        = connection ? DBFCodePageFromText(connection->ProviderOption(QStringLiteral("CodePage"))) : std::nullopt;
    const int number = codePage ? DBFCodePageNumber(*codePage) : 0;
    return number == 932 || number == 936 || number == 949 || number == 950 ? 2 : 1;
}

QString TDBFTableCreator::GetTypeText(const QString& type) const
{
    return ChooseDBFFieldType(type, TargetFormat(), BytesPerCharacter()).TypeText;
}

TTableCreator::TCreatedField TDBFTableCreator::DescribeCreatedField(const QString& typeText) const
{
    const TDBFFieldChoice choice = ChooseDBFFieldType(typeText, TargetFormat(), BytesPerCharacter());
    return {QString(QLatin1Char(choice.Letter)), QString::number(choice.Width), QString::number(choice.Decimals)};
}

QString TDBFTableCreator::TableFilePath(const QString& tableName) const
{
    TDBConnection* connection = Connection();
    const TDBTableFiles* files = connection ? connection->Session().TableFiles() : nullptr;
    return files ? files->TableFilePath(tableName) : QString();
}

std::vector<TTableCreator::TIndexFile> TDBFTableCreator::IndexFilesOf(const QString& tableName) const
{
    std::vector<TIndexFile> files;
    const QString table = TableFilePath(tableName);
    if (table.isEmpty() || DBFFormatFacts(TargetFormat()).IndexKind != itNTX)
        return files;
    for (const auto& [tag, path] : DBFNtx::TagFilesBeside(table)) {
        TIndexFile file {QFileInfo(path).fileName(), tag, QString()};
        try {
            TDBFFile ntx(path);
            ntx.Open(false);
            file.Expression = QString::fromLatin1(DBFNtx::ReadHeader(ntx).Expression);
        } catch (const TException& error) {
            TLog::GlobalLogger().Log(TLogLevel::Warn, error.Message());
        }
        files.push_back(file);
    }
    return files;
}

QString TDBFTableCreator::StoredFieldText(const QString& type) const
{
    if (type.trimmed().isEmpty())
        return QString();
    const TDBFFormat format = TargetFormat();
    const TDBFFieldChoice choice = ChooseDBFFieldType(type, format, BytesPerCharacter());
    const TDBFFieldFacts* facts = choice.Letter ? DBFFieldFacts(format, choice.Letter) : nullptr;
    if (!facts)
        return QStringLiteral("unknown type");
    const QString letter = QString(QLatin1Char(choice.Letter));
    if (facts->Memo)
        return letter + QStringLiteral(", memo");
    if (choice.Decimals > 0)
        return letter + QStringLiteral("(%1,%2)").arg(choice.Width).arg(choice.Decimals);
    return choice.Width > 0 ? letter + QStringLiteral("(%1)").arg(choice.Width) : letter;
}

QString TDBFTableCreator::AcceptedFieldType(const QString& typed) const
{
    const QString text = TTableCreator::AcceptedFieldType(typed);
    if (text.isEmpty())
        return QString();
    const auto known = [this](const QString& type) {
        const TDBFFieldChoice choice = ChooseDBFFieldType(type, TargetFormat(), BytesPerCharacter());
        return choice.Letter && DBFFieldFacts(TargetFormat(), choice.Letter);
    };
    if (known(text))
        return text;
    // A MySQL type (bigint, text, boolean, decimal(25,3), ...) becomes the field a MySQL column
    // of the type would.
    TDBFieldTypeMap map;
    map.SetSourceDBType(QStringLiteral("Mysql"));
    map.SetDestDBType(QStringLiteral("DBF"));
    if (!map.KnowsSourceType(text))
        return QString();
    const QString mapped = map.ConvertType(text);
    return !mapped.isEmpty() && known(mapped) ? mapped : QString();
}

QString TDBFTableCreator::GetDefaultClause() const
{
    return QString();
}

QString TDBFTableCreator::GetAutoIncrementClause() const
{
    return QString();
}

void TDBFTableCreator::FillDataTypes()
{
    FDataTypes
        = {QStringLiteral("Varchar(254)"), QStringLiteral("Memo"), QStringLiteral("Blob"), QStringLiteral("Numeric"),
            QStringLiteral("Integer"), QStringLiteral("Double"), QStringLiteral("Float"), QStringLiteral("DateTime"),
            QStringLiteral("Date"), QStringLiteral("Currency"), QStringLiteral("Logical"), QStringLiteral("General")};
    FDefaultFieldType = QStringLiteral("Varchar(254)");
}

void TDBFTableCreator::FillLargeObjectTypes()
{
    FLargeObjectTypes = {QStringLiteral("General"), QStringLiteral("Memo")};
}

int TDBFTableCreator::MaxFieldNameLength() const
{
    // 10 where the descriptor's name field holds 11 bytes; 31 in dBase VII's 32.
    return DBFFormatFacts(TargetFormat()).NameLimit;
}

bool TDBFTableCreator::SupportsDefault() const
{
    return false;
}

bool TDBFTableCreator::SupportsNotNull() const
{
    return false;
}

bool TDBFTableCreator::SupportsIndexes() const
{
    return SupportsIndexStatements();
}

bool TDBFTableCreator::SupportsIndexStatements() const
{
    // The formats with a production index file (.CDX, .MDX) hold the indexes as its tags, Clipper
    // as index files (.NTX) of their own.
    const TIndexFileType kind = DBFFormatFacts(TargetFormat()).IndexKind;
    return kind == itCDX || kind == itMDX || kind == itNTX;
}

int TDBFTableCreator::MaxIndexNameLength() const
{
    // A tag's name holds 10 characters in every index file.
    return 10;
}

void TDBFTableCreator::RunDeferredStatement(const QString& sql)
{
    // An index the production index cannot hold (a field type without a key, several fields one
    // of which is nullable, fields of both orders) leaves the table and its rows as they are.
    try {
        RunStatement(sql);
    } catch (const TException& error) {
        // The message names the table's file (the description may be gone by now).
        FFailedStatements << sql + QStringLiteral(": ") + error.Message();
        TLog::GlobalLogger().Info(QStringLiteral("An index is not made: %1").arg(error.Message()));
    }
}

QString TDBFTableCreator::FitName(const QString& name, int maxLength) const
{
    // Field names are stored in the system ANSI code page and read back as at most maxLength bytes.
    const TTextConverter& codePage = TTextConverter::ForCodePage(TSystemCodePage::Ansi());
    // The usual name, ASCII letters, digits and underscores the code page holds in a byte each,
    // is cut as it is.
    const bool plainAscii = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'_');
    });
    if (plainAscii && codePage.CanEncode(name) && codePage.Encode(name).size() == name.size())
        return name.left(maxLength);
    const QString plain = Transliterated(name, codePage);
    QString result;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const qsizetype width = plain[i].isHighSurrogate() && i + 1 < plain.size() ? 2 : 1;
        const QString character = plain.mid(i, width);
        bytes += codePage.Encode(character).size();
        if (bytes > maxLength)
            break;
        result += character;
        i += width - 1;
    }
    return result;
}

QStringList TDBFTableCreator::RefusedChars() const
{
    // Names are written into statements and file names without quotes.
    return TTableCreator::RefusedChars() + FQuoteChars;
}
