#pragma once

#include <QString>
#include <QStringList>

class TDBLogonOption;
class TSessionObjectFactory;

// write_session=FILE: a complete session file made from the command line's keys instead of a run.
// The conversion keys (kind, source schema and tables or query, destination table, load type, key
// fields, error limit, rows) become the [Load] section; the logon keys the [SourceDB] and
// [TargetDB] sections (passwords enciphered). With a base session (session=) the file is a copy of
// it with the given keys changed. The file is then loaded and saved by the session classes, so
// it holds every key the wizard writes.
class TSessionWriter {
public:
    TSessionWriter(TSessionObjectFactory& factory, QStringList params);

    TDBLogonOption* SourceLogon = nullptr; // not owned; none: no [SourceDB] is written
    TDBLogonOption* DestLogon = nullptr; // not owned

    // Writes the file; raises with a message for the user when a key is missing or wrong.
    void Write(const QString& fileName, const QString& baseSession);

private:
    QString Value(const QString& key) const;
    QString ConvertTypeFor(const QString& fileName, const QString& baseSession) const;
    // [Load], the logons, then the file loaded and saved by the session classes.
    void WriteParts(const QString& fileName, const QString& convertType, bool fromBase) const;
    void WriteLoad(const QString& fileName, const QString& convertType, bool fromBase) const;
    void WriteLogon(const QString& fileName, const QString& section, TDBLogonOption* option) const;

    TSessionObjectFactory& FFactory;
    QStringList FParams;
};
