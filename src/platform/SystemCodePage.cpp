/*
 * Works out the ANSI code page once and caches it in an atomic. It is the system value on Windows
 * and 1252 elsewhere, replaced by an AnsiCodePage number under [System] in config.ini. Reset
 * empties the cache, so the next Ansi reads the file again.
 */
#include "platform/SystemCodePage.h"

#include "platform/AppFolders.h"

#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <atomic>

namespace {
std::atomic<int> cachedCodePage{-1};

// config.ini is read by hand here: the INI layer itself needs the code page to decode files.
int ReadConfiguredCodePage()
{
#ifdef Q_OS_WIN
    int codePage = int(GetACP());
#else
    int codePage = 1252;
#endif
    QFile file(TAppFolders::ConfigIniPath());
    if (!file.open(QIODevice::ReadOnly))
        return codePage;
    // Latin-1 maps every byte to one character, so the ASCII names match whatever the file's
    // encoding.
    const QString text = QString::fromLatin1(file.readAll());
    static const QRegularExpression section(QStringLiteral(R"(^\s*\[\s*System\s*\]\s*(;.*)?$)"),
                                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression key(QStringLiteral(R"(^\s*AnsiCodePage\s*=\s*(\d+)\s*$)"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    static const QRegularExpression nextSection(QStringLiteral(R"(^\s*\[)"), QRegularExpression::MultilineOption);
    const auto start = section.match(text);
    if (!start.hasMatch())
        return codePage;
    const auto end = nextSection.match(text, start.capturedEnd());
    // The section body runs from the end of its header to the next header line, or to the end of
    // the text.
    const QString body = text.mid(start.capturedEnd(), end.hasMatch() ? end.capturedStart() - start.capturedEnd() : -1);
    const auto value = key.match(body);
    return value.hasMatch() ? value.captured(1).toInt() : codePage;
}
} // namespace

int TSystemCodePage::Ansi()
{
    int value = cachedCodePage.load();
    // Two threads may both see -1; each reads the file and stores its result.
    if (value < 0) {
        value = ReadConfiguredCodePage();
        cachedCodePage.store(value);
    }
    return value;
}

void TSystemCodePage::Reset()
{
    cachedCodePage.store(-1);
}
