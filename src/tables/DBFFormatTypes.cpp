#include "tables/DBFFormatTypes.h"

#include "core/ConvertGlobalStore.h"
#include "dbf/DBFFieldFacts.h"
#include "parse/FloatText.h"
#include "tables/DBFieldTypeMap.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The facts of a letter a new field of the format may get: accepted, writable, and able to hold
// "no value" (a field that reads every bit pattern as a value would turn NULL into 0). dBase VII's
// binary I and O, which can, are not chosen either: N and F fields keep the column types the same
// across the dBase formats.
const TDBFFieldFacts* Usable(TDBFFormat format, char letter)
{
    const TDBFFieldFacts* facts = DBFFieldFacts(format, DBFCreatedLetter(format, letter));
    return facts && facts->Writable && facts->NullKind != nkNever && facts->NullKind != nkZeroBytes ? facts
                                                                                                      : nullptr;
}

TDBFFieldChoice Field(TDBFFormat format, char letter, const QString& typeText, int width = 0, int decimals = 0)
{
    const TDBFFieldFacts* facts = Usable(format, letter);
    TDBFFieldChoice choice;
    choice.Letter = facts ? facts->Letter : letter;
    choice.Width = facts && facts->FixedLength > 0 ? facts->FixedLength
        : width > 0                                ? width
        : facts                                    ? facts->DefaultLength
                                                   : 0;
    choice.Decimals = facts && facts->FixedDecimals >= 0 ? facts->FixedDecimals : decimals;
    choice.TypeText = typeText;
    return choice;
}

TDBFFieldChoice Memo(TDBFFormat format)
{
    return Field(format, 'M', QStringLiteral("memo"));
}

// Text of up to the widest C field, a memo beyond.
TDBFFieldChoice Text(TDBFFormat format, int length)
{
    const TDBFFieldFacts* c = Usable(format, 'C');
    if (!c || length <= 0 || length > c->MaxLength)
        return Memo(format);
    return Field(format, 'C', QStringLiteral("char(%1)").arg(length), length);
}

// A number field of that width and scale, where the format has one wide enough; else a
// character field as wide as the number's text.
TDBFFieldChoice Number(TDBFFormat format, char letter, int width, int scale)
{
    const TDBFFieldFacts* facts = Usable(format, letter);
    if (!facts && letter == 'F')
        return Number(format, 'N', width, scale);
    const bool fits
        = facts && width <= facts->MaxLength && scale <= facts->MaxDecimals && (scale == 0 || scale <= width - 2);
    if (!fits)
        return Text(format, width);
    const QString name = letter == 'F' ? QStringLiteral("float") : QStringLiteral("numeric");
    return Field(format, letter, QStringLiteral("%1(%2,%3)").arg(name).arg(width).arg(scale), width, scale);
}

// The widest number field of the format, half of it for decimals (as far as the format allows).
TDBFFieldChoice WidestNumber(TDBFFormat format, int decimals = -1)
{
    const char letter = Usable(format, 'F') ? 'F' : 'N';
    const TDBFFieldFacts* facts = Usable(format, letter);
    const int width = facts ? facts->MaxLength : 20;
    const int scale = decimals >= 0 ? decimals : std::min(facts ? facts->MaxDecimals : 0, width / 2);
    return Number(format, letter, width, scale);
}

TDBFFieldChoice FirstUsable(
    TDBFFormat format, std::initializer_list<std::pair<char, const char*>> letters, TDBFFieldChoice otherwise)
{
    for (const auto& [letter, text] : letters) {
        if (Usable(format, letter))
            return Field(format, letter, QLatin1String(text));
    }
    return otherwise;
}

// ---- the rules, by the type text's base name

using TRule = TDBFFieldChoice (*)(const TColumnTypeText&, TDBFFormat);

// The bytes a character may take in the table being created (see ChooseDBFFieldType).
thread_local int tBytesPerCharacter = 1;

TDBFFieldChoice CharacterRule(const TColumnTypeText& type, TDBFFormat format)
{
    const int characters = type.Size(0);
    return Text(format, characters > 0 ? characters * tBytesPerCharacter : characters);
}

TDBFFieldChoice MemoRule(const TColumnTypeText&, TDBFFormat format)
{
    return Memo(format);
}

// Bytes go to the format's binary memo field: dBase B, else G (whose bytes other programs read
// as they are); the Visual FoxPro W field is left out because other programs cannot open it.
TDBFFieldChoice BinaryRule(const TColumnTypeText& type, TDBFFormat format)
{
    for (const char letter : type.Base == u"general" ? QByteArray("GB") : QByteArray("BG")) {
        const TDBFFieldFacts* facts = Usable(format, letter);
        if (facts && facts->Memo && facts->Binary)
            return Field(format, letter, letter == 'G' ? QStringLiteral("general") : QStringLiteral("binary"));
    }
    return Memo(format);
}

TDBFFieldChoice NumericRule(const TColumnTypeText& type, TDBFFormat format)
{
    const QStringList args = type.ArgList();
    if (args.isEmpty())
        return Number(format, 'N', 20, 0);
    return Number(format, 'N', args.value(0).trimmed().toInt(), args.value(1).trimmed().toInt());
}

TDBFFieldChoice IntegerRule(const TColumnTypeText&, TDBFFormat format)
{
    return Usable(format, 'I') ? Field(format, 'I', QStringLiteral("integer")) : Number(format, 'N', 11, 0);
}

