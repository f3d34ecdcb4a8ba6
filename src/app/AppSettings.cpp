/*
 * Keeps the start-task dialog flag in a settings key, stored as its negation. Load reads the
 * stored text into the static flag and first creates an empty entry when there is none; save
 * writes the flag back.
 */
#include "app/AppSettings.h"

#include "platform/Settings.h"

namespace {
const QString kKey = TSettingsStore::ProductKey();
const QString kValue = QStringLiteral("NotShowLaunch");

bool TextToBool(const QString& text, bool defaultValue)
{
    const QString value = text.trimmed().toLower();
    if (value == u"true")
        return true;
    if (value == u"false")
        return false;
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number != 0 : defaultValue;
}
} // namespace

bool TAppSettings::ShowStartTaskDialog = true;

void TAppSettings::LoadShowStartTaskDialog()
{
    auto settings = TSettingsStore::OpenKey(kKey);
    if (!settings->contains(kValue))
        settings->setValue(kValue, QString());
    // Empty text is no number, so TextToBool falls back to false and the dialog shows; "-1" parses
    // to a non-zero number, reads as true and hides it.
    ShowStartTaskDialog = !TextToBool(settings->value(kValue).toString(), false);
}

void TAppSettings::SaveShowStartTaskDialog()
{
    auto settings = TSettingsStore::OpenKey(kKey);
    settings->setValue(kValue, ShowStartTaskDialog ? QStringLiteral("0") : QStringLiteral("-1"));
}
