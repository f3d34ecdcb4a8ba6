/*
 * Writes rows as SQL statements into a file rather than running them. BeforeWork builds the load
 * type's statement through its own TSqlCreator and splits it into a template. Each row then takes
 * BeginRecord, one SetValue per column, which turns the text into a literal through its own
 * TFieldValueBinder, and Write, which renders the template once. The value rules and counters
 * belong to the binder and are passed through.
 */
#pragma once

#include "convert/FieldValueBinder.h"
#include "convert/FileWriter.h"
#include "convert/SqlCreator.h"

// Writes the destination statements, with literal values, into an SQL file instead of running them.
class TSqlWriter : public TFlatFileWriter {
public:
    TSqlWriter();
    ~TSqlWriter() override;

    TSqlCreator& SqlCreator() const { return *FSqlCreator; }
    TFieldValueBinder& Values() const { return *FValues; }
    void SetTableStruct(TTableStruct* tableStruct);

    void BeforeWork() override;
    // The same value rules as the table writer's.
    void SetReplaceUnmappable(bool replace) override;
    void SetRoundTime(bool round) override;
    void SetNullAsZero(bool zero) override;
    void SetNegativeInParentheses(bool negative) override;
    void SetRoundNumbers(bool round) override;
    int SubstitutedValues() const override;
    QStringList SubstitutedPlaces() const override;
    int RoundedValues() const override;
    QStringList RoundedPlaces() const override;
    void BeginRecord() override;
    void SetValue(int index, const QString& text) override;
    void Write() override;
    void InitBySourceTableStruct(TTableStruct* tableStruct) override;
    // Asks for a sample from every source.
    bool NeedReadSourceSample(const TTableStruct* source) override
    {
        Q_UNUSED(source);
        return true;
    }
    void ReadSourceSample(const TSampleRows& rows) override;

private:
    std::unique_ptr<TSqlCreator> FSqlCreator;
    std::unique_ptr<TFieldValueBinder> FValues;
    TTableStruct* FTableStruct = nullptr; // not owned
    TSqlTemplate FTemplate;
    std::vector<QString> FLiterals;
    int FRow = 0;
    bool FRowOpen = false;
};