// A binary double where the format has one that other programs read as one and that holds "no
// value"; elsewhere text of the shortest form that reads back as the same number ("0.1", "1e-20",
// "-1.7976931348623157e+308"). No N or F field would do: their fixed decimals cannot hold both
// 1e-20 and 1.7976931348623157e308. A float with its own scale ("float(7,4)") is a fixed decimal.
TDBFFieldChoice RealRule(const TColumnTypeText& type, TDBFFormat format)
{
    const QStringList args = type.ArgList();
    if (type.Base == u"float" && args.size() == 2) {
        const int scale = args.value(1).trimmed().toInt();
        const int digits = std::max(args.value(0).trimmed().toInt() - scale, 1);
        return Number(format, 'F', 1 + digits + (scale > 0 ? 1 + scale : 0), scale);
    }
    const TDBFFieldFacts* exact = Usable(format, 'O');
    if (exact && !exact->Memo && exact->DataKind == dkDouble) {
        if (exact->MaxDecimals <= 0)
            return Field(format, 'O', QStringLiteral("double"));
        // The value is stored whole either way; the decimals byte (Visual FoxPro B) tells readers
        // how many decimals to show, and some (pgdbf) round by it. The column's own scale when it
        // has one ("double(12,4)"), otherwise the most the field carries, which shows every digit
        // a double holds of any value from 0.01 up.
        const int decimals = args.size() == 2 ? std::clamp(args.value(1).trimmed().toInt(), 0, exact->MaxDecimals)
                                              : exact->MaxDecimals;
        return Field(format, 'O', QStringLiteral("double(%1,%2)").arg(exact->FixedLength).arg(decimals), 0, decimals);
    }
    // A number field when the session chooses one knowingly (its values are rounded to it).
    const std::optional<TDoubleFieldChoice> chosen = DoubleFieldChoice(TConvertGlobalStore::DoubleField);
    if (chosen && chosen->Letter != 0)
        return Number(format, chosen->Letter, chosen->Width, chosen->Decimals);
    return Text(format, type.Base == u"float" ? kSingleTextWidth : kDoubleTextWidth);
}

TDBFFieldChoice LogicalRule(const TColumnTypeText&, TDBFFormat format)
{
    return Field(format, 'L', QStringLiteral("logical"));
}

TDBFFieldChoice DateRule(const TColumnTypeText&, TDBFFormat format)
{
    return Field(format, 'D', QStringLiteral("date"));
}

// The format's timestamp field, which holds milliseconds; else the text "yyyy-mm-dd hh:mm:ss"
// (never a date that drops the time of day). Fractions of a second stay text.
TDBFFieldChoice DateTimeRule(const TColumnTypeText& type, TDBFFormat format)
{
    const int fraction = type.Size(0);
    if (fraction > 0)
        return Text(format, 20 + fraction);
    return FirstUsable(format, {{'T', "datetime"}, {'@', "timestamp"}}, Text(format, 19));
}

TDBFFieldChoice CurrencyRule(const TColumnTypeText&, TDBFFormat format)
{
    return FirstUsable(format, {{'Y', "currency"}}, WidestNumber(format, 4));
}

const QHash<QString, TRule>& Rules()
{
    static const QHash<QString, TRule> rules = {{QStringLiteral("char"), CharacterRule},
        {QStringLiteral("varchar"), CharacterRule}, {QStringLiteral("memo"), MemoRule},
        {QStringLiteral("blob"), BinaryRule}, {QStringLiteral("binary"), BinaryRule},
        {QStringLiteral("varbinary"), BinaryRule}, {QStringLiteral("general"), BinaryRule},
        {QStringLiteral("numeric"), NumericRule}, {QStringLiteral("number"), NumericRule},
        {QStringLiteral("integer"), IntegerRule}, {QStringLiteral("int"), IntegerRule},
        {QStringLiteral("float"), RealRule}, {QStringLiteral("double"), RealRule}, {QStringLiteral("real"), RealRule},
        {QStringLiteral("logical"), LogicalRule}, {QStringLiteral("date"), DateRule},
        {QStringLiteral("datetime"), DateTimeRule}, {QStringLiteral("timestamp"), DateTimeRule},
        {QStringLiteral("time"), DateTimeRule}, {QStringLiteral("currency"), CurrencyRule}};
    return rules;
}

} // namespace

std::optional<TDoubleFieldChoice> DoubleFieldChoice(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0)
        return TDoubleFieldChoice {};
    static const QRegularExpression form(QStringLiteral("\\A([NFnf])\\s*\\(\\s*(\\d{1,2})\\s*,\\s*(\\d{1,2})\\s*\\)\\z"));
    const QRegularExpressionMatch m = form.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    TDoubleFieldChoice choice {char(m.captured(1).toUpper()[0].unicode()), m.captured(2).toInt(), m.captured(3).toInt()};
    // A sign, a digit and the point around the decimals, within the widest number field.
    if (choice.Width < 1 || choice.Width > 20 || (choice.Decimals > 0 && choice.Decimals > choice.Width - 3))
        return std::nullopt;
    return choice;
}

TDBFFieldChoice ChooseDBFFieldType(const QString& typeText, TDBFFormat format, int bytesPerCharacter)
{
    tBytesPerCharacter = std::max(1, bytesPerCharacter);
    const TColumnTypeText type = TColumnTypeText::Parse(typeText);
    const auto rule = Rules().constFind(type.Base);
    if (rule == Rules().constEnd()) {
        // A type of no rule goes as it is; the store accepts it or names it in its refusal.
        TDBFFieldChoice choice;
        choice.Letter = DBFTypeNameToLetter(type.Base);
        choice.TypeText = typeText;
        return choice;
    }
    return (*rule)(type, format);
}
