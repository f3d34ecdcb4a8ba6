#pragma once

#include "dbaccess/DBProvider.h"
#include "dbaccess/DBTableFiles.h"
#include "dbf/DBFTypes.h"
#include "platform/Object.h"

#include <QString>

#include <memory>

class TDBFDirectConnector;

// A connection of the "DBF" provider: a folder of DBF files as a database.
//
// Provider options (names without regard to case; an absent or empty one takes its default):
//   "DBFFormat"      a TDBFFormat name, default "dfAuto": the format of existing and new tables
//   "CodePage"       a TDBFCodePage name, default "dpDefault"
//   "ConnectMode"    "cmShared" (default) or "cmExclusive"
//   "IndexOnReading" "ikNative" (default) or "ikLocal"
//   "Direct"         boolean, default False; only the direct store exists here, so False fails
//   "UseUnicode"     boolean, default False: character fields are reported as wide types
//   "CollatingSequence" (text), "ColumnWiseBinding" (boolean) and "ConnectionTimeout"
//                    (seconds, default 15) belong to the ODBC route and change nothing here.
// The connection's database is the folder; a user name and password are accepted and ignored.
// Its tables are files the program keeps: the connection offers them as TDBTableFiles.
class TDBFConnection : public TDBProviderSession, public TDBTableFiles {
public:
    explicit TDBFConnection(const TDBConnectSettings& settings);
    ~TDBFConnection() override;

    QString ServerVersion() const override;
    QString ClientVersion() const override;
    // The longest text a character field holds.
    static int MaxStringLength() { return 254; }

    std::unique_ptr<TDBProviderCommand> Prepare(const TDBStatement& statement, const TDBOptions& queryOptions) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool TransactionFailed() const override;
    std::unique_ptr<TDBProviderCursor> MetaData(const QString& kind, const TDBOptions& restrictions) override;
    TDBTableFiles* TableFiles() override { return this; }

    // The tables as files, each call passed on to the folder (TDBFDatabase).
    void FlushTable(const QString& table) override;
    void WillVerify(const QString& table, bool values) override;
    void BeginReplace(const QString& table) override;
    void EndReplace(const QString& table, bool keep) override;
    QString PrepareForWrite(const QString& table, bool repair) override;
    TDBTableCheck VerifyTable(const QString& table, bool values) override;
    void StartValueCheck(const QString& table) override;
    void SetLargeFiles(bool largeFiles) override;
    void SetForeignTags(const QString& foreignTags) override;
    std::optional<int> TableTextCodePage(const QString& table) const override;
    QString TableFilePath(const QString& table) const override;

    const QString& Database() const { return FDatabase; }
    bool Direct() const { return FDirect; }
    TDBFFormat DBFFormat() const { return FDBFFormat; }
    TDBFCodePage CodePage() const { return FCodePage; }
    TDBFConnectMode ConnectMode() const { return FConnectMode; }
    TDBFIndexKind IndexOnReading() const { return FIndexOnReading; }
    bool UseUnicode() const { return FUseUnicode; }
    TDBFDirectConnector& DirectConnector() const { return *FDirectConnector; }

private:
    void ReadOptions(const TDBOptions& options);

    QString FDatabase;
    QString FCollatingSequence;
    bool FDirect = false;
    TDBFFormat FDBFFormat = dfAuto;
    TDBFCodePage FCodePage = dpDefault;
    TDBFConnectMode FConnectMode = cmShared;
    TDBFIndexKind FIndexOnReading = ikNative;
    bool FUseUnicode = false;
    bool FIncludeDeleted = false;
    bool FWithoutMemos = false;
    bool FReadAsSource = false;
    int FConnectionTimeout = 15;
    std::unique_ptr<TDBFDirectConnector> FDirectConnector;
};

// Registers the "DBF" provider with the database-access layer.
void RegisterDBFProvider();

// The provider class the logon keeps an instance of; making one registers the provider.
class TDBFConnProvider : public TObject {
public:
    TDBFConnProvider();
};

extern const QString kDBFProviderName; // "DBF"
