#pragma once

#include <QString>
#include <QStringList>

class TDBConnection;
class TDBDictionary;
class TDBObjectFactory;

// The database side an option model reads from: the source or the destination factory that
// start-up publishes. Models of a session that no one has logged on to yet (a wizard before its
// logon pages, a test without servers) see no side and derive nothing from a database.
enum class TOptionsSideKind { Source, Dest };

class TOptionsSide {
public:
    explicit TOptionsSide(TOptionsSideKind kind)
        : FKind(kind)
    {
    }
    static const TOptionsSide& Source();
    static const TOptionsSide& Dest();

    // The published factory, or none.
    TDBObjectFactory* Factory() const;
    // A factory whose connection is open; none otherwise.
    TDBObjectFactory* Live() const;
    // Raises "No <source|destination> database is logged on" when there is no live side.
    TDBObjectFactory& Require() const;
    TDBDictionary& Dictionary() const;
    TDBConnection& Connection() const;
    QString SideWord() const;
    // The database of the side's connection; empty without a side.
    QString DatabaseName() const;

    // The table names of a schema (views after them when asked); empty without a live side.
    QStringList TableNames(const QString& schema, bool withViews = false) const;
    // Whether the schema holds a table of the name; false without a live side.
    bool HasTable(const QString& schema, const QString& table) const;
    // The database named in the logon, else the dictionary's default schema; empty without a side.
    QString DefaultSchema() const;

private:
    TOptionsSideKind FKind;
};

// Position of a name in a list: where it stands exactly as written, else in other letter case;
// -1 when absent.
qsizetype IndexOfName(const QStringList& names, const QString& name);
