#include "log/DebugHelper.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LogTest, FileLineFormatHasMillisecondsLevelWordAndTab)
{
    QTemporaryDir dir;
    TFileLogAppender appender(dir.filePath(QStringLiteral("run.log")));
    TLogger logger;
    logger.AddAppender(&appender);
    logger.Error(QStringLiteral("disk full"));
    logger.Info(QStringLiteral("start execute sql."));
    const QByteArray text = ReadAll(appender.FileName());
    const QRegularExpression line(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[error\]\tdisk full\n\[[^\]]+\] \[info\]\tstart execute sql\.\n$)"));
    EXPECT_TRUE(line.match(QString::fromLatin1(text)).hasMatch()) << text.constData();
}

TEST(LogTest, FileAppendsAfterExistingContentInUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old line\r\n");
    file.close();
    TFileLogAppender appender(path);
    appender.Append(QStringLiteral("\u0141\u00F3d\u017A \U0001F642 \u4E2D"));
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.startsWith("old line\r\n["));
    // Every character whatever the locale, LF line ends: grep reads the log as text.
    EXPECT_TRUE(text.endsWith(QStringLiteral("] \u0141\u00F3d\u017A \U0001F642 \u4E2D\n").toUtf8())) << text.constData();
}

// A message of several lines is several log lines, each with its time stamp; a control character
// (a NUL in a table name) is shown as \xNN, never written raw.
TEST(LogTest, FileLinesEachHaveTheirTimeStampAndNoControlCharacters)
{
    QTemporaryDir dir;
    TFileLogAppender appender(dir.filePath(QStringLiteral("run.log")));
    appender.Append(QStringLiteral("first\r\nsecond\nta") + QChar(0) + QStringLiteral("ble"));
    const QStringList lines = QString::fromUtf8(ReadAll(appender.FileName())).split(u'\n');
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] first")));
    EXPECT_TRUE(lines[1].startsWith(u'[') && lines[1].endsWith(QStringLiteral("] second")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("] ta\\x00ble"))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(LogValue(QString(200, u'v')), QString(200, u'v'));
    EXPECT_EQ(LogValue(QString(5085, u'v')), QString(200, u'v') + QStringLiteral("... (5085 characters)"));
}

// The file stays open between lines: two appenders of one file (the run's log and the session's
// lines) still leave every line whole and in the order written, each readable at once, and the
// time stamp is the local wall clock.
TEST(LogTest, AppendersSharingAFileKeepTheOrderAndTheLocalTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    TFileLogAppender first(path);
    TFileLogAppender second(path);
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        TFileLogAppender& appender = i % 3 == 0 ? second : first;
        appender.Append(QStringLiteral("line %1").arg(i));
        expected << QStringLiteral("line %1").arg(i);
        const QStringList lines = QString::fromUtf8(ReadAll(path)).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), i + 1);
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral("] ") + expected.back())) << lines.back().toStdString();
    }
    // A log removed or renamed between two lines (by hand, by log rotation) is made anew once
    // its name is looked at again.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".1")));
    std::this_thread::sleep_for(std::chrono::milliseconds(TFileLogAppender::kNameCheckMs + 50));
    second.Append(QStringLiteral("after rotation"));
    first.Append(QStringLiteral("and on"));
    const QStringList fresh = QString::fromUtf8(ReadAll(path)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_TRUE(fresh[0].endsWith(QStringLiteral("] after rotation")));
    EXPECT_TRUE(fresh[1].endsWith(QStringLiteral("] and on")));
    EXPECT_EQ(QString::fromUtf8(ReadAll(path + QStringLiteral(".1"))).count(u'\n'), 20);
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = QString::fromUtf8(ReadAll(path)).section(u']', 0, 0).mid(1);
    const QDateTime written = QDateTime::fromString(stamp.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ASSERT_TRUE(written.isValid()) << stamp.toStdString();
    EXPECT_LE(std::abs(written.secsTo(now)), 5) << stamp.toStdString();
}

// A log removed by hand while lines go on is made anew, and a burst of lines after that goes to
// the new file, not to the removed one.
TEST(LogTest, RemovedLogIsMadeAnewAndKeepsTheLinesAfter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.log"));
    TFileLogAppender appender(path);
    appender.Append(QStringLiteral("before"));
    ASSERT_TRUE(QFile::remove(path));
    std::this_thread::sleep_for(std::chrono::milliseconds(TFileLogAppender::kNameCheckMs + 50));
    for (int i = 0; i < 50; ++i)
        appender.Append(QStringLiteral("after %1").arg(i));
    const QStringList lines = QString::fromUtf8(ReadAll(path)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("] after 0")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("] after 49")));
}

// The stamp is the wall clock's local time to the millisecond, taken between the clock read
// before and after it, with the locale's time separator, across the change of a second.
TEST(LogTest, TimestampIsTheLocalTimeToTheMillisecond)
{
    const struct {
        QLocale Locale;
        QChar Separator;
    } cases[] = {{QLocale::c(), u':'}, {QLocale(QLocale::Finnish, QLocale::Finland), u'.'}};
    for (const auto& c : cases) {
        const QString format = QStringLiteral("yyyy-MM-dd hh'%1'mm'%1'ss'%1'zzz").arg(c.Separator);
        int seconds = 0;
        QString last;
        QElapsedTimer timer;
        timer.start();
        while (seconds < 1 && timer.elapsed() < 3000) {
            const QDateTime before = QDateTime::currentDateTime();
            const QString stamp = LogTimestamp(c.Locale);
            const QDateTime after = QDateTime::currentDateTime();
            ASSERT_EQ(stamp.size(), 23) << stamp.toStdString();
            const QDateTime read = QDateTime::fromString(stamp, format);
            ASSERT_TRUE(read.isValid()) << stamp.toStdString();
            ASSERT_LE(before, read) << stamp.toStdString();
            ASSERT_LE(read, after) << stamp.toStdString();
            if (!last.isEmpty() && stamp.left(19) != last.left(19))
                ++seconds;
            last = stamp;
        }
        EXPECT_EQ(seconds, 1);
    }
}

