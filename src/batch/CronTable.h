#pragma once

// The text of a user's crontab as a list of lines, of which Ferroquill's tasks are the pairs of a
// marker comment ("# Ferroquill task: <name>") and the job line that runs a batch file with sh.
// Every other byte of the table is kept exactly as it was read.

#include "batch/CronSchedule.h"

#include <QByteArray>
#include <QList>
#include <QString>

struct TCronTask {
    QString Name;
    TCronSchedule Schedule;
    QString BatchFile;
};

class TCronTable {
public:
    explicit TCronTable(const QByteArray& text = {});

    const QList<TCronTask>& Tasks() const { return FTasks; }
    // The task's two lines as they stand in the table (to find the same task in a later reading).
    QByteArray TaskLines(int index) const;
    // The index of the task whose lines are these, or -1.
    int IndexOfLines(const QByteArray& lines) const;
    // The first task that runs batchFile, or -1.
    int IndexOfBatchFile(const QString& batchFile) const;

    // Raise a message naming the value at fault when the task cannot be written as a crontab line.
    void Add(const TCronTask& task);
    void Replace(int index, const TCronTask& task);
    void Remove(int index);

    // The table as crontab takes it; ends with a line break unless empty.
    QByteArray Text() const;

    static QByteArray MarkerLine(const QString& name);
    // "/bin/sh '<batch file>'" with cron's "%" escaped.
    static QByteArray Command(const QString& batchFile);
    // The batch file of a command Command made; empty when the text is not such a command.
    static QString BatchFileOf(const QByteArray& command);
    // Empty when the task can be written; else a message naming the value at fault.
    static QString CheckTask(const TCronTask& task);
    static QString CheckName(const QString& name);
    static QString CheckBatchFile(const QString& batchFile);

private:
    void Reparse();
    static QList<QByteArray> Lines(const TCronTask& task);

    QList<QByteArray> FLines;
    QList<TCronTask> FTasks;
    QList<int> FTaskLine; // the marker line of each task
};
