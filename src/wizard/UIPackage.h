#pragma once

// UI packages: each finds the controls of one page area by their component names (objectName)
// inside the form it attaches to, and keeps them for its controller. A missing name raises an
// error that names the control (the form's name goes to the debug trace).

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <typeinfo>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;
class TFileNameEdit;
class TSqlEdit;
class TTypedGrid;

class TUIPackage {
public:
    virtual ~TUIPackage() = default;
    virtual void Attach(QWidget* form) = 0;
};

class TPartUIPackage : public TUIPackage {
public:
    QWidget* Form = nullptr; // the page attached to; not owned

    // package as the class T; raises when it is none, naming the classes in a debug trace only.
    template <class T> static T& As(TPartUIPackage* package);

protected:
    template <class T> T* Find(QWidget* form, const QString& name) const
    {
        T* control = form->findChild<T*>(name);
        if (!control)
            NotFound(form, name);
        return control;
    }

private:
    [[noreturn]] static void NotFound(QWidget* form, const QString& name);
    [[noreturn]] static void CastError(const QString& declared, const std::type_info& wanted, const std::type_info& real);
};

template <class T> T& TPartUIPackage::As(TPartUIPackage* package)
{
    if (T* typed = dynamic_cast<T*>(package))
        return *typed;
    if (!package)
        CastError(QStringLiteral("TPartUIPackage"), typeid(T), typeid(void));
    CastError(QStringLiteral("TPartUIPackage"), typeid(T), typeid(*package));
}

// An area without controls (the item map of one-item sessions).
class TNullUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override { Form = form; }
};

class TTableSourceUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QLabel* lblSourceSchema = nullptr;
    QComboBox* cbbSourceSchema = nullptr;
    QCheckBox* chkShowViews = nullptr;
    QComboBox* cbbSourceTable = nullptr;
    QTableWidget* grdData = nullptr;
};

class TQuerySourceUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    TSqlEdit* edtSql = nullptr;
    QPushButton* btnGetFields = nullptr;
    QTableWidget* grdData = nullptr;
};

class TTableDestUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QLabel* lblDestSchema = nullptr;
    QComboBox* cbbDestSchema = nullptr;
    QComboBox* cbbDestTable = nullptr;
    QToolButton* btnNewTable = nullptr;
    QToolButton* btnRefreshTables = nullptr;
    QLabel* lblNewTable = nullptr;
    QComboBox* cbbLoadType = nullptr;
    QLabel* lblUpdateKey = nullptr;
    QComboBox* cbbUpdateKey = nullptr;
};

// A schema and the tables chosen from it (Tables To One Table, Tables To Tables).
class TSourceSetUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QLabel* lblSourceSchema = nullptr;
    QComboBox* cbbSourceSchema = nullptr;
    QCheckBox* chkShowViews = nullptr;
    QLineEdit* edtTableFilter = nullptr;
    TTypedGrid* grdTableList = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
    QLabel* lblTickedCount = nullptr;
};

// The target schema of Tables To Tables and its import type.
class TDestSetUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QLabel* lblDestSchema = nullptr;
    QComboBox* cbbDestSchema = nullptr;
    QLineEdit* edtTableFilter = nullptr;
    TTypedGrid* grdTableList = nullptr;
    QGroupBox* rgConvertType = nullptr;
};

// The table map of Tables To Tables.
class TItemMapUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    TTypedGrid* grdTables = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
};

// The column names of a field-map grid: the target page's, or the Map Fields dialog's.
struct TFieldMapColumns {
    QString Include = QStringLiteral("clmInclude");
    QString Column = QStringLiteral("clmFileData");
    QString Field = QStringLiteral("clmFieldName");
    QString Format = QStringLiteral("clmDataFormat");
    QString NullIf = QStringLiteral("clmNullIf");

    static TFieldMapColumns MapFieldsDialog()
    {
        return {QStringLiteral("clmInclude"), QStringLiteral("clmSourceField"), QStringLiteral("clmDestField"),
            QStringLiteral("clmDateFormat"), QStringLiteral("clmNullIf")};
    }
};

class TFieldMapUIPackage : public TPartUIPackage {
public:
    explicit TFieldMapUIPackage(const TFieldMapColumns& columns = {})
        : Columns(columns)
    {
    }
    void Attach(QWidget* form) override;
    TFieldMapColumns Columns;
    TTypedGrid* grdFields = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
};

class TPreviewUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QTableWidget* grdPreview = nullptr;
};

class TRowsSelectUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QComboBox* cbbConvertRows = nullptr;
    QSpinBox* edtConvertRows = nullptr;
    QLabel* lblSkipRows = nullptr;
    QSpinBox* edtSkipRows = nullptr;
};

class TMiscUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QSpinBox* edtErrorsToAllow = nullptr;
    QCheckBox* chkVerifyAfterWrite = nullptr;
    QComboBox* cbbDoubleField = nullptr;
    TFileNameEdit* edtLogFile = nullptr;
};

class TExecuteUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget* form) override;
    QProgressBar* pbConvert = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblNotify = nullptr;
    QLabel* lblPercent = nullptr;
    QPlainTextEdit* memOutput = nullptr;
    QPushButton* btnView = nullptr;
};

// The Convert page of a source set: also the results per table, in a grid named grdTables when
// the page has one, else in the progress bar over the tables.
class TBatchExecuteUIPackage : public TExecuteUIPackage {
public:
    void Attach(QWidget* form) override;
    // Where a result grid keeps the item name, the result, the row count and the destination.
    struct TItemColumns {
        int Item = 0;
        int Dest = 1;
        int Result = 2;
        int Rows = 3;
    } ItemColumns;
    TTypedGrid* grdTables = nullptr; // none: the progress controls below
    QProgressBar* pbBatch = nullptr;
    QLabel* lblBatchPercent = nullptr;
    QLabel* lblBatchMessage = nullptr;
    QLabel* lblBatchNotify = nullptr;
};

// The areas of a session, in the order the view configuration connects them.
enum class TArea { Source, Dest, ItemMap, FieldMap, Preview, RowsSelect, Execute, Misc };
inline constexpr int kAreaCount = 8;

class TConvertTypeOptions;

// One package per area, created for the session's kind and destination type.
class TConvertUIPackage : public TUIPackage {
public:
    explicit TConvertUIPackage(const TConvertTypeOptions& kind);

    // Attaches every area to one form.
    void Attach(QWidget* form) override;
    TPartUIPackage* Part(TArea area) const { return FParts[std::size_t(area)].get(); }

protected:
    std::array<std::unique_ptr<TPartUIPackage>, kAreaCount> FParts;
};

// Tables To Tables: the execute package learns where the map grid keeps each table's result.
class TBatchConvertUIPackage : public TConvertUIPackage {
public:
    explicit TBatchConvertUIPackage(const TConvertTypeOptions& kind);
};
