#pragma once

#include "dbf/DBFData.h"
#include "dbf/DBFTypes.h"
#include "dbf/DBFVerifier.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDBOptions;
class TDBProviderCursor;

// The settings every table of a folder is opened with (the connection's provider options).
struct TDBFStoreSettings {
    TDBFFormat Format = dfAuto;
    TDBFCodePage CodePage = dpDefault;
    TDBFConnectMode ConnectMode = cmShared;
    TDBFIndexKind IndexOnReading = ikNative;
    bool UseUnicode = false;
};

// The folder as a database: its registered tables (one per ".dbf" file), the connection's
// transaction over their undo logs, and the metadata lists.
class TDBFDatabase {
public:
    TDBFDatabase(const QString& path, const TDBFStoreSettings& settings);
    ~TDBFDatabase();
    TDBFDatabase(const TDBFDatabase&) = delete;
    TDBFDatabase& operator=(const TDBFDatabase&) = delete;

    const QString& Path() const { return FPath; }
    const TDBFStoreSettings& Settings() const { return FSettings; }

    // Checks the folder ("\"%s\" is not a valid path") and registers every ".dbf" file in it.
    void Open();

    const std::vector<std::unique_ptr<TDBFData>>& DataSets() const { return FDataSets; }
    // The registered table of the name (quotes removed, without regard to case), or nullptr.
    TDBFData* FindTable(const QString& name) const;
    // Registers the file (name with extension) with the format; a table of the same name is replaced.
    TDBFData& RegisterTable(const QString& fileName, TDBFFormat format);
    // Closes and forgets the table; the query layer is told first.
    void UnregisterTable(TDBFData& data);
    void SetBeforeUnregister(std::function<void(TDBFData&)> handler) { FBeforeUnregister = std::move(handler); }

    bool InTransaction() const { return FInTransaction; }
    void StartTransaction();
    void Commit();
    void Rollback();
    // The end of an item written to the table: its files reach the disk (fdatasync) and, outside
    // a transaction, are closed. A table that is not open reached it when it was closed.
    void FlushTable(const QString& name);
    // After FlushTable: the table's files read again from the disk and checked (DBFVerifier.h)
    // against its format and language-driver byte.
    TDBFVerifyResult VerifyTable(const QString& name);

    // The metadata lists (kinds "MetaDataKinds", "Restrictions", "Tables", "Columns", "Indexes",
    // "IndexColumns", "Constraints", "ConstraintColumns").
    std::unique_ptr<TDBProviderCursor> MetaData(const QString& kind, const TDBOptions& restrictions);

private:
    QString FPath;
    TDBFStoreSettings FSettings;
    std::vector<std::unique_ptr<TDBFData>> FDataSets;
    std::function<void(TDBFData&)> FBeforeUnregister;
    bool FInTransaction = false;
};
