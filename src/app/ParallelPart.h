#pragma once

#include "convert/RunContext.h"

#include <QString>

#include <vector>

// The share of a run split between processes that one process runs: it takes the items one at a
// time from the run's work list and notes, for the process that started it, where each item's
// lines begin and end in its log and standard error and what became of the item. Its files lie
// in the run's folder under one base name ("<folder>/<number>").
class TParallelPart {
public:
    // The hidden command-line key that makes a process run a share: its value is the base name.
    static QString Key() { return QStringLiteral("parallel_part"); }
    static QString WorkList(const QString& folder) { return folder + QStringLiteral("/work"); }
    static QString LogFile(const QString& base) { return base + QStringLiteral(".log"); }
    static QString ErrorFile(const QString& base) { return base + QStringLiteral(".err"); }
    static QString NotesFile(const QString& base) { return base + QStringLiteral(".notes"); }

    explicit TParallelPart(QString base);

    // The next item of the run's count, -1 when every item has been taken.
    int Next(int count) const;
    // Before the item begins (outcome null) and when it has ended.
    void Note(int index, const TItemOutcome* outcome) const;

    // What a share noted of one item.
    struct TNote {
        int Index = -1;
        qint64 LogBegin = 0, ErrorBegin = 0; // where its lines begin
        qint64 LogEnd = -1, ErrorEnd = -1; // and end; -1: it never ended
        bool Ended = false;
        TItemOutcome Outcome;
    };
    // The notes of a share, by item as begun; a line cut short by a crash is left out.
    static std::vector<TNote> ReadNotes(const QString& base);

private:
    QString FBase;
};