TEST(LogTest, EmptyFileNameWritesNothingAndMissingFolderRaises)
{
    TFileLogAppender none{QString()};
    EXPECT_NO_THROW(none.Append(QStringLiteral("x")));
    QTemporaryDir dir;
    TFileLogAppender missing(dir.filePath(QStringLiteral("no/such/folder/run.log")));
    EXPECT_THROW(missing.Append(QStringLiteral("x")), TException);
}

TEST(LogTest, ThresholdsDecideWhichAppendersSeeAMessage)
{
    TMemoryLogAppender debugLog, commandLineLog, errorLog;
    commandLineLog.SetLevelInfo();
    errorLog.SetLevelError();
    TLogger logger;
    for (TLogAppender* a : {static_cast<TLogAppender*>(&debugLog), static_cast<TLogAppender*>(&commandLineLog),
                            static_cast<TLogAppender*>(&errorLog)})
        logger.AddAppender(a);
    logger.Debug(QStringLiteral("d"));
    logger.Info(QStringLiteral("i"));
    logger.Log(TLogLevel::Warn, QStringLiteral("w"));
    logger.Log(TLogLevel::Fatal, QStringLiteral("f"));
    EXPECT_EQ(debugLog.Lines().size(), 4);
    EXPECT_EQ(commandLineLog.Lines().size(), 3);
    ASSERT_EQ(errorLog.Lines().size(), 1);
    EXPECT_TRUE(errorLog.Lines().front().endsWith(QStringLiteral("\t[fatal]\tf")));
    EXPECT_TRUE(commandLineLog.Lines()[1].endsWith(QStringLiteral("\t[warn]\tw")));
    logger.RemoveAppender(&debugLog);
    logger.Debug(QStringLiteral("gone"));
    EXPECT_EQ(debugLog.Lines().size(), 4);
}

TEST(LogTest, MemoryTrimOnThe1001stAppendToExactlyMaxSize)
{
    TMemoryLogAppender appender;
    appender.SetMaxSize(524288);
    const QString line(1000, u'x');
    for (int i = 0; i < 1000; ++i)
        appender.Append(line);
    EXPECT_GT(appender.GetText().size(), 524288); // not measured between checks
    appender.Append(line);
    const QString text = appender.GetText();
    EXPECT_EQ(text.size(), 524288);
    EXPECT_TRUE(text.startsWith(QStringLiteral("......")));
    EXPECT_TRUE(text.endsWith(line + QStringLiteral("\r\n")));
}

// Wherever the cut falls (inside a line, at a line's start, in its CR LF), the trimmed log is the
// whole text's last MaxSize - 6 characters after "......", as if the text were cut as written.
TEST(LogTest, MemoryTrimKeepsTheLastCharactersWhereverTheCutFalls)
{
    for (const int maxSize : {1024, 1500, 4099, 65536}) {
        for (int shift = 0; shift < 40; ++shift) {
            TMemoryLogAppender appender;
            appender.SetMaxSize(maxSize);
            for (int i = 0; i < 1000; ++i)
                appender.Append(QString(1 + (i * 7 + shift) % 90, QChar(u'a' + i % 26)));
            const QString before = appender.GetText();
            appender.Append(QStringLiteral("last line"));
            const QString text = appender.GetText();
            const QString whole = before + appender.Lines().back() + QStringLiteral("\r\n");
            ASSERT_EQ(text, QStringLiteral("......") + whole.right(maxSize - 6)) << maxSize << " " << shift;
            // The next check measures the trimmed log as it is.
            for (int i = 0; i < 1001; ++i)
                appender.Append(QStringLiteral("x"));
            EXPECT_LE(appender.GetText().size(), qsizetype(maxSize)) << maxSize << " " << shift;
        }
    }
}

TEST(LogTest, LoggerNamesIgnoreCase)
{
    EXPECT_EQ(&TLog::GetLogger(QStringLiteral("CMDLINE")), &TLog::GetLogger(QStringLiteral("cmdline")));
    EXPECT_EQ(&TLog::GlobalLogger(), &TLog::GetLogger(QStringLiteral("global")));
    EXPECT_NE(&TLog::GlobalLogger(), &TLog::GetLogger(QStringLiteral("cmdline")));
}

TEST(LogTest, DebugHelperKeepsTheGlobalLogAndExceptionStatCountsErrorsOnly)
{
    TDebugHelper::Startup();
    TLog::GlobalLogger().Debug(QStringLiteral("trace step"));
    QString log;
    TDebugHelper::GetLog(log);
    EXPECT_TRUE(log.contains(QStringLiteral("[debug]\ttrace step")));
    TDebugHelper::Clear();
    TDebugHelper::GetLog(log);
    EXPECT_TRUE(log.isEmpty());

    TExceptionStat::Start();
    for (int i = 0; i < 50; ++i)
        TLog::GlobalLogger().Info(QStringLiteral("notice"));
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TLog::GlobalLogger().Error(QStringLiteral("failed"));
    EXPECT_TRUE(TExceptionStat::HasErrors());
    QString shown;
    TExceptionStat::SetReportHandler([&](const QString& m) { shown = m; });
    TExceptionStat::ShowIfErrors(QStringLiteral("Run ended with errors"));
    EXPECT_EQ(shown, QStringLiteral("Run ended with errors"));
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionStat::SetReportHandler({});
    TExceptionStat::Stop();
    TDebugHelper::Shutdown();
}

} // namespace
