#pragma once

#include "dbf/DBFTable.h"

// The dBase III letters C, D, L, M and N: the tables of dBase III and of the formats that know no
// other letters (FoxPro 2, Codebase, HiPerSix, Clipper), whose files differ only by the facts of
// their rows. The other formats (DBFFormats.h) fall back to these encodings for the letters they
// share.
class TDBFDBaseIII : public TDBFDBase {
public:
    TDBFDBaseIII(TDBFFormat format, const QString& database, const QString& tableName,
        TDBFCodePage codePage = dpDefault, TDBFConnectMode connectMode = cmShared,
        TDBFIndexKind indexOnReading = ikNative);
    bool GetFieldNull(int fieldNo) override;
    TVirtualValue GetFieldValue(int fieldNo) override;
    void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) override;
    // C, N and D.
    bool TakesRecordBytes(int fieldNo) const override;

protected:
    // The dBase family encodings every format falls back to.
    void SetDBaseFieldValue(int fieldNo, TVirtualValue& value);
    bool GetDBaseFieldNull(int fieldNo);
    TVirtualValue GetDBaseFieldValue(int fieldNo);
    // An N or F cell: a number, or no value for a blank, "*" or unreadable cell.
    TVirtualValue NumberCellValue(int fieldNo);

    // The byte of an L field: blank for no value.
    char LogicalByte(const TVirtualValue& value, bool present) const
    {
        return present ? (TDBFValueCodec::AsBool(value) ? 'T' : 'F') : ' ';
    }
    void WriteNumberText(int fieldNo, const TVirtualValue& value, bool present);
    void CopyText(int fieldNo, const QByteArray& bytes, char fill, int codePage);
    // A C field: the value's text in the table's code page, blank-filled.
    void WriteCharField(int fieldNo, const TVirtualValue& value, bool present);
};
