#pragma once

#include "dbf/DBFDBaseIII.h"

// The table classes of the formats with letters of their own besides those of dBase III.
// Their files, header and descriptor layout are the facts of their rows (DBFFormatFacts.h).

// A dBase VII standard property (15 bytes in the file).
struct TDBFDBase7StandardDescriptor {
    std::uint16_t GenNum = 0;
    std::uint16_t Offset = 0; // field number, 1-based; 0 for the table
    std::uint8_t Prop = 0;
    std::uint8_t FieldType = 0;
    std::uint8_t IsConstraint = 0;
    std::uint16_t DataOffset = 0;
    std::uint16_t DataLength = 0;
};

// dBase IV and dBase V (identical files): the field types B, F, G and O besides the dBase III ones.
class TDBFDBaseV : public TDBFDBaseIII {
public:
    using TDBFDBaseIII::TDBFDBaseIII;
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
    void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const override;
};

// dBase VII: the ordered types +, @, I and O, and the standard properties after the descriptors.
class TDBFDBaseVII : public TDBFDBaseIII {
public:
    TDBFDBaseVII(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
    void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const override;
    // None: its writes have rules of their own.
    bool TakesRecordBytes(int fieldNo) const override
    {
        Q_UNUSED(fieldNo);
        return false;
    }
    const std::vector<TDBFDBase7StandardDescriptor>& Constraints() const { return FConstraints; }

protected:
    void CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset) override;
    void ReadExtraHeader(std::int64_t positionAfterTerminator) override;

private:
    QString PropertyText(std::size_t index) const;
    std::vector<TDBFDBase7StandardDescriptor> FConstraints;
    std::vector<QByteArray> FPropertyData;
};

// Visual FoxPro: binary field types, "_NullFlags" with null and length bits.
class TDBFVisualFoxPro : public TDBFDBaseIII {
public:
    TDBFVisualFoxPro(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    // Closes while the table is still this kind: the writes a close ends (the index rebuilt among
    // them) need its nullable fields, which the base class's destructor no longer sees.
    ~TDBFVisualFoxPro() override;
    bool GetFieldNullable(int fieldNo) const override;
    int GetNullableFieldCount() const override;
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    // C, V and M fields flagged binary (0x04, NOCPTRANS).
    bool FieldKeepsBytes(int fieldNo) const override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
    void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const override;
    // C (not binary), N, D, T, B and I (not autoincrement).
    bool TakesRecordBytes(int fieldNo) const override;
    // Whether bit number k (1-based) of "_NullFlags" is set in the current record.
    bool NullFlagBit(int bit) const;

protected:
    void CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset) override;
    void AssignNullBits() override;

private:
    // Set for every field of every record: defined here, so it costs no call.
    void SetFlagBit(int offset, std::uint8_t mask, bool set)
    {
        if (mask == 0)
            return;
        auto& target = reinterpret_cast<unsigned char&>(FCurrentRecordBuffer[std::size_t(offset)]);
        target = set ? (target | mask) : (target & ~mask);
    }
    void SetNullFlag(const TDBFFieldInfo& info, bool set) { SetFlagBit(info.NullByteOffset, info.NullMask, set); }
    void SetLengthFlag(const TDBFFieldInfo& info, bool set)
    {
        SetFlagBit(info.LengthByteOffset, info.LengthMask, set);
    }
    // The types SetFieldValue does not write itself: autoincrement integers and the rare ones.
    void SetOtherFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc, bool present);
    void WriteDateField(const TDBFFieldInfo& info, const TVirtualValue& value, bool present);
    void WriteDateTimeField(const TDBFFieldInfo& info, const TVirtualValue& value, bool present);
    void SetVariableLength(int fieldNo, const QByteArray& bytes, bool present, char fill, int codePage);
    // The length mark of a V or Q field holding count bytes.
    void MarkVariableLength(int fieldNo, int count);
    void CheckLength(int fieldNo, int length) const;
};

