#pragma once

#include "options/DestOptions.h"

#include <QString>
#include <QStringList>

#include <memory>

// A source item name and the destination item it goes into.
struct TItemPair {
    QString SourceItem;
    QString DestItem;
};

// For a destination of many items: the container they are written into.
class TDestSetContainOptions : public TDataConvertModel {
public:
    // Points dest at the pair's destination item and reads that item's structure (dest.Refresh).
    virtual void PrepareItem(TDestOptions& dest, const TItemPair& pair) = 0;
    virtual bool IsNewItem(const QString& name) const { Q_UNUSED(name); return false; }
    virtual QString ContainerName() const = 0;
    // Table names cannot hold "\" or "/": both become "_".
    virtual QString DestItemName(const QString& name) const;
};

// A schema of the destination database that receives many tables.
class TSchemaContainOptions : public TDestSetContainOptions {
public:
    TSchemaContainOptions();
    ~TSchemaContainOptions() override;

    std::unique_ptr<TDestSchemaOptions> Schema;
    std::unique_ptr<TDestBatchDBOptions> Batch;
    QStringList TableList; // not saved

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    // Re-reads TableList.
    void Refresh() override;

    void PrepareItem(TDestOptions& dest, const TItemPair& pair) override;
    bool IsNewItem(const QString& name) const override;
    QString ContainerName() const override;
};

// Where the rows of a session go: one destination model, configured per item for many items.
class TDestSetOptions : public TDataConvertModel {
public:
    explicit TDestSetOptions(const QString& itemType);
    ~TDestSetOptions() override;

    const QString& ItemType() const { return FItemType; }
    TDestOptions& Dest() const { return *FDest; }

    virtual void PrepareItem(const TItemPair& pair) { Q_UNUSED(pair); }
    // The destination part of a session's description.
    virtual QString DescribeSet() const = 0;

protected:
    QString FItemType;
    std::unique_ptr<TDestOptions> FDest;
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    QString Describe() const override;
    QString DescribeSet() const override;
};

class TNItemDestSetOptions : public TDestSetOptions {
public:
    explicit TNItemDestSetOptions(const QString& itemType);
    ~TNItemDestSetOptions() override;

    TDestSetContainOptions& Contain() const { return *FContain; }

    // Only the container is saved: the destination is configured for every item.
    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    void Refresh() override;
    QString Describe() const override;

    void PrepareItem(const TItemPair& pair) override;
    QString DescribeSet() const override;

private:
    std::unique_ptr<TDestSetContainOptions> FContain;
};
