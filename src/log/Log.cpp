#include "log/Log.h"

#include "platform/Exception.h"
#include "platform/FileHandle.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>

namespace {

QMutex& FileLogLock()
{
    static QMutex lock;
    return lock;
}

QString TimeSeparator(const QLocale& locale)
{
    // The first non-letter after the hour in the locale's short time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    qsizetype i = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    while (i >= 0 && i < format.size() && (format[i] == u'h' || format[i] == u'H'))
        ++i;
    if (i > 0 && i < format.size() && !format[i].isLetter() && !format[i].isSpace())
        return format.mid(i, 1);
    return QStringLiteral(":");
}

using TRegistry = std::map<QString, std::unique_ptr<TLogger>>;
std::unique_ptr<TRegistry>& Registry()
{
    static std::unique_ptr<TRegistry> registry;
    return registry;
}

#ifdef _WIN32
const QString kLogLineEnd = QStringLiteral("\r\n");
#else
const QString kLogLineEnd = QStringLiteral("\n");
#endif

} // namespace

QString LogLevelWord(TLogLevel level)
{
    switch (level) {
    case TLogLevel::Debug: return QStringLiteral("[debug]");
    case TLogLevel::Info: return QStringLiteral("[info]");
    case TLogLevel::Warn: return QStringLiteral("[warn]");
    case TLogLevel::Error: return QStringLiteral("[error]");
    case TLogLevel::Fatal: return QStringLiteral("[fatal]");
    }
    return QString();
}

namespace {

// The local time now in milliseconds since 1970, as a UTC count whose fields are the local wall
// clock's.
qint64 LocalNowMSecs()
{
    // The local time from the clock and a cached offset from UTC: asking the C library for the
    // local time reads the time zone file's state again for every call, which a run of thousands
    // of tables pays several times a table. The offset is read again every minute, so a change
    // of summer time shows within a minute.
    using namespace std::chrono;
    static QMutex lock;
    static qint64 offsetRead = std::numeric_limits<qint64>::min();
    static int offset = 0;
    const qint64 ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    int seconds = 0;
    {
        QMutexLocker locker(&lock);
        if (ms - offsetRead >= duration_cast<milliseconds>(minutes(1)).count() || ms < offsetRead) {
            offset = QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc();
            offsetRead = ms;
        }
        seconds = offset;
    }
    return ms + qint64(seconds) * 1000;
}

} // namespace

QString LogTimestamp(const QLocale& locale)
{
    static const QLocale cachedLocale = QLocale::system();
    static const QString cachedSeparator = TimeSeparator(cachedLocale);
    const QString sep = locale == cachedLocale ? cachedSeparator : TimeSeparator(locale);
    // The text up to the milliseconds changes once a second: it is put into words then, and the
    // milliseconds are added by hand (formatting the whole stamp for every line was a notable
    // share of a debug log's time). One cache a thread: no lock.
    struct TSecondText {
        qint64 Second = std::numeric_limits<qint64>::min();
        QString Separator;
        QString Text;
    };
    thread_local TSecondText cached;
    const qint64 local = LocalNowMSecs();
    qint64 second = local / 1000;
    int ms = int(local % 1000);
    if (ms < 0) {
        ms += 1000;
        --second;
    }
    if (second != cached.Second || sep != cached.Separator) {
        cached.Text = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::UTC)
                          .toString(QStringLiteral("yyyy-MM-dd hh'%1'mm'%1'ss'%1'").arg(sep));
        cached.Second = second;
        cached.Separator = sep;
    }
    QString stamp;
    stamp.reserve(cached.Text.size() + 3);
    stamp += cached.Text;
    stamp += QChar(u'0' + ms / 100);
    stamp += QChar(u'0' + ms / 10 % 10);
    stamp += QChar(u'0' + ms % 10);
    return stamp;
}

QString LogValue(const QString& value)
{
    constexpr qsizetype kShown = 200;
    if (value.size() <= kShown)
        return value;
    return value.left(kShown) + QStringLiteral("... (%1 characters)").arg(value.size());
}

QString LogLineText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        // A control character (a NUL in a table name) would make the log a binary file to grep.
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n')
            clean += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            clean += c;
    }
    return clean;
}

