#pragma once

#include "options/SourceOptions.h"

#include <QString>
#include <QStringList>

#include <memory>

// The item source for a source type: "Table" or "Query"; any other type raises.
std::unique_ptr<TSourceOptions> NewSourceOptions(const QString& itemType);

// For a source set of many items: where the items live and which of them are chosen.
class TSourceSetChoiceOptions : public TDataConvertModel {
public:
    virtual QString FirstItem() const = 0;
    virtual int ItemCount() const = 0;
    // Points source at item position of the chosen items.
    virtual void ApplyItem(TSourceOptions& source, int position) const = 0;
    // -1 when absent; letter case ignored.
    virtual int IndexOfItem(const QString& name) const = 0;
    virtual QStringList Items() const = 0;
    virtual QString ContainerName() const = 0;
    virtual QString MapItemName(const QString& name) const { return name; }
};

// The tables chosen from one schema.
class TSchemaChoiceOptions : public TSourceSetChoiceOptions {
public:
    TSchemaChoiceOptions();
    ~TSchemaChoiceOptions() override;

    std::unique_ptr<TSourceSchemaOptions> Schema;
    std::unique_ptr<TSourceItemsOptions> SelectedItems;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;

    // Raises "SelectedItems is empty: ..." when no table is chosen.
    QString FirstItem() const override;
    int ItemCount() const override;
    void ApplyItem(TSourceOptions& source, int position) const override;
    int IndexOfItem(const QString& name) const override;
    QStringList Items() const override;
    // SourceSchema, or the source connection's database when it is empty.
    QString ContainerName() const override;

private:
    const QString& ItemAt(int position) const;
};

// Where the rows of a session come from: one item source that is pointed at each item in turn.
class TSourceSetOptions : public TDataConvertModel {
public:
    TSourceSetOptions(const QString& itemType);
    ~TSourceSetOptions() override;

    const QString& ItemType() const { return FItemType; }
    TSourceOptions& Source() const { return *FSource; }

    virtual void SelectItem(int position) { Q_UNUSED(position); }
    virtual int ItemCount() const = 0;
    // The source part of a session's description.
    virtual QString DescribeSet() const = 0;

protected:
    QString FItemType;
    std::unique_ptr<TSourceOptions> FSource;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;

    void SaveToFile(const QString& fileName, const QString& section) override;
    // Loads the item source, then refreshes it.
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    QString Describe() const override;

    int ItemCount() const override { return 1; }
    QString DescribeSet() const override;
};

class TNItemSourceSetOptions : public TSourceSetOptions {
public:
    static inline const QString SetTypeNTo1 = QStringLiteral("SetTypeNTo1");
    static inline const QString SetTypeNToN = QStringLiteral("SetTypeNToN");

    TNItemSourceSetOptions(const QString& itemType, const QString& setType);
    ~TNItemSourceSetOptions() override;

    const QString& SetType() const { return FSetType; }
    TSourceSetChoiceOptions& Choice() const { return *FChoice; }

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    QString Describe() const override;

    // Points the item source at item position; an N-to-N item starts without a column selection
    // unless columns were mapped; then the source is refreshed.
    void SelectItem(int position) override;
    int ItemCount() const override;
    QString DescribeSet() const override;

    int IndexOfItem(const QString& name) const { return FChoice->IndexOfItem(name); }
    QStringList Items() const { return FChoice->Items(); }
    QString MapItemName(const QString& name) const { return FChoice->MapItemName(name); }

private:
    QString FSetType;
    std::unique_ptr<TSourceSetChoiceOptions> FChoice;
};
