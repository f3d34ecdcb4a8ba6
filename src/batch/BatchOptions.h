#pragma once

#include <QString>

class TLogonOption;

// What a batch file runs: the program in command-line mode with a session file and a log file.
// Linux gets a POSIX shell script ("#!/bin/sh", UTF-8, executable, every path quoted for sh);
// Windows a one-line .bat file in the ANSI code page.
class TBatchOptions {
public:
    virtual ~TBatchOptions() = default;

    QString Kind = QStringLiteral("session");
    QString SessionFile;
    QString LogFileName;
    QString BatchFile;
    QString ErrorMessage;
    // Which of the three names the failed check is about (so a window can put the focus there).
    enum class TFile { None, Session, Log, Batch };
    TFile FaultyFile = TFile::None;

    // The names given, the session file present, and three different files: a batch or log file
    // named like the session file would overwrite the session.
    virtual bool Validate();
    // Writes the batch file; raises with the file's name and the reason when it cannot.
    virtual void Execute();

    // The full path of the running program.
    static QString ExeName();
    // The program's path overridden (tests point batch files at the built executable).
    static void SetExeName(const QString& path);
    // The one command line: program, two spaces, session key, log key, every path quoted.
    QString CommandLine() const;
    // Whether the two names are one file (the same path, or links to one file).
    static bool SameFile(const QString& a, const QString& b);
    // Single quotes for sh, a quote inside written '\''.
    static QString ShellQuote(const QString& text);
};

// A batch file whose logons are stored in the session file ("SourceDB"/"TargetDB" sections, the
// passwords enciphered), so the batch file itself holds no logon value.
class TLogonBatchOptions : public TBatchOptions {
public:
    TLogonOption* SourceLogonOption = nullptr; // not owned; may be absent
    TLogonOption* DestLogonOption = nullptr; // not owned; may be absent

    bool Validate() override;
    void Execute() override;
};
