// Crontab time fields: syntax check against each field's range and names, presets, description.
#include "batch/CronSchedule.h"

#include <QRegularExpression>
#include <QTime>

namespace {

// Caption names the field in messages; Min and Max bound its values inclusively.
struct TFieldFacts {
    const char* Caption;
    int Min;
    int Max;
    QStringList Names; // names standing for Min, Min + 1, ... (months and week days)
};

// The table is indexed by TField, so its rows must stay in the enum's order; FieldCount is no
// valid index.
const TFieldFacts& Facts(TCronSchedule::TField field)
{
    static const TFieldFacts facts[TCronSchedule::FieldCount] = {
        {"Minute", 0, 59, {}},
        {"Hour", 0, 23, {}},
        {"Day of month", 1, 31, {}},
        {"Month", 1, 12, {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"}},
        // 0 and 7 are both Sunday.
        {"Day of week", 0, 7, {"sun", "mon", "tue", "wed", "thu", "fri", "sat"}},
    };
    return facts[field];
}

// Months are indexed by value - 1 and week days by value itself, where 0 and 7 both give Sunday.
const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

struct TPreset {
    const char* Name;
    const char* Fields; // empty for "Custom"
};

// The first entry must be "Custom", since PresetName falls back to kPresets[0]. The daily and
// coarser presets run at 02:00.
const TPreset kPresets[] = {
    {"Custom", ""},
    {"Every hour", "0 * * * *"},
    {"Every day", "0 2 * * *"},
    {"Every weekday (Monday to Friday)", "0 2 * * 1-5"},
    {"Every week", "0 2 * * 1"},
    {"Every month", "0 2 1 * *"},
};

struct TShorthand {
    const char* Word;
    const char* Fields;
};

// cron's one-word schedules; "@reboot" has no five-field form and is not ours to read.
const TShorthand kShorthands[] = {
    {"@hourly", "0 * * * *"},
    {"@daily", "0 0 * * *"},
    {"@midnight", "0 0 * * *"},
    {"@weekly", "0 0 * * 0"},
    {"@monthly", "0 0 1 * *"},
    {"@yearly", "0 0 1 1 *"},
    {"@annually", "0 0 1 1 *"},
};

// A number or a name of the field; nothing when the text is neither.
std::optional<int> ValueOf(const TFieldFacts& facts, const QString& text)
{
    // toInt accepts a leading sign, so "+5" and "-5" are refused here. Names match
    // case-insensitively: "JAN" gives Min 1 + 0 = 1, "mon" gives 0 + 1 = 1. The value's range is
    // left to the caller.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (ok && !text.startsWith(u'+') && !text.startsWith(u'-'))
        return number;
    const qsizetype name = facts.Names.indexOf(text.toLower());
    if (name >= 0)
        return facts.Min + int(name);
    return std::nullopt;
}

// Checks one comma-separated item: "*", a value or a range "a-b", each with an optional "/step".
QString CheckItem(const TFieldFacts& facts, const QString& item)
{
    // The range part comes before the first slash: "1-5/2" gives range "1-5" and step 2. The step
    // may reach the field's Max, so a minute step of 60 fails while a week-day step of 7 passes.
    const QString range = item.section(u'/', 0, 0);
    if (item.count(u'/') > 1)
        return QStringLiteral("\"%1\" has more than one step").arg(item);
    if (item.contains(u'/')) {
        bool ok = false;
        const QString stepText = item.section(u'/', 1);
        const int step = stepText.toInt(&ok);
        if (!ok || step < 1 || step > facts.Max)
            return QStringLiteral("the step \"%1\" is not a number from 1 to %2").arg(stepText).arg(facts.Max);
    }
    if (range == u"*")
        return {};
    // "1-2-3" yields three ends and is refused. An empty item, from "/5" or "1,,2", is refused
    // too. An empty end, as in "1-", fails ValueOf below.
    const QStringList ends = range.split(u'-');
    if (ends.size() > 2 || range.isEmpty())
        return QStringLiteral("\"%1\" is no value, range or *").arg(item);
    int values[2] = {0, 0};
    for (qsizetype i = 0; i < ends.size(); ++i) {
        const std::optional<int> value = ValueOf(facts, ends[i]);
        if (!value)
            return QStringLiteral("\"%1\" is no number%2").arg(ends[i], facts.Names.isEmpty() ? QString() : QStringLiteral(" or name"));
        if (*value < facts.Min || *value > facts.Max)
            return QStringLiteral("%1 is outside %2 to %3").arg(ends[i]).arg(facts.Min).arg(facts.Max);
        values[i] = *value;
    }
    // "fri-mon" gives 5 > 1 and is refused; "mon-7" gives 1 to 7 and passes.
    if (ends.size() == 2 && values[0] > values[1])
        return QStringLiteral("the range \"%1\" runs backwards").arg(range);
    return {};
}

// The single value of a field that holds just one number (or name), else nothing.
std::optional<int> SingleValue(TCronSchedule::TField field, const QString& text)
{
    // Only a plain number or name counts; "*", ranges, lists and steps all give nothing.
    return ValueOf(Facts(field), text);
}

// A field's items in words ("Monday to Friday", "1, 15"); nothing when an item has a step.
std::optional<QString> ItemsInWords(TCronSchedule::TField field, const QString& text)
{
    // Indexes the name tables with the bare value, so it relies on the values already being in
    // range; Describe runs Check before calling it. "mon-fri" gives "Monday to Friday", "1,15"
    // gives "1, 15", and "*" gives nothing.
    const TFieldFacts& facts = Facts(field);
    QStringList words;
    for (const QString& item : text.split(u',')) {
        if (item.contains(u'/') || item == u"*")
            return std::nullopt;
        QStringList ends;
        for (const QString& end : item.split(u'-')) {
            const std::optional<int> value = ValueOf(facts, end);
            if (!value)
                return std::nullopt;
            if (field == TCronSchedule::Month)
                ends << QString::fromLatin1(kMonthNames[*value - 1]);
            else if (field == TCronSchedule::DayOfWeek)
                ends << QString::fromLatin1(kDayNames[*value]);
            else
                ends << QString::number(*value);
        }
        words << ends.join(QStringLiteral(" to "));
    }
    return words.join(QStringLiteral(", "));
}

// The time of day in words; nothing for forms the words would not say plainly.
std::optional<QString> TimeInWords(const QString& minute, const QString& hour)
{
    const std::optional<int> m = SingleValue(TCronSchedule::Minute, minute);
    const std::optional<int> h = SingleValue(TCronSchedule::Hour, hour);
    if (m && h)
        return QStringLiteral("at ") + QTime(*h, *m).toString(QStringLiteral("HH:mm"));
    QString every;
    if (m)
        every = QStringLiteral("at minute %1 of").arg(*m);
    else if (minute.startsWith(QStringLiteral("*/")) && SingleValue(TCronSchedule::Minute, minute.mid(2)))
        every = QStringLiteral("every %1 minutes of").arg(minute.mid(2));
    else
        return std::nullopt;
    if (hour == u"*")
        return every + QStringLiteral(" every hour");
    const std::optional<QString> hours = ItemsInWords(TCronSchedule::Hour, hour);
    if (!hours)
        return std::nullopt;
    return every + QStringLiteral(" hours ") + *hours;
}

} // namespace

// Parse of this text gives back equal fields.
QString TCronSchedule::Text() const
{
    return QStringList(std::begin(Fields), std::end(Fields)).join(u' ');
}

// A shorthand is matched after trimming and without regard to case, so "@Daily" becomes "0 0 * *
// *". "@reboot" stays a single part and so gives nothing.
std::optional<TCronSchedule> TCronSchedule::Parse(const QString& text)
{
    QString fields = text.trimmed();
    for (const TShorthand& shorthand : kShorthands) {
        if (fields.compare(QLatin1String(shorthand.Word), Qt::CaseInsensitive) == 0)
            fields = QString::fromLatin1(shorthand.Fields);
    }
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const QStringList parts = fields.split(blanks, Qt::SkipEmptyParts);
    if (parts.size() != FieldCount)
        return std::nullopt;
    TCronSchedule schedule;
    for (int i = 0; i < FieldCount; ++i)
        schedule.Fields[i] = parts[i];
    return schedule;
}

QString TCronSchedule::FieldCaption(TField field)
{
    return QString::fromLatin1(Facts(field).Caption);
}

// The message quotes the whole field value, not just the failing item.
QString TCronSchedule::CheckField(TField field, const QString& value)
{
    const QString caption = FieldCaption(field);
    if (value.trimmed().isEmpty())
        return QStringLiteral("Please enter the %1 field (* for every one).").arg(caption.toLower());
    for (const QString& item : value.split(u',')) {
        const QString fault = CheckItem(Facts(field), item);
        if (!fault.isEmpty())
            return QStringLiteral("%1 \"%2\" is not valid: %3.").arg(caption, value, fault);
    }
    return {};
}

// Fields are checked from minute to day of week, and the first fault wins.
QString TCronSchedule::Check() const
{
    for (int i = 0; i < FieldCount; ++i) {
        const QString fault = CheckField(TField(i), Fields[i]);
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

// A restricted day field that cannot be put in words falls back to its raw text. "0 2 * * 1-5"
// gives "at 02:00 on Monday to Friday". "0 2 1 * 1" gives "at 02:00 on day 1 of the month or on
// Monday". With hour "*", "every day" is left out because the time already says every hour.
QString TCronSchedule::Describe() const
{
    if (!Check().isEmpty())
        return Text();
    const std::optional<QString> days = ItemsInWords(DayOfMonth, Fields[DayOfMonth]);
    const std::optional<QString> weekDays = ItemsInWords(DayOfWeek, Fields[DayOfWeek]);
    const std::optional<QString> months = ItemsInWords(Month, Fields[Month]);
    const bool everyDay = Fields[DayOfMonth] == u"*" && Fields[DayOfWeek] == u"*";
    const bool everyMonth = Fields[Month] == u"*";
    const std::optional<QString> time = TimeInWords(Fields[Minute], Fields[Hour]);
    if (!time || (!everyDay && !days && !weekDays) || (!everyMonth && !months))
        return Text();
    QString words = *time;
    if (everyDay && Fields[Hour] != u"*")
        words += QStringLiteral(" every day");
    else if (!everyDay) {
        // cron runs on either kind of day when both are restricted.
        QStringList on;
        if (Fields[DayOfMonth] != u"*")
            on << QStringLiteral("day %1 of the month").arg(days.value_or(Fields[DayOfMonth]));
        if (Fields[DayOfWeek] != u"*")
            on << weekDays.value_or(Fields[DayOfWeek]);
        words += QStringLiteral(" on ") + on.join(QStringLiteral(" or on "));
    }
    if (!everyMonth)
        words += QStringLiteral(" in ") + *months;
    return words;
}

QStringList TCronSchedule::PresetNames()
{
    QStringList names;
    for (const TPreset& preset : kPresets)
        names << QString::fromLatin1(preset.Name);
    return names;
}

// Both "Custom", whose fields are empty, and an unknown name give nothing.
std::optional<TCronSchedule> TCronSchedule::Preset(const QString& name)
{
    for (const TPreset& preset : kPresets) {
        if (name == QLatin1String(preset.Name) && *preset.Fields)
            return Parse(QString::fromLatin1(preset.Fields));
    }
    return std::nullopt;
}

// Fields are compared as text, so "0 2 * * mon" is reported as "Custom" even though it runs like
// "Every week".
QString TCronSchedule::PresetName() const
{
    for (const TPreset& preset : kPresets) {
        if (*preset.Fields && Parse(QString::fromLatin1(preset.Fields)) == *this)
            return QString::fromLatin1(preset.Name);
    }
    return QString::fromLatin1(kPresets[0].Name);
}

// Compares the field texts, not what they mean.
bool TCronSchedule::operator==(const TCronSchedule& other) const
{
    return std::equal(std::begin(Fields), std::end(Fields), std::begin(other.Fields));
}
