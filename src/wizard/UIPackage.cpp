/*
 * Each area package looks up its named controls in the form given to Attach and keeps typed
 * pointers to them. Find throws through NotFound at the first name the form lacks, so the pointers
 * after it stay null. TConvertUIPackage builds one package per area from the session kind: it
 * picks the source package by source type and puts null packages where the destination is not a
 * table. Its Attach hands the same form to each part in area order. As and CastError turn a
 * package of the wrong class into an error, and only the debug log names the classes.
 */
#include "wizard/UIPackage.h"

#include "log/Log.h"
#include "options/ConvertTypeOptions.h"
#include "options/DataConvertModel.h"
#include "platform/Exception.h"
#include "widgets/FileNameEdit.h"
#include "widgets/SqlEdit.h"
#include "widgets/TypedGrid.h"
#include "wizard/WizardPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

void TPartUIPackage::NotFound(QWidget* form, const QString& name)
{
    // The form's object name goes only to the debug log; the thrown message names just the missing
    // control.
    TLog::GlobalLogger().Debug(QStringLiteral("Can not find '") + name + QStringLiteral("' in '") + form->objectName()
        + QStringLiteral("'"));
    throw TException(QStringLiteral("A page of the wizard lacks its control \"%1\".").arg(name));
}

void TPartUIPackage::CastError(const QString& declared, const std::type_info& wanted, const std::type_info& real)
{
    // typeid(void) is what As passes for a null package, and it is logged as nil.
    const QString realName = real == typeid(void) ? QStringLiteral("nil") : TRttiUtil::ClassNameOf(real);
    TLog::GlobalLogger().Debug(QStringLiteral("Cast Error: ") + declared + QStringLiteral(" to ")
        + TRttiUtil::ClassNameOf(wanted) + QStringLiteral(", Real type: ") + realName);
    throw TException(QStringLiteral("A page of the wizard does not fit the session's conversion kind."));
}

void TTableSourceUIPackage::Attach(QWidget* form)
{
    Form = form;
    // findChild searches all descendants by default, so these controls may sit inside nested
    // widgets of the form.
    lblSourceSchema = Find<QLabel>(form, QStringLiteral("lblSourceSchema"));
    cbbSourceSchema = Find<QComboBox>(form, QStringLiteral("cbbSourceSchema"));
    chkShowViews = Find<QCheckBox>(form, QStringLiteral("chkShowViews"));
    cbbSourceTable = Find<QComboBox>(form, QStringLiteral("cbbSourceTable"));
    grdData = Find<QTableWidget>(form, QStringLiteral("grdData"));
}

void TQuerySourceUIPackage::Attach(QWidget* form)
{
    Form = form;
    edtSql = Find<TSqlEdit>(form, QStringLiteral("edtSql"));
    btnGetFields = Find<QPushButton>(form, QStringLiteral("btnGetFields"));
    grdData = Find<QTableWidget>(form, QStringLiteral("grdData"));
}

void TTableDestUIPackage::Attach(QWidget* form)
{
    Form = form;
    lblDestSchema = Find<QLabel>(form, QStringLiteral("lblDestSchema"));
    cbbDestSchema = Find<QComboBox>(form, QStringLiteral("cbbDestSchema"));
    cbbDestTable = Find<QComboBox>(form, QStringLiteral("cbbDestTable"));
    btnNewTable = Find<QToolButton>(form, QStringLiteral("btnNewTable"));
    btnRefreshTables = Find<QToolButton>(form, QStringLiteral("btnRefreshTables"));
    lblNewTable = Find<QLabel>(form, QStringLiteral("lblNewTable"));
    cbbLoadType = Find<QComboBox>(form, QStringLiteral("cbbLoadType"));
    lblUpdateKey = Find<QLabel>(form, QStringLiteral("lblUpdateKey"));
    cbbUpdateKey = Find<QComboBox>(form, QStringLiteral("cbbUpdateKey"));
}

