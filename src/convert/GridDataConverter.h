#pragma once

#include "convert/IterativeConverter.h"

class TBadFileCreator;
class TConvertItem;
class TDataReader;
class TDataWriter;

// The row converter of a conversion item: every row's values, as text, from the item's reader to
// its writer. A row that fails is counted, reported and (when the target refused it) stored in
// the bad-record file; the item goes on with the next row.
class TGridDataConverter : public TIterativeConverter {
public:
    static constexpr int kDetailedWriteErrors = 20;

    TConvertItem* Item = nullptr; // not owned; set once per session
    int ColumnCount = 0;

    TDataReader* DataReader() const { return FDataReader; }
    TDataWriter* DataWriter() const { return FDataWriter; }

protected:
    void Init() override;
    void StartConvert() override;
    void EndConvert() override;
    void Done(bool failed) override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool IsCountUnknown() override;
    void CalcTotalRows() override;
    int RecNo() override;

private:
    void ReadError(const std::exception& error);
    void SetValueError(int column, const QString& value, const std::exception& error);
    void WriteError(const std::exception& error);

    TDataReader* FDataReader = nullptr;
    TDataWriter* FDataWriter = nullptr;
    TBadFileCreator* FBadFileCreator = nullptr;
};
