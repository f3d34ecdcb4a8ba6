#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// An INI file with the semantics of Windows private-profile files: sections and keys compare
// without regard to case, the first occurrence of a key wins, values are trimmed and lose one
// pair of enclosing quotes. Reads CR LF or LF line ends, UTF-8 (with or without byte-order mark),
// UTF-16 with a byte-order mark, or the system ANSI code page. Writes CR LF, in the ANSI code page
// when every character fits, otherwise UTF-8 with a byte-order mark, so no text is ever lost to "?".
// Values have no length limit. Lines that are neither a key nor a section header (comments, blank
// lines, a line with an empty key) are kept and written back exactly as they were read, and so are
// key lines and headers that no write touched.
class TIniFile {
public:
    TIniFile() = default;
    // Loads the file when it exists; a missing file is an empty INI. A file that exists but cannot
    // be read also starts empty, with ReadError set, and is never written over (UpdateFile).
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return FFileName; }
    // Why the existing file could not be read; empty when it was read or did not exist.
    const QString& ReadError() const { return FReadError; }

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Decimal, or hexadecimal after "0x"; text that is no integer yields the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Any integer (non-zero is true) or "true"/"false" in any letter case; anything else yields the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    QStringList ReadSection(const QString& section) const; // key names in file order
    QStringList Sections() const;

    // A value that reading would change (surrounding blanks, or one pair of enclosing quotes) is written
    // inside double quotes, which reading removes again. A line break in a value, a key that is empty,
    // holds "=" or a line break or starts with "[" or ";", or a section name holding "]" or a line
    // break, would not read back as written and raises TException.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1" / "0"
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Parses text that was read from a file (used by tests and by callers holding the bytes).
    void LoadFromBytes(const QByteArray& bytes);
    QByteArray SaveToBytes() const;
    // Writes the file; raises TException "Unable to write to " + file name when it cannot be written,
    // or when the file exists but could not be read (writing would drop every key it holds).
    void UpdateFile() const;
    void SaveToFile(const QString& fileName) const;

    static QString DecodeFileText(const QByteArray& bytes);
    static QByteArray EncodeFileText(const QString& text);
    // Integer text as ReadInteger takes it; false when it is none.
    static bool ParseInteger(const QString& text, int* value);

private:
    struct TEntry {
        QString Key; // empty for a line that is no key (comment, blank line, empty key)
        QString Value; // the text after "=", untrimmed
        QString Line; // the line as read; null once a write changed the entry
    };
    struct TSection {
        QString Name;
        QString HeaderLine; // the header as read; null for a section made by a write
        std::vector<TEntry> Entries;
    };
    static bool ParseHeader(QStringView trimmedLine, QString* name);
    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    static const TEntry* FindEntry(const TSection& section, const QString& key);

    QString FFileName;
    QString FReadError;
    // The first section, without a name, holds the lines before the first header.
    std::vector<TSection> FSections{TSection{}};
};
