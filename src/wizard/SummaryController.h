#pragma once

// The Summary page's areas: the rows to convert, the errors to allow with the log file, and the
// preview of the rows as the destination table receives them.

#include "wizard/DataConvertController.h"
#include "wizard/DataConvertView.h"

class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TDestOptions;
class TMiscUIPackage;
class TPreviewUIPackage;
class TRowsSelectUIPackage;
class TSourceOptions;

class TRowsSelectController : public TDataConvertController {
public:
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;

private:
    TConvertRowsSelectOptions& Rows() const;
    TRowsSelectUIPackage& Controls() const;
    void ShowPart(bool part);
};

class TMiscController : public TDataConvertController {
public:
    void SaveToOptions() override;
    void LoadFromOptions() override;
    void CreateView() override;
    // Refuses a field for double and float columns that the type mapping does not know.
    bool CanLeave() override;

    // today's log file in the product folder ("Cannot create "<folder>"" when it cannot be made).
    static QString DefaultLogFile();
    // Whether a log file can be created and written; it is opened for appending, so an existing
    // log keeps its lines. error: the system's reason.
    static bool CanWriteLogFile(const QString& file, QString& error);

private:
    TConvertMiscOptions& Misc() const;
    TMiscUIPackage& Controls() const;
    void LogFileChanged(const QString& file);
    // Hides the settings the target's kind does not take.
    void ShowTargetSettings();
};

class TGridPreviewController : public TDataConvertController {
public:
    TSourceOptions* Source = nullptr; // not owned
    TDestOptions* Dest = nullptr; // not owned

    void CreateView() override;
    void LoadFromOptions() override { UpdateFromModels(); }
    void UpdateFromModels() override;

private:
    TPreviewUIPackage& Controls() const;
    QStringList Headers() const;
};
