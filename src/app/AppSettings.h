#pragma once

// The one application setting: whether the start-task dialog is shown at start. Stored as the
// negation "NotShowLaunch" ("-1" / "0") under "Software\Tarnwell\Ferroquill".
class TAppSettings {
public:
    static bool ShowStartTaskDialog;
    static void LoadShowStartTaskDialog();
    static void SaveShowStartTaskDialog();
};
