#pragma once

#include "convert/DataWriter.h"

// The writer of the DBF target: update-then-insert for Upsert, prepared rows otherwise.
class TDBFWriter : public TConnDBWriter {
public:
    void ChooseWriteMode() override;
    void BeforePrepare() override;
    // What the item wrote reaches the disk once, at its end (not per commit).
    void AfterWork() override;
    QString VerifyWritten() override;

private:
    bool FWrote = false; // the last AfterWork finished a work that wrote
};
