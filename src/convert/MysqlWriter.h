#pragma once

#include "convert/DataWriter.h"

// The writer of the MySQL kind: multi-row VALUES lists for Append and Replace without binary
// objects, prepared rows otherwise. Its session runs in strict mode, so the server fails a value
// it would otherwise cut or coerce.
class TMysqlWriter : public TConnDBWriter {
public:
    void ChooseWriteMode() override;
    void BeforePrepareTable() override;

private:
    // Refuses an Upsert whose key fields are no primary or unique key of the table.
    void CheckUpsertKey();
};
