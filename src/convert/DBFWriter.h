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
    void SetLargeFiles(bool largeFiles) override { FLargeFiles = largeFiles; }
    void SetForeignTags(const QString& foreignTags) override { FForeignTags = foreignTags; }
    void SetVerifyValues(bool values) override { FVerifyValues = values; }
    void SetVerifyAfterWrite(bool verify) override { FVerifyAfterWrite = verify; }
    void BeforePrepareTable() override;

private:
    bool FWrote = false; // the last AfterWork finished a work that wrote
    bool FLargeFiles = false;
    QString FForeignTags = QStringLiteral("stop");
    bool FVerifyValues = false;
    bool FVerifyAfterWrite = false;
    bool FSumsStarted = false; // since the work began; a resumed work adds to them
};