void TSourceSetUIPackage::Attach(QWidget* form)
{
    Form = form;
    lblSourceSchema = Find<QLabel>(form, QStringLiteral("lblSourceSchema"));
    cbbSourceSchema = Find<QComboBox>(form, QStringLiteral("cbbSourceSchema"));
    chkShowViews = Find<QCheckBox>(form, QStringLiteral("chkShowViews"));
    edtTableFilter = Find<QLineEdit>(form, QStringLiteral("edtTableFilter"));
    grdTableList = Find<TTypedGrid>(form, QStringLiteral("grdTableList"));
    btnSelectAll = Find<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = Find<QPushButton>(form, QStringLiteral("btnSelectNone"));
    lblTickedCount = Find<QLabel>(form, QStringLiteral("lblTickedCount"));
}

void TDestSetUIPackage::Attach(QWidget* form)
{
    Form = form;
    lblDestSchema = Find<QLabel>(form, QStringLiteral("lblDestSchema"));
    cbbDestSchema = Find<QComboBox>(form, QStringLiteral("cbbDestSchema"));
    edtTableFilter = Find<QLineEdit>(form, QStringLiteral("edtTableFilter"));
    grdTableList = Find<TTypedGrid>(form, QStringLiteral("grdTableList"));
    rgConvertType = Find<QGroupBox>(form, QStringLiteral("rgConvertType"));
}

void TItemMapUIPackage::Attach(QWidget* form)
{
    Form = form;
    grdTables = Find<TTypedGrid>(form, QStringLiteral("grdTables"));
    btnSelectAll = Find<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = Find<QPushButton>(form, QStringLiteral("btnSelectNone"));
}

void TFieldMapUIPackage::Attach(QWidget* form)
{
    Form = form;
    grdFields = Find<TTypedGrid>(form, QStringLiteral("grdFields"));
    btnSelectAll = Find<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = Find<QPushButton>(form, QStringLiteral("btnSelectNone"));
}

void TPreviewUIPackage::Attach(QWidget* form)
{
    Form = form;
    grdPreview = Find<QTableWidget>(form, QStringLiteral("grdPreview"));
}

void TRowsSelectUIPackage::Attach(QWidget* form)
{
    Form = form;
    cbbConvertRows = Find<QComboBox>(form, QStringLiteral("cbbConvertRows"));
    edtConvertRows = Find<QSpinBox>(form, QStringLiteral("edtConvertRows"));
    lblSkipRows = Find<QLabel>(form, QStringLiteral("lblSkipRows"));
    edtSkipRows = Find<QSpinBox>(form, QStringLiteral("edtSkipRows"));
}

void TMiscUIPackage::Attach(QWidget* form)
{
    Form = form;
    edtErrorsToAllow = Find<QSpinBox>(form, QStringLiteral("edtErrorsToAllow"));
    chkVerifyAfterWrite = Find<QCheckBox>(form, QStringLiteral("chkVerifyAfterWrite"));
    cbbDoubleField = Find<QComboBox>(form, QStringLiteral("cbbDoubleField"));
    edtLogFile = Find<TFileNameEdit>(form, QStringLiteral("edtLogFile"));
}

void TExecuteUIPackage::Attach(QWidget* form)
{
    Form = form;
    pbConvert = Find<QProgressBar>(form, QStringLiteral("pbConvert"));
    lblMessage = Find<QLabel>(form, QStringLiteral("lblMessage"));
    lblNotify = Find<QLabel>(form, QStringLiteral("lblNotify"));
    lblPercent = Find<QLabel>(form, QStringLiteral("lblPercent"));
    memOutput = Find<QPlainTextEdit>(form, QStringLiteral("memOutput"));
    btnView = Find<QPushButton>(form, QStringLiteral("btnView"));
}

void TBatchExecuteUIPackage::Attach(QWidget* form)
{
    TExecuteUIPackage::Attach(form);
    // The result grid is optional, since findChild, unlike Find, returns null without throwing.
    // When the grid exists the four batch progress controls are not looked up and stay null; when
    // it does not, all four must exist.
    grdTables = form->findChild<TTypedGrid*>(QStringLiteral("grdTables"));
    if (grdTables)
        return;
    pbBatch = Find<QProgressBar>(form, QStringLiteral("pbBatch"));
    lblBatchPercent = Find<QLabel>(form, QStringLiteral("lblBatchPercent"));
    lblBatchMessage = Find<QLabel>(form, QStringLiteral("lblBatchMessage"));
    lblBatchNotify = Find<QLabel>(form, QStringLiteral("lblBatchNotify"));
}

