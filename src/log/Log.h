#pragma once

#include "platform/FileHandle.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QFile;

enum class TLogLevel : std::uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

// "[debug]", "[info]", "[warn]", "[error]", "[fatal]".
QString LogLevelWord(TLogLevel level);
// "yyyy-mm-dd hh:mm:ss:zzz" with the locale's time separator between the time parts.
QString LogTimestamp(const QLocale& locale = QLocale::system());

// A value as a message shows it: cut to its first 200 characters, with its length when it was cut.
QString LogValue(const QString& value);
// A line of text for a log file: control characters other than tab and line break as \xNN.
QString LogLineText(const QString& text);

class TLogAppender {
public:
    virtual ~TLogAppender() = default;
    TLogLevel Level() const { return FLevel; }
    void SetLevel(TLogLevel level) { FLevel = level; }
    void SetLevelDebug() { FLevel = TLogLevel::Debug; }
    void SetLevelInfo() { FLevel = TLogLevel::Info; }
    void SetLevelError() { FLevel = TLogLevel::Error; }
    virtual void Append(const QString& line) = 0;

private:
    TLogLevel FLevel = TLogLevel::Debug;
};

// Appends each message to its file, opened at the first message and kept open; every line is
// handed to the system before Append returns, so a crash loses at most the line being written. Text goes out in UTF-8 with LF line ends (on Windows in the system ANSI
// code page with CR LF); each line of a message gets the time stamp. An empty file name writes
// nothing; a file that cannot be written raises TException. A log removed or renamed meanwhile
// is made anew under its name at the first line after kNameCheckMs since the name was last
// looked at (lines in between go to the file still open).
class TFileLogAppender : public TLogAppender {
public:
    static constexpr qint64 kNameCheckMs = 100;

    explicit TFileLogAppender(QString fileName);
    ~TFileLogAppender() override;
    const QString& FileName() const { return FFileName; }
    void Append(const QString& line) override;

private:
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    TFileHandle::TIdentity FIdentity; // of the open file, to tell whether the name still names it
    qint64 FNameChecked = 0; // when the name was last looked at (steady clock, ms)
};

// A bounded text buffer. The size is measured on every 1001st append only; when over MaxSize
// the content becomes "......" followed by the last MaxSize - 6 characters.
class TMemoryLogAppender : public TLogAppender {
public:
    void Append(const QString& line) override;
    QString GetText() const;
    void Clear();
    const QStringList& Lines() const { return FLines; }
    int MaxSize() const { return FMaxSize; }
    void SetMaxSize(int maxSize) { FMaxSize = maxSize; }

private:
    void Trim();

    QStringList FLines;
    qsizetype FSize = 0; // of the text: the lines, each with its CR LF
    int FMaxSize = 0;
    int FAppendCount = 0;
};

// Forwards each message to its appenders whose threshold the level reaches. Does not own them.
class TLogger {
public:
    void AddAppender(TLogAppender* appender);
    void RemoveAppender(TLogAppender* appender);
    const std::vector<TLogAppender*>& Appenders() const { return FAppenders; }

    void Log(TLogLevel level, const QString& text);
    // Whether a message of the level reaches an appender: a text made only for it can be skipped.
    bool Takes(TLogLevel level) const;
    void Debug(const QString& text) { Log(TLogLevel::Debug, text); }
    void Info(const QString& text) { Log(TLogLevel::Info, text); }
    void Error(const QString& text) { Log(TLogLevel::Error, text); }

private:
    std::vector<TLogAppender*> FAppenders;
};

// The registry of loggers by name (case-insensitive). Loggers live until Shutdown.
class TLog {
public:
    static TLogger& GetLogger(const QString& name);
    static TLogger& GlobalLogger() { return GetLogger(QStringLiteral("Global")); }
    static void Startup();
    static void Shutdown();
};