void TFileLogAppender::Append(const QString& line)
{
    if (FFileName.isEmpty())
        return;
    // One line per event, each with its time stamp: a message of several lines is written as
    // several lines of the same time.
    const QString stamp = u'[' + LogTimestamp() + QStringLiteral("] ");
    QString text;
    for (const QString& part : QString(line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').split(u'\n')) {
        if (!part.trimmed().isEmpty() || text.isEmpty())
            text += stamp + LogLineText(part) + kLogLineEnd;
    }
#ifdef _WIN32
    const QByteArray bytes = TTextConverter::ForCodePage(TSystemCodePage::Ansi()).Encode(text);
#else
    // Linux logs are UTF-8 whatever the locale: every character of a table or value survives.
    const QByteArray bytes = text.toUtf8();
#endif
    QMutexLocker lock(&FileLogLock());
    // The file stays open between lines (opening and closing it for every line cost more than
    // the rest of a small table's log); each line is handed to the system at once, so a crash of
    // the program keeps every line written before it. A log removed or renamed meanwhile (by
    // hand, by log rotation) is made anew under its name. The name is looked at again once
    // kNameCheckMs have passed, not for every line: two calls a line were most of the system
    // time of a log's lines in a run of many small tables.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    if (FFile && now - FNameChecked >= kNameCheckMs) {
        FNameChecked = now;
        if (!TFileHandle::NamesFile(FFileName, FIdentity))
            FFile.reset();
    }
    if (!FFile) {
        auto file = std::make_unique<QFile>(FFileName);
        // A new log is owner-only: the lines of a run may name servers, accounts and failed statements.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append, TOwnerOnlyFile::Permissions()))
            throw TException(QStringLiteral("I/O error writing log file \"%1\": %2").arg(FFileName, file->errorString()));
        // Without its identity the file is taken for renamed at the next look, and opened again.
        if (!TFileHandle::Identify(file->handle(), FIdentity))
            FIdentity = {};
        FNameChecked = now;
        FFile = std::move(file);
    }
    if (FFile->write(bytes) != bytes.size() || !FFile->flush()) {
        const QString reason = FFile->errorString();
        FFile.reset(); // the next line tries a fresh open
        throw TException(QStringLiteral("I/O error writing log file \"%1\": %2").arg(FFileName, reason));
    }
}

TFileLogAppender::TFileLogAppender(QString fileName) : FFileName(std::move(fileName)) {}

TFileLogAppender::~TFileLogAppender() = default;

void TMemoryLogAppender::Append(const QString& line)
{
    FLines << LogTimestamp() + u'\t' + line;
    FSize += FLines.back().size() + 2;
    if (FMaxSize == 0)
        return;
    if (FAppendCount < 1000) {
        ++FAppendCount;
        return;
    }
    FAppendCount = 0;
    if (FSize > FMaxSize)
        Trim();
}

void TMemoryLogAppender::Trim()
{
    // The text becomes "......" and its last MaxSize - 6 characters. The lines before the one the
    // cut falls in are dropped and that one is shortened: making the whole text and splitting it
    // again, at every check of a full log, cost more than the rest of a run of many tables.
    const qsizetype kept = FMaxSize - 6;
    qsizetype tail = 0; // characters of the lines after the one looked at, each with its CR LF
    qsizetype cut = FLines.size() - 1;
    while (cut > 0 && tail + FLines[cut].size() + 2 < kept) {
        tail += FLines[cut].size() + 2;
        --cut;
    }
    // What is kept of the line the cut falls in, without its CR LF.
    const qsizetype part = kept - tail - 2;
    if (part < 0 || part > FLines[cut].size()) {
        // The cut falls in a line's CR LF (or the log is tiny): the whole text is cut as written.
        QString trimmed = QStringLiteral("......") + GetText().right(kept);
        trimmed.chop(2);
        FLines = trimmed.split(QStringLiteral("\r\n"));
    } else {
        FLines[cut] = QStringLiteral("......") + FLines[cut].right(part);
        FLines.erase(FLines.begin(), FLines.begin() + cut);
    }
    FSize = 0;
    for (const QString& line : std::as_const(FLines))
        FSize += line.size() + 2;
}

QString TMemoryLogAppender::GetText() const
{
    QString text;
    qsizetype size = 0;
    for (const QString& line : FLines)
        size += line.size() + 2;
    text.reserve(size);
    for (const QString& line : FLines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return text;
}

void TMemoryLogAppender::Clear()
{
    FLines.clear();
    FSize = 0;
    FAppendCount = 0;
}

void TLogger::AddAppender(TLogAppender* appender)
{
    FAppenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender)
{
    std::erase(FAppenders, appender);
}

void TLogger::Log(TLogLevel level, const QString& text)
{
    // Appenders added while logging are not called for this message.
    const std::size_t count = FAppenders.size();
    for (std::size_t i = 0; i < count && i < FAppenders.size(); ++i) {
        TLogAppender* appender = FAppenders[i];
        if (level >= appender->Level())
            appender->Append(LogLevelWord(level) + u'\t' + text);
    }
}

bool TLogger::Takes(TLogLevel level) const
{
    return std::any_of(FAppenders.begin(), FAppenders.end(), [level](const TLogAppender* appender) {
        return level >= appender->Level();
    });
}

TLogger& TLog::GetLogger(const QString& name)
{
    auto& registry = Registry();
    if (!registry)
        registry = std::make_unique<TRegistry>();
    auto& slot = (*registry)[name.toLower()];
    if (!slot)
        slot = std::make_unique<TLogger>();
    return *slot;
}

void TLog::Startup()
{
    if (!Registry())
        Registry() = std::make_unique<TRegistry>();
}

void TLog::Shutdown()
{
    Registry().reset();
}
