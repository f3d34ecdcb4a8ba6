#pragma once

#include "options/TaskSession.h"

#include <memory>
#include <vector>

class TConvertItem;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertTypeOptions;
class TDataConvertModel;
class TDestSetOptions;
class TItemMapOptions;
class TSessionObjectFactory;
class TSourceSetOptions;

// A conversion session: the six option models of one conversion, saved and loaded together, and
// the conversion item the executor configures for each item in turn.
class TConvertSession : public TTaskSession {
public:
    // The factory (not owned) makes the source-set, destination-set and item-map models of the kind.
    TConvertSession(std::unique_ptr<TConvertTypeOptions> options, TSessionObjectFactory& factory);
    // When this session's conversion kind is the one published for the running session, the
    // publication ends with it.
    ~TConvertSession() override;

    TConvertTypeOptions* ConvertTypeOptions = nullptr;
    TSourceSetOptions* SourceSetOptions = nullptr;
    TDestSetOptions* DestSetOptions = nullptr;
    TItemMapOptions* ItemMapOptions = nullptr;
    TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
    TConvertMiscOptions* MiscOptions = nullptr;

    const std::vector<std::unique_ptr<TDataConvertModel>>& Models() const { return FModels; }
    TConvertItem& ConvertItem() const { return *FConvertItem; }
    TSessionObjectFactory& Factory() const { return *FFactory; }

    void SaveToFile(const QString& file) override;
    void LoadFromFile(const QString& file) override;
    bool IsSame(const TTaskSession& other) const override;
    void SaveOptions(const QString& file) override;
    bool IsBlank() const override;
    std::unique_ptr<TTaskSession> NewSameKind() const override;
    QString Describe() const override;

    int ItemCount() const;
    void ConfigOne(int index);
    bool WritesRows() const;
    void AfterConvertOne(int index);
    QString SourceItemName() const;
    // The target's name, else the source's, else the kind of conversion.
    QString SuggestedName() const override;
    QString DestItemName() const;
    // The name the executor reports the current item by: the source's item description.
    QString ItemDescription() const;
    // Publishes whether the tables this session creates get a column map beside them.
    void Publish();

private:
    void EnsureSection();

    std::vector<std::unique_ptr<TDataConvertModel>> FModels;
    std::unique_ptr<TConvertItem> FConvertItem;
    TSessionObjectFactory* FFactory;
};
