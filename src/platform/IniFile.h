#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// An INI file with the semantics of Windows private-profile files: sections and keys compare
// without regard to case, the first occurrence of a key wins, values are trimmed and lose one
// pair of enclosing quotes. Reads CR LF or LF line ends, UTF-8 (with or without byte-order mark),
// UTF-16 with a byte-order mark, or the system ANSI code page. Writes CR LF, in the ANSI code page
// when every character fits, otherwise UTF-8 with a byte-order mark, so no text is ever lost to "?".
// Values have no length limit.
class TIniFile {
public:
    TIniFile() = default;
    // Loads the file when it exists; a missing file is an empty INI.
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return FFileName; }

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
    // inside double quotes, which reading removes again. A line break in a value, or a key that is
    // empty or holds "=" or a line break, would break the file and raises TException.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1" / "0"
    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);

    // Parses text that was read from a file (used by tests and by callers holding the bytes).
    void LoadFromBytes(const QByteArray& bytes);
    QByteArray SaveToBytes() const;
    // Writes the file; raises TException "Unable to write to " + file name when it cannot be written.
    void UpdateFile() const;
    void SaveToFile(const QString& fileName) const;

    static QString DecodeFileText(const QByteArray& bytes);
    static QByteArray EncodeFileText(const QString& text);
    // Integer text as ReadInteger takes it; false when it is none.
    static bool ParseInteger(const QString& text, int* value);

private:
    struct TEntry {
        QString Key;   // empty for a comment or blank line kept verbatim
        QString Value; // the raw line for comments
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
    };
    const TSection* FindSection(const QString& name) const;
    TSection* FindSection(const QString& name);
    static const TEntry* FindEntry(const TSection& section, const QString& key);

    QString FFileName;
    // The first section, without a name, holds the lines before the first header.
    std::vector<TSection> FSections{TSection{}};
};