namespace {

std::unique_ptr<TPartUIPackage> NewSourcePackage(const QString& sourceType)
{
    // Source types must match exactly, case included. Any other value throws before any other
    // area's package is made.
    if (sourceType == u"TableSet")
        return std::make_unique<TSourceSetUIPackage>();
    if (sourceType == u"Query")
        return std::make_unique<TQuerySourceUIPackage>();
    if (sourceType == u"Table")
        return std::make_unique<TTableSourceUIPackage>();
    throw TException(QStringLiteral("The wizard has no source page for the type \"%1\".").arg(sourceType));
}

// Areas that only a destination table has.
template <class T> std::unique_ptr<TPartUIPackage> ForTable(const QString& destType)
{
    // Any destination type other than Table gets a TNullUIPackage, whose Attach only records the
    // form, so the slot is never null.
    if (destType == u"Table")
        return std::make_unique<T>();
    return std::make_unique<TNullUIPackage>();
}

} // namespace

TConvertUIPackage::TConvertUIPackage(const TConvertTypeOptions& kind)
{
    const QString& destType = kind.DestType;
    FParts[std::size_t(TArea::Source)] = NewSourcePackage(kind.SourceType);
    // For kind.IsNToN() the destination and item map always get their set packages, whatever the
    // destination type; otherwise the destination depends on the type and the item map is a null
    // package.
    if (kind.IsNToN()) {
        FParts[std::size_t(TArea::Dest)] = std::make_unique<TDestSetUIPackage>();
        FParts[std::size_t(TArea::ItemMap)] = std::make_unique<TItemMapUIPackage>();
    } else {
        FParts[std::size_t(TArea::Dest)] = ForTable<TTableDestUIPackage>(destType);
        FParts[std::size_t(TArea::ItemMap)] = std::make_unique<TNullUIPackage>();
    }
    // Field map and preview get real packages only for a Table destination, in either branch.
    FParts[std::size_t(TArea::FieldMap)] = ForTable<TFieldMapUIPackage>(destType);
    FParts[std::size_t(TArea::Preview)] = ForTable<TPreviewUIPackage>(destType);
    FParts[std::size_t(TArea::RowsSelect)] = std::make_unique<TRowsSelectUIPackage>();
    // Only Is1To1 gets the plain execute package; every other kind gets the batch one, which also
    // attaches the batch controls.
    if (kind.Is1To1())
        FParts[std::size_t(TArea::Execute)] = std::make_unique<TExecuteUIPackage>();
    else
        FParts[std::size_t(TArea::Execute)] = std::make_unique<TBatchExecuteUIPackage>();
    // All kAreaCount slots are filled by this point, so Part never returns null for a constructed
    // package.
    FParts[std::size_t(TArea::Misc)] = std::make_unique<TMiscUIPackage>();
}

TBatchConvertUIPackage::TBatchConvertUIPackage(const TConvertTypeOptions& kind)
    : TConvertUIPackage(kind)
{
    // As throws when the Execute slot is not a batch package, which is the case when kind.Is1To1()
    // holds.
    auto& execute = TPartUIPackage::As<TBatchExecuteUIPackage>(Part(TArea::Execute));
    // Aggregate order fills Item, Dest, Result, Rows, so Item takes the map dialog's source
    // column.
    execute.ItemColumns = {TItemMapDlg::kSourceColumn, TItemMapDlg::kDestColumn, TItemMapDlg::kResultColumn,
        TItemMapDlg::kRowsColumn};
}

void TConvertUIPackage::Attach(QWidget* form)
{
    // Parts attach in TArea order; a throw from one part stops the loop and leaves the later parts
    // unattached.
    for (auto& part : FParts)
        part->Attach(form);
}
