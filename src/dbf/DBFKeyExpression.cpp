/*
 * Compiles an xBase key or FOR expression (fields, quoted text, numbers, logical constants, a
 * fixed table of functions, "+", comparisons and .AND./.OR./.NOT.) into a tree of TNode and
 * evaluates that tree against a raw record image. TParser reads the text by recursive descent, Or
 * down to Primary, one method per precedence level, checking types and working out character
 * widths as each node is made. It keeps only the first failure in FError. Compile trims the text,
 * runs the parser and keeps the root together with the numbers of the fields the expression reads.
 * Evaluation walks the tree once per record, and each node hands back a TValue whose Type says
 * which member holds the result.
 */
#include "dbf/DBFKeyExpression.h"

#include "dbf/DBFEncoding.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using TType = TDBFKeyExpression::TType;

// One evaluated value. Only the member matching Type is meaningful, and a date travels as its
// eight-byte Text rather than as a number.
struct TValue {
    TType Type = 'C';
    QByteArray Text; // character values; a date as DTOS() gives it
    double Number = 0;
    bool Logical = false;
};

// How wide a function's character result is, from its arguments' widths and constant arguments.
enum class TWidthRule {
    None, // not character
    First, // as wide as the first argument (UPPER)
    Fixed, // the row's width (DTOS: 8)
    Second, // the second argument (PADL, STR with a width)
    Str, // STR(): the width given, else the field's, else 10
    Cut, // LEFT and RIGHT: the second argument, at most the first's width
    Substr, // from the start to the count given or the end
    Varies, // the trims: up to the first argument's width
    Bintoc, // the byte count given, else 4
};

// Argument letters: 'C' character, 'N' number, 'D' date, 'k' a constant number, 'c' a constant
// one-character text. Arguments after MinArgs may be left out.
struct TFunction {
    const char* Name;
    int MinArgs;
    // One letter per argument, in order; its length is the most arguments the function accepts.
    const char* Args;
    TType Result;
    TWidthRule Width;
    // Read only by the Fixed width rule.
    int FixedWidth;
    // Null for STR, which Evaluate formats itself from the widths worked out at compile time.
    TValue (*Eval)(const std::vector<TValue>& args, const char* record);
};

