#pragma once

#include "options/ConvertTypeOptions.h"

#include <QString>
#include <QStringList>

// The recent-file list of one session kind: at most ten paths, most recent first, under
// "Software\Tarnwell\Ferroquill\" + SubKey.
class TSessionMruList {
public:
    QString SubKey;

    QStringList Items() const;
    // Puts the path at the front; a path already listed moves there.
    void Add(const QString& path);
    // The list's full settings key.
    QString KeyPath() const;
};

// The generic part of a session: its file, its recent-file list and the persistence frame.
class TTaskSession {
public:
    TTaskSession();
    virtual ~TTaskSession();
    TTaskSession(const TTaskSession&) = delete;
    TTaskSession& operator=(const TTaskSession&) = delete;

    TSessionMruList MruList;
    QString Filter;
    QString DefaultExt;
    QString Section;
    QString FileName;

    // Copies a file over an existing one to file + ".bak" first (best effort), then saves.
    virtual void SaveToFile(const QString& file);
    // Takes the file's name; the kind's loader puts it into the recent list once it has parsed.
    virtual void LoadFromFile(const QString& file);
    // Puts the file into the recent list by its absolute path.
    void Remember(const QString& file);
    virtual bool IsSame(const TTaskSession& other) const = 0;
    virtual void SaveOptions(const QString& file) = 0;
    virtual bool IsBlank() const = 0;
    virtual std::unique_ptr<TTaskSession> NewSameKind() const = 0;
    virtual QString Describe() const = 0;
    // A file name (without folder and extension) a new session's Save offers; empty: none.
    virtual QString SuggestedName() const { return {}; }

    void ApplySetting(const TSessionFileSetting& setting);
    // True for a session never saved; otherwise whether the file now holds something else.
    bool IsChanged() const;
    QString Title() const;
};
