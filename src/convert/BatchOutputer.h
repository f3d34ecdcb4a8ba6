#pragma once

#include <QString>

class TGUIProgressMonitor;

// One result per item of a session of many items.
class TBatchOutputer {
public:
    virtual ~TBatchOutputer() = default;

    virtual void BeginItem(const QString& name) = 0;
    virtual void SetResult(const QString& state) = 0;
    virtual void SetRecords(int count) = 0;
    virtual void SetDestName(const QString& name) = 0;
    virtual void Reset() = 0;
    virtual void SetItemCount(int count) = 0;
    virtual void SetTotalRecords(int count) = 0;
    virtual void ShowMessage(const QString& text) = 0;
};

// A second progress bar over the items; its unit word is the item word, its step 1.
class TProgressBatchOutputer : public TBatchOutputer {
public:
    explicit TProgressBatchOutputer(TGUIProgressMonitor& monitor);

    void BeginItem(const QString& name) override;
    void SetResult(const QString& state) override;
    void SetRecords(int count) override { FRecords = count; }
    void SetDestName(const QString& name) override;
    void Reset() override;
    void SetItemCount(int count) override;
    void SetTotalRecords(int count) override;
    void ShowMessage(const QString& text) override;

    int Done() const { return FDone; }

private:
    TGUIProgressMonitor& FMonitor;
    QString FItemName;
    QString FDestName;
    int FRecords = 0;
    int FDone = 0;
};
