#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TMyIniFile;

// Reads the keys of option models from one section of a session file.
//
// The file name is expanded to a full path first (a relative name resolves against the current
// folder). An absent key reads as the stated default. Text values are decoded (TOptionsText), so a
// text written with line breaks, or with marks that stand for them, reads back as it was written.
class TOptionsIniReader {
public:
    // Raises "Unable to read from <file>: ..." when the file does not exist or cannot be read.
    TOptionsIniReader(const QString& fileName, const QString& section);
    ~TOptionsIniReader();
    TOptionsIniReader(const TOptionsIniReader&) = delete;
    TOptionsIniReader& operator=(const TOptionsIniReader&) = delete;

    const QString& FileName() const { return FFileName; }
    const QString& Section() const { return FSection; }
    // The whole file as text, line ends as stored.
    const QString& FileText() const { return FFileText; }

    bool HasKey(const QString& key) const;
    QString ReadString(const QString& key, const QString& defaultValue = {}) const;
    // The first non-empty value among key and its older names, in that order.
    QString ReadStringOrOlder(const QString& key, const QStringList& olderKeys) const;
    // The value as stored, with its marks undecoded (for list values that a caller splits itself).
    QString ReadRawString(const QString& key) const;
    // Decimal, or hexadecimal after "0x"; text that is no integer yields the default.
    int ReadInteger(const QString& key, int defaultValue = 0) const;
    // Read as an integer, non-zero meaning true; "true"/"false" are also taken.
    bool ReadBool(const QString& key, bool defaultValue = false) const;
    // "|" between entries, partSeparator between parts (TOptionsText::SplitList).
    QList<QStringList> ReadList(const QString& key, QChar partSeparator = u';') const;
    QStringList ReadItems(const QString& key) const;
    QStringList ReadCommaText(const QString& key) const;

private:
    QString FFileName;
    QString FSection;
    QString FFileText;
    std::unique_ptr<TMyIniFile> FIni;
};

// Writes the keys of option models into one section of a session file, keeping every other key
// and section the file already holds; new keys are appended to the section in the order in which
// they are first written.
//
// Writers of the same file that are open at the same time share one copy of it: a composite model
// may keep its writer open while the models it holds save themselves, and only the outermost
// writer's Commit writes the file. Write all keys, then Commit once. A writer that is never
// committed (a save that failed part way) leaves the file as it was.
class TOptionsIniWriter {
public:
    // The file name is used as given; a file that does not exist yet starts empty.
    TOptionsIniWriter(const QString& fileName, const QString& section);
    ~TOptionsIniWriter();
    TOptionsIniWriter(const TOptionsIniWriter&) = delete;
    TOptionsIniWriter& operator=(const TOptionsIniWriter&) = delete;

    const QString& Section() const { return FSection; }

    // Text values are encoded (TOptionsText::EncodeText), so line breaks are written as "{<br>}".
    void WriteString(const QString& key, const QString& value);
    // The value as given; it must not hold a line break (for list values a caller joined itself).
    void WriteRawString(const QString& key, const QString& value);
    void WriteInteger(const QString& key, int value);
    // "1" or "0".
    void WriteBool(const QString& key, bool value);
    void WriteList(const QString& key, const QList<QStringList>& entries);
    void WriteItems(const QString& key, const QStringList& items);
    void WriteCommaText(const QString& key, const QStringList& items);
    // Whether the section holds the key, as read or written so far.
    bool HasKey(const QString& key);
    // Takes the key out of the section; a key that is not there is no fault.
    void DeleteKey(const QString& key);

    // Writes the file unless an outer writer of the same file is open; raises "Unable to write to
    // <file>" when it cannot. The writer takes no writes afterwards.
    void Commit();

private:
    struct TShared;
    TMyIniFile& Ini();

    QString FSection;
    std::shared_ptr<TShared> FShared;
    bool FOutermost = false;
    bool FCommitted = false;
};
