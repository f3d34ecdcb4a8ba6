#pragma once

#include "options/DataConvertModel.h"

#include <QString>

#include <memory>

// Per-kind settings of session files (one per conversion kind).
struct TSessionFileSetting {
    QString SubKey; // registry subkey of the kind's recent-file list
    QString Filter; // file-dialog filter
    QString DefaultExt; // without the dot
    QString Section; // INI section name
};

// The conversion kind of a session: what the source side and the destination side are.
//
// Type texts: a set type holds "Set" ("TableSet"); its item type is the text before the first "Set".
// SourceType and DestType are the texts before and after the first "To" of ConvertType. A session is
// 1 to 1 when neither side is a set, N to 1 when only the source is, N to N when both are; any other
// combination is invalid.
class TConvertTypeOptions : public TDataConvertModel {
public:
    static inline const QString TableToTable = QStringLiteral("TableToTable");
    static inline const QString QueryToTable = QStringLiteral("QueryToTable");
    static inline const QString TableSetToTable = QStringLiteral("TableSetToTable");
    static inline const QString TableSetToTableSet = QStringLiteral("TableSetToTableSet");

    QString ConvertType;
    QString SourceType; // "Table", "Query" or "TableSet"
    QString DestType; // "Table" or "TableSet"
    QString SourceStoreType; // kept for file-based sources; empty here, but persisted and compared

    // ConvertType with SourceType and DestType derived from it and SourceStoreType empty.
    static std::unique_ptr<TConvertTypeOptions> CreateFromConvertType(const QString& convertType);
    // Detects the section of a session file and reads the four keys from it. None when the file holds
    // none of the sections "Load", "Unload", "Import", "Export", "Convert", or when SourceType or
    // DestType is empty after reading (an older file: the caller takes the kind from the extension).
    static std::unique_ptr<TConvertTypeOptions> CreateFromFile(const QString& fileName);
    // A copy; an empty SourceType or DestType is derived from ConvertType.
    std::unique_ptr<TConvertTypeOptions> Clone() const;

    bool Is1To1() const;
    bool IsNTo1() const;
    bool IsNToN() const;
    bool IsValidKind() const { return Is1To1() || IsNTo1() || IsNToN(); }
    // The error of a choice that this kind of conversion does not offer; names the four types.
    TException KindError() const;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    // All four texts equal, letter case significant.
    bool IsSame(const TDataConvertModel& other) const override;
    // "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s", the form the factories log.
    QString Describe() const override;

    static bool IsSetType(const QString& type);
    // "TableSet" gives "Table"; a type that is no set type is its own item type.
    static QString ItemTypeOf(const QString& type);
    // The plural for the items of a set type in messages: "tables" for "TableSet", else "files".
    static QString ItemKindWord(const QString& type);
    // The text before / after the first "To" of a conversion type; empty when it holds no "To".
    static QString SourceTypeOf(const QString& convertType);
    static QString DestTypeOf(const QString& convertType);
};
