#pragma once

// The converter's keyed update, run by the store itself:
//   UPDATE table SET field = :parameter, ... WHERE key = :parameter [AND key = :parameter ...]
// Through SQLite every such statement on a virtual table builds and drops a temporary table of
// the rows to change; here the records are found through the first key's tag in the production
// index (or, where no tag answers, its in-memory index), judged by SQLite's comparison rules and
// rewritten, as the query layer would. A row whose values only
// SQLite can judge exactly (a key read back as exact text but not the text searched for, bytes,
// a number searched for in a text field, ...) and a statement that no longer names a registered table go through SQLite.

#include "dbaccess/DBProvider.h"
#include "dbf/DBFTypes.h"

#include <memory>
#include <vector>

class TDBFData;
class TDBFDatabase;
class TDBFQueryLayer;

struct TDBFUpdatePlan {
    // A field and the index of the statement parameter it is set to or compared with.
    struct TTerm {
        int Field = 0;
        int Param = 0;
    };
    TDBFData* Data = nullptr;
    std::vector<TTerm> Sets;
    std::vector<TTerm> Keys; // the first one's index finds the records
    std::vector<bool> Keep; // per field: not set by the statement, its bytes stay

    // The plan of the statement, or nullptr when it is not such an update of a registered table.
    static std::shared_ptr<const TDBFUpdatePlan> Make(TDBFDatabase& database, const TDBStatement& statement);
};

class TDBFUpdateCommand : public TDBProviderCommand {
public:
    TDBFUpdateCommand(TDBFQueryLayer& layer, const TDBStatement& statement, std::shared_ptr<const TDBFUpdatePlan> plan);
    ~TDBFUpdateCommand() override;

    std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) override;
    qint64 RowsAffected() const override { return FRowsAffected; }

private:
    struct TKey;
    bool TakeValues(const std::vector<TDBParam>& params);
    bool DescribeKey(TKey& key);
    bool FindRecords();
    void EditRecords();

    TDBFQueryLayer& FLayer;
    TDBStatement FStatement;
    std::shared_ptr<const TDBFUpdatePlan> FPlan;
    quint64 FGeneration;
    std::vector<TVirtualValue> FValues; // per field, reused by every row
    std::vector<TKey> FKeys; // per key of the plan
    std::vector<int> FRecords; // the records the row changes
    std::unique_ptr<TDBProviderCommand> FEngine;
    qint64 FRowsAffected = 0;
};
