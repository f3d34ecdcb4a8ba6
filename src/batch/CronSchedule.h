#pragma once

// The five time fields of a crontab line (minute, hour, day of month, month, day of week), their
// check with a message naming the field and the value at fault, the presets the task editor
// offers and a plain-words description of when a schedule runs.

#include <QString>
#include <QStringList>

#include <optional>

class TCronSchedule {
public:
    enum TField { Minute, Hour, DayOfMonth, Month, DayOfWeek, FieldCount };

    QString Fields[FieldCount] = {QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("*"), QStringLiteral("*"),
        QStringLiteral("*")};

    // The fields as written in a crontab line, one space between.
    QString Text() const;
    // Five fields separated by blanks, or one of cron's "@daily"-style words that stand for five
    // fields; nothing when the text is neither. Values are not checked here.
    static std::optional<TCronSchedule> Parse(const QString& text);

    // Empty when every field is valid; otherwise a message naming the first field at fault and
    // its value.
    QString Check() const;
    static QString CheckField(TField field, const QString& value);
    static QString FieldCaption(TField field);

    // "at 02:30 on Monday to Friday" and the like; the raw fields when the words would mislead.
    QString Describe() const;

    // The preset names in the order offered; the first is "Custom".
    static QStringList PresetNames();
    // The schedule of a preset (nothing for "Custom").
    static std::optional<TCronSchedule> Preset(const QString& name);
    // The preset whose fields these are, or "Custom".
    QString PresetName() const;

    bool operator==(const TCronSchedule& other) const;
};
