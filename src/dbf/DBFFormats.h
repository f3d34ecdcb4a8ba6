#pragma once

#include "dbf/DBFTable.h"

// The table classes of the eight formats besides dBase III (TDBFDBase).

// dBase IV family: ".DBT" memo files in the dBase IV layout, ".MDX" index files, memo mark 0x88.
class TDBFDBaseIV : public TDBFDBase {
public:
    TDBFDBaseIV(TDBFFormat format, const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    QString GetIndexExt() const override { return QStringLiteral(".MDX"); }
    std::unique_ptr<TDBFMemoFile> GetMemoClass() override;

protected:
    std::uint8_t BaseVersion() const override { return 0x0B; }
    void SetMemoFlag(bool hasMemo) override;
    void SetFieldIndexFlag(unsigned char* descriptor, const TConstraintInfo& constraint) override;
};

// dBase IV and dBase V (identical files): the field types B, F, G and O besides the dBase III ones.
class TDBFDBaseV : public TDBFDBaseIV {
public:
    using TDBFDBaseIV::TDBFDBaseIV;
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
};

// dBase VII: 68-byte header, 48-byte descriptors, the ordered types +, @, I and O, and the
// standard properties after the descriptors.
class TDBFDBaseVII : public TDBFDBaseIV {
public:
    TDBFDBaseVII(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
    void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const override;
    const std::vector<TDBFDBase7StandardDescriptor>& Constraints() const { return FConstraints; }

protected:
    std::uint8_t BaseVersion() const override { return 0x04; }
    void CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset) override;
    void SetFieldIndexFlag(unsigned char* descriptor, const TConstraintInfo& constraint) override;
    void ReadExtraHeader(std::int64_t positionAfterTerminator) override;

private:
    QString PropertyText(std::size_t index) const;
    std::vector<QByteArray> FPropertyData;
};

// FoxPro 2: ".FPT" memo files, ".CDX" index files, version byte 0xF5 with memo and 0x03 without
// (files of version 0x75 are read as well).
class TDBFFoxPro : public TDBFDBase {
public:
    TDBFFoxPro(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    QString GetMemoExt() const override { return QStringLiteral(".FPT"); }
    QString GetIndexExt() const override { return QStringLiteral(".CDX"); }
    std::unique_ptr<TDBFMemoFile> GetMemoClass() override;

protected:
    std::uint8_t BaseVersion() const override { return 0x03; }
    void SetMemoFlag(bool hasMemo) override;
    int DescriptorAreaExtra() const override { return 264; }
};

// Visual FoxPro: binary field types, "_NullFlags" with null and length bits, 4-byte memo references.
class TDBFVisualFoxPro : public TDBFFoxPro {
public:
    TDBFVisualFoxPro(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    bool GetFieldNullable(int fieldNo) const override;
    int GetNullableFieldCount() const override;
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
    void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const override;
    // Whether bit number k (1-based) of "_NullFlags" is set in the current record.
    bool NullFlagBit(int bit) const;

protected:
    std::uint8_t BaseVersion() const override { return 0x30; }
    int HeaderYear(int year) const override { return (year - 2000) & 0xFF; }
    bool IsNullFlagsField(int fieldNo) const override;
    void CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset) override;
    void SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t length) override;
    bool MemoReference(int fieldNo, std::uint32_t& block, std::int64_t& length) const override;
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

// Codebase: FoxPro 2 files with version byte 0x03; a memo field without value holds "0".
class TDBFCodebase : public TDBFFoxPro {
public:
    TDBFCodebase(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);

protected:
    std::uint8_t BaseVersion() const override { return 0x03; }
    int DescriptorAreaExtra() const override { return 0; }
    void SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t length) override;
};

// HiPerSix: ".SMT" memo files and 10-byte binary memo references (1, length, block).
class TDBFHiPerSix : public TDBFDBase {
public:
    TDBFHiPerSix(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    QString GetMemoExt() const override { return QStringLiteral(".SMT"); }
    std::unique_ptr<TDBFMemoFile> GetMemoClass() override;

protected:
    std::uint8_t BaseVersion() const override { return 0x65; }
    void SetMemoFlag(bool hasMemo) override;
    void SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t length) override;
    bool MemoReference(int fieldNo, std::uint32_t& block, std::int64_t& length) const override;
};

// Clipper: version byte 0x0B, ".DBT" memo files in the Clipper layout.
class TDBFClipper : public TDBFDBase {
public:
    TDBFClipper(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    std::unique_ptr<TDBFMemoFile> GetMemoClass() override;

protected:
    std::uint8_t BaseVersion() const override { return 0x0B; }
};
