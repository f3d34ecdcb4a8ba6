#pragma once

#include "db/CmdLineKey.h"
#include "db/DBLogonOption.h"

#include <span>

// The logon settings of a folder of DBF files.
class TDBFDBLogonOption : public TDBLogonOption {
public:
    QString Username;
    QString Database; // the folder that holds the DBF files
    QString DBFFormat; // "dfAuto", "dfdBaseIII", ... "dfClipper"
    QString CodePage; // of new tables: "dpDefault", "dpWesternEuropeanANSI", ...; empty: the default
    // Reading the folder as a source: "true" reads records marked deleted too, and tables whose
    // memo file is missing (their memos NULL); empty or "false" otherwise.
    QString IncludeDeleted;
    QString WithoutMemos;

    bool Validate() override;
    void LoadFromRegistry(const QString& entryName) override;
    void SaveToRegistry(const QString& entryName) override;
    void LoadFromIni(const QString& fileName, const QString& section) override;
    void SaveToIni(const QString& fileName, const QString& section) override;
    void LoadFromCmdParams(const QStringList& params) override;
    void OverrideFromCmdParams(const QStringList& params) override;
    QString GetBatchParams() const override;
    QString GetDescription() const override;
    void ReadFromConnection(const TDBConnection& connection) override;
    void WriteToConnection(TDBConnection& connection) override;
    QString GetDBType() const override;

    // The command-line keys of a DBF logon, in the order GetBatchParams writes them.
    static std::span<const TLogonCmdLineKey<TDBFDBLogonOption>> CmdLineKeys();
};