// Only ASCII letters change. Bytes above 127, such as accented letters of a code page, pass
// through untouched. The argument is taken by value so the copy can be changed in place and
// returned.
QByteArray Upper(QByteArray text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

QByteArray Lower(QByteArray text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

// Drops trailing blanks and NUL bytes alike, so "ab \0 " gives "ab". LeftTrimmed below drops
// leading spaces only.
QByteArray RightTrimmed(const QByteArray& text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0'))
        --end;
    return text.left(end);
}

QByteArray LeftTrimmed(const QByteArray& text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.mid(start);
}

TValue TextValue(QByteArray text)
{
    TValue value;
    value.Text = std::move(text);
    return value;
}

TValue NumberValue(double number)
{
    TValue value;
    value.Type = 'N';
    value.Number = number;
    return value;
}

// Truncates toward zero and clamps negatives to 0: 2.9 gives 2 and -3 gives 0. It serves every
// count and width argument.
int Count(const TValue& value)
{
    return std::max(0, int(value.Number));
}

// The first byte of the optional third argument, or a blank when that argument is absent or is
// empty text.
QByteArray Pad(const std::vector<TValue>& args)
{
    return args.size() > 2 && !args[2].Text.isEmpty() ? args[2].Text.left(1) : QByteArray(" ");
}

// Example with 4 bytes: 1 becomes 00 00 00 01 and then 80 00 00 01, while -1 becomes FF FF FF FF
// and then 7F FF FF FF, so -1 sorts before 1. Fractions are truncated, and only the low bytes of
// the integer are kept.
QByteArray Bintoc(double number, int bytes)
{
    // The integer big-endian with its sign bit flipped, so that the bytes sort as the numbers do.
    const auto value = static_cast<std::int64_t>(number);
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[bytes - 1 - i] = char((value >> (8 * i)) & 0xFF);
    out[0] = char(out[0] ^ 0x80);
    return out;
}

// The functions an index expression may call: name, arguments, result and width.
const TFunction kFunctions[] = {
    {"UPPER", 1, "C", 'C', TWidthRule::First, 0, [](const auto& a, const char*) { return TextValue(Upper(a[0].Text)); }},
    {"LOWER", 1, "C", 'C', TWidthRule::First, 0, [](const auto& a, const char*) { return TextValue(Lower(a[0].Text)); }},
    {"DTOS", 1, "D", 'C', TWidthRule::Fixed, 8, [](const auto& a, const char*) { return TextValue(a[0].Text); }},
    {"STR", 1, "Nkk", 'C', TWidthRule::Str, 0, nullptr}, // made by the node: it needs the widths
    {"LEFT", 2, "Ck", 'C', TWidthRule::Cut, 0,
        [](const auto& a, const char*) { return TextValue(a[0].Text.left(Count(a[1]))); }},
    {"RIGHT", 2, "Ck", 'C', TWidthRule::Cut, 0,
        [](const auto& a, const char*) { return TextValue(a[0].Text.right(Count(a[1]))); }},
    {"SUBSTR", 2, "Ckk", 'C', TWidthRule::Substr, 0,
        [](const auto& a, const char*) {
            // SUBSTR's start is 1-based, and any start below 1 counts as 1. A start past the end
            // gives empty text.
            const int start = std::max(1, int(a[1].Number)) - 1;
            return TextValue(a.size() > 2 ? a[0].Text.mid(start, Count(a[2])) : a[0].Text.mid(start));
        }},
    {"ALLTRIM", 1, "C", 'C', TWidthRule::Varies, 0,
        [](const auto& a, const char*) { return TextValue(LeftTrimmed(RightTrimmed(a[0].Text))); }},
    {"TRIM", 1, "C", 'C', TWidthRule::Varies, 0, [](const auto& a, const char*) { return TextValue(RightTrimmed(a[0].Text)); }},
    {"RTRIM", 1, "C", 'C', TWidthRule::Varies, 0,
        [](const auto& a, const char*) { return TextValue(RightTrimmed(a[0].Text)); }},
    {"LTRIM", 1, "C", 'C', TWidthRule::Varies, 0, [](const auto& a, const char*) { return TextValue(LeftTrimmed(a[0].Text)); }},
    {"PADL", 2, "Ckc", 'C', TWidthRule::Second, 0,
        [](const auto& a, const char*) {
            const int width = Count(a[1]);
            const QByteArray& text = a[0].Text;
            // Text longer than the width keeps its first width bytes, so PADL("abcdef", 4) gives
            // "abcd". Shorter text is padded on the left, so PADL("ab", 4, "0") gives "00ab". PADR
            // below pads on the right instead.
            return TextValue(text.size() >= width ? text.left(width) : Pad(a).repeated(width - text.size()) + text);
        }},
    {"PADR", 2, "Ckc", 'C', TWidthRule::Second, 0,
        [](const auto& a, const char*) {
            const int width = Count(a[1]);
            const QByteArray& text = a[0].Text;
            return TextValue(text.size() >= width ? text.left(width) : text + Pad(a).repeated(width - text.size()));
        }},
    {"BINTOC", 1, "Nk", 'C', TWidthRule::Bintoc, 0,
        [](const auto& a, const char*) { return TextValue(Bintoc(a[0].Number, a.size() > 1 ? Count(a[1]) : 4)); }},
    {"VAL", 1, "C", 'N', TWidthRule::None, 0,
        [](const auto& a, const char*) {
            // The leading number of the text; what follows it is ignored, as xBase's VAL() does.
            const QByteArray text = a[0].Text.trimmed();
            qsizetype end = 0;
            if (end < text.size() && (text[end] == '-' || text[end] == '+'))
                ++end;
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
                ++end;
            return NumberValue(text.left(end).toDouble());
        }},
    {"DELETED", 0, "", 'L', TWidthRule::None, 0,
        [](const auto&, const char* record) {
            TValue value;
            value.Type = 'L';
            // The record's first byte is the deletion flag, and '*' marks a deleted record.
            value.Logical = record[0] == '*';
            return value;
        }},
};

// xBase programs accept a function's name cut to four letters or more.
const TFunction* FindFunction(const QByteArray& name)
{
    // The first entry in table order wins. A name shorter than four letters matches only in full,
    // so "STR" is found but "UPP" is not.
    for (const TFunction& function : kFunctions) {
        const QByteArray full(function.Name);
        if (name == full || (name.size() >= 4 && full.startsWith(name)))
            return &function;
    }
    return nullptr;
}

// Selects the Evaluate branch and which members of TNode are used.
enum class TKind { Field, Literal, Call, Concat, Compare, And, Or, Not };

} // namespace

// One node of a compiled expression. Args holds its operands, and the node owns them.
struct TDBFKeyExpression::TNode {
    TKind Kind = TKind::Literal;
    TType Type = 'C';
    // Width is the fixed byte count of a character result, or -1 when the result's length depends
    // on the record. Number and logical nodes keep MaxWidth at 0.
    int Width = 0; // character results; -1 when it varies
    // The most bytes a character result can take, even when Width is -1.
    int MaxWidth = 0;
    int Decimals = 0;
    TDBFFieldInfo Field;
    TValue Literal;
    const TFunction* Function = nullptr;
    QByteArray Operator;
    std::vector<std::unique_ptr<TNode>> Args;

    TValue Evaluate(const char* record) const;
};

namespace {

// The value of a field in a record image, as an xBase program reads it.
TValue FieldValue(const TDBFFieldInfo& field, const char* record)
{
    const char* data = record + field.Offset;
    TValue value;
    switch (field.Type) {
    case 'C':
        value.Text = QByteArray(data, field.Length);
        break;
    case 'N':
    case 'F':
        // The field's text is trimmed and parsed, so a blank field gives 0.
        value = NumberValue(QByteArray(data, field.Length).trimmed().toDouble());
        break;
    case 'I':
        // Four bytes read as a little-endian signed integer.
        value = NumberValue(double(static_cast<std::int32_t>(ReadLE32(data))));
        break;
    case 'D': {
        // A blank or unreadable date gives DTOS()'s eight blanks.
        value.Type = 'D';
        const QByteArray text(data, 8);
        value.Text = QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd")).isValid()
            ? text
            : QByteArray(8, ' ');
        break;
    }
    case 'L':
        value.Type = 'L';
        // strchr also finds the string's terminating NUL, so a NUL byte has to be ruled out
        // separately to read as false.
        value.Logical = std::strchr("TtYy", data[0]) != nullptr && data[0] != '\0';
        break;
    // Other field types give empty character text, though FieldNode refuses them when compiling.
    default:
        break;
    }
    return value;
}

// The left value's type picks the comparison. The parser has already made both sides the same type
// family, with dates counted as character text.
bool Compared(const QByteArray& op, const TValue& a, const TValue& b)
{
    int c = 0;
    if (a.Type == 'N') {
        c = a.Number < b.Number ? -1 : (a.Number > b.Number ? 1 : 0);
    } else if (a.Type == 'L') {
        // False sorts before true.
        c = int(a.Logical) - int(b.Logical);
    } else if (op == "==") {
        return a.Text == b.Text;
    } else if (op == "=" || op == "<>" || op == "#" || op == "!=") {
        // EXACT off: the left value equals the right one when it begins with it (trailing blanks
        // of the right one count).
        const bool equal = a.Text.startsWith(b.Text);
        return op == "=" ? equal : !equal;
    } else {
        c = a.Text.compare(b.Text); // bytes as unsigned, then the shorter first
    }
    if (op == "=" || op == "==")
        return c == 0;
    if (op == "<>" || op == "#" || op == "!=")
        return c != 0;
    if (op == "<")
        return c < 0;
    if (op == "<=")
        return c <= 0;
    if (op == ">")
        return c > 0;
    // Only ">=" reaches here.
    return c >= 0;
}

} // namespace

TValue TDBFKeyExpression::TNode::Evaluate(const char* record) const
{
    switch (Kind) {
    case TKind::Field:
        return FieldValue(Field, record);
    case TKind::Literal:
        return Literal;
    // The parser allows character arguments only, so joining their Text is the whole result.
    case TKind::Concat: {
        QByteArray text;
        for (const auto& arg : Args)
            text += arg->Evaluate(record).Text;
        return TextValue(text);
    }
    case TKind::Compare: {
        TValue result;
        result.Type = 'L';
        result.Logical = Compared(Operator, Args[0]->Evaluate(record), Args[1]->Evaluate(record));
        return result;
    }
    // The result starts at the value that does not decide the outcome (true for AND, false for
    // OR). It flips at the first argument that differs and skips the rest. AND of T, F, T flips at
    // F and never evaluates the third.
    case TKind::And:
    case TKind::Or: {
        TValue result;
        result.Type = 'L';
        result.Logical = Kind == TKind::And;
        for (const auto& arg : Args) {
            if (arg->Evaluate(record).Logical != result.Logical) {
                result.Logical = !result.Logical;
                break;
            }
        }
        return result;
    }
    case TKind::Not: {
        TValue result = Args[0]->Evaluate(record);
        result.Logical = !result.Logical;
        return result;
    }
    case TKind::Call:
        break;
    }
    // Every argument is evaluated, in order, before the function runs.
    std::vector<TValue> args;
    args.reserve(Args.size());
    for (const auto& arg : Args)
        args.push_back(arg->Evaluate(record));
    if (!Function->Eval) // STR(): the width and decimals were worked out when compiled
        return TextValue(Str(args[0].Number, Width, Decimals));
    return Function->Eval(args, record);
}

namespace {

// Reads an expression's text into nodes; each step fails with the reason in FError.
class TParser {
public:
    // fieldNos belongs to the expression being compiled, and FieldNode adds each field number to
    // it once.
    TParser(const QByteArray& text, const TDBFKeyExpression::TFieldNoOf& fieldNo,
        const TDBFKeyExpression::TFieldOf& field, std::vector<int>& fieldNos)
        : FText(text)
        , FFieldNo(fieldNo)
        , FField(field)
        , FFieldNos(fieldNos)
    {
    }

    using TNodePtr = std::unique_ptr<TDBFKeyExpression::TNode>;

    // Whatever is left after the top-level expression is an error. In "NAME AGE", parsing stops
    // after NAME and "AGE" is reported.
    TNodePtr Whole()
    {
        TNodePtr node = Or();
        Blanks();
        if (node && FAt < FText.size())
            return Fail(QStringLiteral("\"%1\" is not understood").arg(QString::fromLatin1(FText.mid(FAt))));
        return node;
    }

    QString FError;

private:
    // Only the first message is kept, because it is the innermost and most precise one. Returning
    // null makes every caller above unwind.
    TNodePtr Fail(const QString& error)
    {
        if (FError.isEmpty())
            FError = error;
        return nullptr;
    }

    void Blanks()
    {
        while (FAt < FText.size() && (FText[FAt] == ' ' || FText[FAt] == '\t'))
            ++FAt;
    }

    // Takes word (case-insensitive) when it comes next.
    bool Take(const char* word)
    {
        Blanks();
        const qsizetype n = qsizetype(std::strlen(word));
        if (FText.mid(FAt, n).toUpper() != word)
            return false;
        FAt += n;
        return true;
    }

    static TNodePtr Made(TKind kind, TType type)
    {
        auto node = std::make_unique<TDBFKeyExpression::TNode>();
        node->Kind = kind;
        node->Type = type;
        return node;
    }

    // A chain of one operator becomes a single node holding every operand, not nested pairs. A
    // .AND. B .AND. C gives one And node with three arguments. The types are checked only after
    // the whole chain is read.
    TNodePtr Logical(TKind kind, const char* word, TNodePtr (TParser::*next)())
    {
        TNodePtr first = (this->*next)();
        if (!first || !Take(word))
            return first;
        TNodePtr node = Made(kind, 'L');
        node->Args.push_back(std::move(first));
        do {
            node->Args.push_back((this->*next)());
            if (!node->Args.back())
                return nullptr;
        } while (Take(word));
        for (const auto& arg : node->Args) {
            if (arg->Type != 'L')
                return Fail(QStringLiteral("%1 joins logical values only").arg(QString::fromLatin1(word)));
        }
        return node;
    }

    // Precedence from loosest to tightest: .OR., .AND., .NOT., comparison, "+", and then a single
    // value.
    TNodePtr Or() { return Logical(TKind::Or, ".OR.", &TParser::And); }
    TNodePtr And() { return Logical(TKind::And, ".AND.", &TParser::Not); }

    TNodePtr Not()
    {
        Blanks();
        // A "!" followed by "=" is left alone rather than read as negation.
        if (Take(".NOT.") || (FAt < FText.size() && FText[FAt] == '!' && FText.mid(FAt, 2) != "!=" && Take("!"))) {
            // Recursive, so "!!X" negates twice.
            TNodePtr arg = Not();
            if (!arg)
                return nullptr;
            if (arg->Type != 'L')
                return Fail(QStringLiteral(".NOT. applies to a logical value only"));
            TNodePtr node = Made(TKind::Not, 'L');
            node->Args.push_back(std::move(arg));
            return node;
        }
        return Comparison();
    }

    TNodePtr Comparison()
    {
        TNodePtr left = Sum();
        if (!left)
            return nullptr;
        // Two-character operators are listed before their one-character prefixes, so "<=" is never
        // taken as "<". Only one comparison is taken, so A = B = C leaves "= C" for Whole to
        // reject.
        static const char* const operators[] = {"==", "<>", "!=", "<=", ">=", "=", "#", "<", ">"};
        for (const char* op : operators) {
            if (!Take(op))
                continue;
            TNodePtr right = Sum();
            if (!right)
                return nullptr;
            // A date may be compared with character text; they differ only in how they are typed,
            // not in how they compare.
            const auto family = [](TType type) { return type == 'D' ? 'C' : type; };
            if (family(left->Type) != family(right->Type))
                return Fail(QStringLiteral("%1 compares values of different types").arg(QString::fromLatin1(op)));
            TNodePtr node = Made(TKind::Compare, 'L');
            node->Operator = op;
            node->Args.push_back(std::move(left));
            node->Args.push_back(std::move(right));
            return node;
        }
        return left;
    }

    // "+" joins character values only. If any part varies in width, the whole varies, but MaxWidth
    // still adds up. NAME (20 bytes) + TRIM(CITY) (15 bytes) gives Width -1 and MaxWidth 35.
    TNodePtr Sum()
    {
        TNodePtr first = Primary();
        if (!first || !Take("+"))
            return first;
        TNodePtr node = Made(TKind::Concat, 'C');
        node->Args.push_back(std::move(first));
        do {
            node->Args.push_back(Primary());
            if (!node->Args.back())
                return nullptr;
        } while (Take("+"));
        for (const auto& arg : node->Args) {
            if (arg->Type != 'C')
                return Fail(QStringLiteral("\"+\" joins character values only (turn numbers and dates into text "
                                           "with STR() and DTOS())"));
            if (node->Width >= 0)
                node->Width = arg->Width < 0 ? -1 : node->Width + arg->Width;
            node->MaxWidth += arg->MaxWidth;
        }
        return node;
    }

    TNodePtr Primary()
    {
        Blanks();
        if (FAt >= FText.size())
            return Fail(QStringLiteral("it ends where a value is expected"));
        const char c = FText[FAt];
        if (c == '(') {
            ++FAt;
            TNodePtr inner = Or();
            if (inner && !Take(")"))
                return Fail(QStringLiteral("a \")\" is missing"));
            return inner;
        }
        // The text runs to the next closing character, with no escapes. '…', "…" and […] are all
        // accepted.
        if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const qsizetype end = FText.indexOf(close, FAt + 1);
            if (end < 0)
                return Fail(QStringLiteral("a text is not closed"));
            TNodePtr node = Made(TKind::Literal, 'C');
            node->Literal = TextValue(FText.mid(FAt + 1, end - FAt - 1));
            node->Width = node->MaxWidth = int(node->Literal.Text.size());
            FAt = end + 1;
            return node;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            // A '.' may start a logical constant such as .T., so those are tried before a number.
            if (Take(".T.") || Take(".F.") || Take(".Y.") || Take(".N.")) {
                TNodePtr node = Made(TKind::Literal, 'L');
                // The letter of the constant just taken sits two bytes back, before its closing
                // '.'.
                const char letter = char(std::toupper(FText[FAt - 2]));
                node->Literal.Type = 'L';
                node->Literal.Logical = letter == 'T' || letter == 'Y';
                return node;
            }
            // Scanning starts one byte on, so a leading '-' or '.' stays part of the number.
            qsizetype end = FAt + 1;
            while (end < FText.size() && ((FText[end] >= '0' && FText[end] <= '9') || FText[end] == '.'))
                ++end;
            bool ok = false;
            const QByteArray digits = FText.mid(FAt, end - FAt);
            const double number = digits.toDouble(&ok);
            if (!ok)
                return Fail(QStringLiteral("\"%1\" is not a number").arg(QString::fromLatin1(digits)));
            FAt = end;
            TNodePtr node = Made(TKind::Literal, 'N');
            node->Literal = NumberValue(number);
            const qsizetype point = digits.indexOf('.');
            // Digits after the point, so "12.50" gives 2. STR(12.50) uses this as its decimals.
            node->Decimals = point < 0 ? 0 : int(digits.size() - point - 1);
            return node;
        }
        qsizetype end = FAt;
        // A name is letters, digits and underscores, upper-cased. A following "(" makes it a
        // function call; otherwise it is a field.
        while (end < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[end])) || FText[end] == '_'))
            ++end;
        if (end == FAt)
            return Fail(QStringLiteral("\"%1\" is not understood").arg(QString::fromLatin1(FText.mid(FAt))));
        const QByteArray name = FText.mid(FAt, end - FAt).toUpper();
        FAt = end;
        if (Take("("))
            return Call(name);
        return FieldNode(name);
    }

    TNodePtr FieldNode(const QByteArray& name)
    {
        const int fieldNo = FFieldNo(QString::fromLatin1(name));
        if (fieldNo < 0)
            return Fail(QStringLiteral("the table has no field %1").arg(QString::fromLatin1(name)));
        const TDBFFieldInfo& info = FField(fieldNo);
        TNodePtr node = Made(TKind::Field, 'C');
        node->Field = info;
        // Number fields get Width but no MaxWidth, since they are not character results. An 'I'
        // field counts as ten digits wide.
        switch (info.Type) {
        case 'C':
            node->Width = node->MaxWidth = info.Length;
            break;
        case 'N':
        case 'F':
            node->Type = 'N';
            node->Width = info.Length;
            node->Decimals = info.Decimals;
            break;
        case 'I':
            node->Type = 'N';
            node->Width = 10;
            break;
        case 'D':
            node->Type = 'D';
            node->Width = node->MaxWidth = 8;
            break;
        case 'L':
            node->Type = 'L';
            break;
        default:
            return Fail(QStringLiteral("the field %1 (type %2) has no value an index expression can use")
                            .arg(info.Name, QString(QChar::fromLatin1(info.Type))));
        }
        // Each field number is recorded once, in the order of first use.
        if (std::find(FFieldNos.begin(), FFieldNos.end(), fieldNo) == FFieldNos.end())
            FFieldNos.push_back(fieldNo);
        return node;
    }

    // Each argument is a full expression. A 'k' or 'c' argument must end up as a literal node,
    // which includes "-5" and "(5)", because parentheses return the inner node itself.
    TNodePtr Call(const QByteArray& name)
    {
        const TFunction* function = FindFunction(name);
        if (!function)
            return Fail(QStringLiteral("this program does not evaluate the function %1()").arg(QString::fromLatin1(name)));
        TNodePtr node = Made(TKind::Call, function->Result);
        node->Function = function;
        const int most = int(std::strlen(function->Args));
        if (!Take(")")) {
            do {
                TNodePtr arg = Or();
                if (!arg)
                    return nullptr;
                node->Args.push_back(std::move(arg));
            } while (Take(","));
            if (!Take(")"))
                return Fail(QStringLiteral("a \")\" is missing after the arguments of %1()").arg(function->Name));
        }
        const int given = int(node->Args.size());
        if (given < function->MinArgs || given > most)
            return Fail(QStringLiteral("%1() takes %2 to %3 arguments, not %4")
                            .arg(function->Name)
                            .arg(function->MinArgs)
                            .arg(most)
                            .arg(given));
        // One slot per possible argument, holding a 'k' argument's value clamped to at least 0, or
        // -1 when that argument is absent or is not a 'k'.
        std::vector<int> constants(std::size_t(most), -1);
        for (int a = 0; a < given; ++a) {
            const TDBFKeyExpression::TNode& arg = *node->Args[std::size_t(a)];
            const char want = function->Args[a];
            const bool constant = arg.Kind == TKind::Literal;
            const TType type = want == 'k' ? 'N' : (want == 'c' ? 'C' : want);
            if (arg.Type != type || ((want == 'k' || want == 'c') && !constant))
                return Fail(QStringLiteral("argument %1 of %2() is not %3")
                                .arg(a + 1)
                                .arg(function->Name,
                                    want == 'k'   ? QStringLiteral("a constant number")
                                        : want == 'c' ? QStringLiteral("a constant text")
                                        : type == 'C' ? QStringLiteral("a character value")
                                        : type == 'N' ? QStringLiteral("a number")
                                                      : QStringLiteral("a date")));
            if (want == 'k')
                constants[std::size_t(a)] = std::max(0, int(arg.Literal.Number));
        }
        // Null only when there are no arguments, which only DELETED allows, and its rule reads no
        // argument.
        const TDBFKeyExpression::TNode* first = given > 0 ? node->Args.front().get() : nullptr;
        switch (function->Width) {
        case TWidthRule::None:
            break;
        case TWidthRule::First:
            node->Width = first->Width;
            node->MaxWidth = first->MaxWidth;
            break;
        case TWidthRule::Fixed:
            node->Width = function->FixedWidth;
            break;
        case TWidthRule::Second:
            node->Width = constants[1];
            break;
        case TWidthRule::Str:
            // STR(n): a field's width and decimals, else ten digits; STR(n, w): no decimals.
            node->Width = constants[1] >= 0 ? constants[1] : (first->Kind == TKind::Field ? first->Width : 10);
            node->Decimals = constants[1] >= 0 ? std::max(constants[2], 0) : first->Decimals;
            break;
        case TWidthRule::Cut:
            // LEFT(NAME, 30) on a 20-byte NAME gives 20.
            node->Width = first->Width < 0 ? -1 : std::min(constants[1], first->Width);
            node->MaxWidth = std::min(constants[1], first->MaxWidth);
            break;
        case TWidthRule::Substr: {
            // For a 20-byte NAME, SUBSTR(NAME, 3, 5) gives rest = 20 - 3 + 1 = 18, so the width is
            // 5. SUBSTR(NAME, 3) is 18 wide.
            const int rest = std::max(0, first->MaxWidth - std::max(constants[1], 1) + 1);
            node->MaxWidth = constants[2] >= 0 ? std::min(constants[2], rest) : rest;
            node->Width = first->Width < 0 ? -1 : node->MaxWidth;
            break;
        }
        case TWidthRule::Varies:
            node->Width = -1;
            node->MaxWidth = first->MaxWidth;
            break;
        case TWidthRule::Bintoc:
            // Absent, the byte count is 4.
            node->Width = constants.size() > 1 && constants[1] >= 0 ? constants[1] : 4;
            if (node->Width != 1 && node->Width != 2 && node->Width != 4)
                return Fail(QStringLiteral("BINTOC() makes 1, 2 or 4 bytes here"));
            break;
        }
        // Rules with a fixed width let MaxWidth follow Width. The rules listed keep the MaxWidth
        // they set themselves.
        if (node->Width >= 0 && function->Width != TWidthRule::Varies && function->Width != TWidthRule::Cut
            && function->Width != TWidthRule::Substr && function->Width != TWidthRule::First)
            node->MaxWidth = node->Width;
        return node;
    }

    const QByteArray& FText;
    const TDBFKeyExpression::TFieldNoOf& FFieldNo;
    const TDBFKeyExpression::TFieldOf& FField;
    std::vector<int>& FFieldNos;
    qsizetype FAt = 0;
};

} // namespace

