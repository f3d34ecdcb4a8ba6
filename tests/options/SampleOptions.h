#pragma once

#include "options/DataConvertModel.h"

#include <QList>
#include <QStringList>

#include <memory>

// A small option model with one value of every kind the session files hold, and an inner model
// that writes into the same section, as the real composite models do.
class TSampleNoteOptions : public TDataConvertModel {
public:
    QString Note;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

struct TSampleMapEntry {
    bool Include = false;
    QString Source;
    QString Dest;
    bool operator==(const TSampleMapEntry&) const = default;
};

class TSampleOptions : public TDataConvertModel {
public:
    TSampleOptions();

    QString Name; // key Name, older key Table
    QString Sql; // multi-line
    bool Flag = false;
    int Count = 0;
    QList<TSampleMapEntry> Map; // "|" and ";" list with "-1"/"0" booleans
    QStringList Items; // comma-delimited text
    std::unique_ptr<TSampleNoteOptions> Inner;
    int RefreshCount = 0; // not saved, not compared

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    void Refresh() override { ++RefreshCount; }
};