TDBFKeyExpression::TDBFKeyExpression() = default;
TDBFKeyExpression::~TDBFKeyExpression() = default;

// On failure it returns null and sets reason. The parser holds a reference to the stored, trimmed
// FText, which lives as long as the expression, and it fills FFieldNos as it goes.
std::shared_ptr<const TDBFKeyExpression> TDBFKeyExpression::Compile(
    const QByteArray& text, const TFieldNoOf& fieldNo, const TFieldOf& field, QString& reason)
{
    auto expression = std::make_shared<TDBFKeyExpression>();
    expression->FText = text.trimmed();
    TParser parser(expression->FText, fieldNo, field, expression->FFieldNos);
    expression->FRoot = parser.Whole();
    if (!expression->FRoot) {
        reason = parser.FError;
        return nullptr;
    }
    return expression;
}

TDBFKeyExpression::TType TDBFKeyExpression::Type() const
{
    return FRoot->Type;
}

int TDBFKeyExpression::Width() const
{
    return FRoot->Width;
}

// The fixed width when there is one, otherwise the bound on a varying result.
int TDBFKeyExpression::MaxWidth() const
{
    return FRoot->Width >= 0 ? FRoot->Width : FRoot->MaxWidth;
}

int TDBFKeyExpression::Decimals() const
{
    return FRoot->Decimals;
}

// Only a character or date result has Text; number and logical results give empty text, so callers
// choose the accessor by Type().
QByteArray TDBFKeyExpression::TextOf(const char* record) const
{
    return FRoot->Evaluate(record).Text;
}

double TDBFKeyExpression::NumberOf(const char* record) const
{
    return FRoot->Evaluate(record).Number;
}

bool TDBFKeyExpression::TruthOf(const char* record) const
{
    return FRoot->Evaluate(record).Logical;
}

// Example: Str(2.5, 3, 0) rounds to 3 and gives "  3". A small negative value that rounds to zero
// is printed as 0, so it shows no minus sign.
QByteArray TDBFKeyExpression::Str(double value, int width, int decimals)
{
    // Half away from zero, as xBase rounds (printf would round half to even).
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    QByteArray text = QByteArray::number(rounded == 0 ? 0.0 : rounded, 'f', decimals);
    // A result too wide for its field becomes width asterisks: Str(12345, 3, 0) gives "***".
    if (text.size() > width)
        return QByteArray(width, '*');
    return text.rightJustified(width, ' ');
}
