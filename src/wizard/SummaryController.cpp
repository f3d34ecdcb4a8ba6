/*
 * Three controllers back the Summary page's areas, each reading and writing its own options object
 * through the controls its UI package found. TRowsSelectController turns the rows combo and two
 * spin boxes into LoadRowsType, LoadRows and SkipRows. TMiscController does the same for the
 * errors allowed, verification, the double-field choice and the log file, checking the log file
 * when it is chosen and the double-field text when the page is left. TGridPreviewController shows
 * Source's preview rows under the destination field names and narrows columns that are not
 * selected. CreateView must run before the other methods, since they all use View.
 */
#include "wizard/SummaryController.h"

#include "core/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestOptions.h"
#include "options/SourceOptions.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/OwnerOnlyFile.h"
#include "tables/DBFFormatTypes.h"
#include "widgets/FileNameEdit.h"
#include "widgets/UserDialogs.h"
#include "wizard/PreviewGrid.h"
#include "wizard/UIPackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

TConvertRowsSelectOptions& TRowsSelectController::Rows() const
{
    return ModelAs<TConvertRowsSelectOptions>(Options);
}

TRowsSelectUIPackage& TRowsSelectController::Controls() const
{
    return TPartUIPackage::As<TRowsSelectUIPackage>(Package);
}

void TRowsSelectController::CreateView()
{
    TRowsSelectUIPackage& controls = Controls();
    View = std::make_unique<TDataConvertView>();
    // Index 0 is set before the signal is connected, so no handler runs here, and the count and
    // skip boxes start hidden to match.
    controls.cbbConvertRows->setCurrentIndex(0);
    ShowPart(false);
    View->RegisterEvent(controls.cbbConvertRows, QStringLiteral("OnChange"));
    View->RegisterEvent(controls.edtConvertRows, QStringLiteral("OnChange"));
    QObject::connect(controls.cbbConvertRows, &QComboBox::currentIndexChanged, controls.cbbConvertRows, [this] {
        GuardSlot([this] {
            // Any choice but the exact text "All" shows the count and skip boxes; View->Changed
            // follows every change to either control.
            ShowPart(Controls().cbbConvertRows->currentText() != u"All");
            View->Changed();
        });
    });
    QObject::connect(controls.edtConvertRows, &QSpinBox::valueChanged, controls.edtConvertRows,
        [this] { GuardSlot([this] { View->Changed(); }); });
}

void TRowsSelectController::ShowPart(bool part)
{
    TRowsSelectUIPackage& controls = Controls();
    controls.edtConvertRows->setVisible(part);
    controls.lblSkipRows->setVisible(part);
    controls.edtSkipRows->setVisible(part);
}

void TRowsSelectController::SaveToOptions()
{
    TRowsSelectUIPackage& controls = Controls();
    TConvertRowsSelectOptions& rows = Rows();
    rows.LoadRowsType = controls.cbbConvertRows->currentText();
    // With "All" the count is stored as 0, whatever the hidden spin box holds; SkipRows is stored
    // either way.
    rows.LoadRows = rows.LoadRowsType != u"All" ? controls.edtConvertRows->value() : 0;
    rows.SkipRows = controls.edtSkipRows->value();
}

void TRowsSelectController::LoadFromOptions()
{
    TRowsSelectUIPackage& controls = Controls();
    TConvertRowsSelectOptions& rows = Rows();
    // The muted view is held until the method returns, so every control change below is made under
    // it.
    TMutedView muted(*View);
    // Matching ignores case. A type the combo does not list leaves the current index as it is, and
    // the boxes' visibility follows rows.IsPart() rather than the combo.
    const int index = controls.cbbConvertRows->findText(rows.LoadRowsType, Qt::MatchFixedString);
    if (index >= 0)
        controls.cbbConvertRows->setCurrentIndex(index);
    ShowPart(rows.IsPart());
    controls.edtConvertRows->setValue(rows.LoadRows);
    controls.edtSkipRows->setValue(rows.SkipRows);
}

TConvertMiscOptions& TMiscController::Misc() const
{
    return ModelAs<TConvertMiscOptions>(Options);
}

TMiscUIPackage& TMiscController::Controls() const
{
    return TPartUIPackage::As<TMiscUIPackage>(Package);
}

QString TMiscController::DefaultLogFile()
{
    const QString folder = TAppFolders::ProductFolder();
    if (!TAppFolders::Ensure(folder))
        throw TException(QStringLiteral("Cannot create \"") + folder + QStringLiteral("\""));
    // The name is the current date as yyyyMMdd plus ".log", in the product folder; that folder is
    // created first, and failing to create it throws.
    return QDir(folder).filePath(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
}

bool TMiscController::CanWriteLogFile(const QString& file, QString& error)
{
    QFile log(file);
    // Opening for append creates a missing file with owner-only permissions and keeps an existing
    // file's contents; the file closes when log goes out of scope.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append, TOwnerOnlyFile::Permissions()))
        return true;
    error = log.errorString();
    return false;
}

void TMiscController::CreateView()
{
    TMiscUIPackage& controls = Controls();
    View = std::make_unique<TDataConvertView>();
    // 0 means "stop at the first failing row"; a new session starts with the command line's allowance.
    controls.edtErrorsToAllow->setValue(TConvertMiscOptions::kDefaultErrorsToAllow);
    controls.chkVerifyAfterWrite->setChecked(true);
    // The default is set before FileNameChanged is connected, so LogFileChanged does not check it;
    // DefaultLogFile can throw here.
    controls.edtLogFile->SetFileName(DefaultLogFile());
    View->RegisterEvent(controls.edtLogFile, QStringLiteral("OnChange"));
    QObject::connect(controls.edtLogFile, &TFileNameEdit::FileNameChanged, controls.edtLogFile,
        [this](const QString& file) { GuardSlot([this, file] { LogFileChanged(file); }); });
    ShowTargetSettings();
}

void TMiscController::LogFileChanged(const QString& file)
{
    QString error;
    // An empty name needs no check, so clearing the field never warns.
    if (file.isEmpty() || CanWriteLogFile(file, error))
        return;
    TUserDialogs::Current().ShowMessage(Controls().Form, QStringLiteral("Can not create log file \"") + file
            + QStringLiteral("\": ") + error + QStringLiteral(", please select another file."),
        TUserDialogs::TKind::Warning);
    // After the warning the field is cleared under the muted view, and SaveToOptions then stores
    // the empty name.
    TMutedView muted(*View);
    Controls().edtLogFile->SetFileName(QString());
}

bool TMiscController::CanLeave()
{
    QComboBox* doubles = Controls().cbbDoubleField;
    // A missing or hidden combo passes, as does any text DoubleFieldChoice accepts; otherwise the
    // user is warned, focus moves to the combo and the page stays.
    if (!doubles || doubles->isHidden() || DoubleFieldChoice(doubles->currentText()))
        return true;
    TUserDialogs::Current().ShowMessage(Controls().Form,
        QStringLiteral("\"%1\" is no field for double and float columns: choose text, N(w,d) or F(w,d), such as "
                       "N(20,6).")
            .arg(doubles->currentText().trimmed()),
        TUserDialogs::TKind::Warning);
    doubles->setFocus();
    return false;
}

void TMiscController::SaveToOptions()
{
    Misc().ErrorsToAllow = Controls().edtErrorsToAllow->value();
    Misc().VerifyAfterWrite = Controls().chkVerifyAfterWrite->isChecked();
    if (QComboBox* doubles = Controls().cbbDoubleField) {
        // Text, the default, is stored as no key; CanLeave refuses a choice the type mapping does not know.
        const QString choice = doubles->currentText().trimmed();
        // The comparison ignores case, so "Text" or "TEXT" is also stored empty; LoadFromOptions
        // shows an empty value as "text" again.
        Misc().DoubleField = choice.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0 ? QString() : choice;
    }
    Misc().LogFile = Controls().edtLogFile->FileName();
}

void TMiscController::LoadFromOptions()
{
    TMutedView muted(*View);
    Controls().edtErrorsToAllow->setValue(Misc().ErrorsToAllow);
    Controls().chkVerifyAfterWrite->setChecked(Misc().VerifyAfterWrite);
    if (QComboBox* doubles = Controls().cbbDoubleField)
        doubles->setCurrentText(Misc().DoubleField.isEmpty() ? QStringLiteral("text") : Misc().DoubleField);
    Controls().edtLogFile->SetFileName(Misc().LogFile);
    // Visibility follows the current destination factory each time options are loaded.
    ShowTargetSettings();
}

void TMiscController::ShowTargetSettings()
{
    // Settings only some target kinds take are shown where the target takes them; their values
    // stay as they are, for a target that does.
    const TDBObjectFactory* dest = TDBGlobalStore::DestDBFactory;
    // With no destination factory every setting counts as taken, so all stay visible.
    const auto applies = [dest](const char* key) { return !dest || dest->HasTargetSetting(QLatin1String(key)); };
    if (QComboBox* doubles = Controls().cbbDoubleField) {
        doubles->setVisible(applies("DoubleField"));
        // The label is looked up by name and may be absent; when present it follows the combo's
        // visibility.
        if (auto* label = Controls().Form->findChild<QLabel*>(QStringLiteral("lblDoubleField")))
            label->setVisible(applies("DoubleField"));
    }
    if (QCheckBox* verify = Controls().chkVerifyAfterWrite)
        verify->setVisible(applies("VerifyAfterWrite"));
}

TPreviewUIPackage& TGridPreviewController::Controls() const
{
    return TPartUIPackage::As<TPreviewUIPackage>(Package);
}

void TGridPreviewController::CreateView()
{
    View = std::make_unique<TDataConvertView>();
    ResetGrid(Controls().grdPreview);
}

QStringList TGridPreviewController::Headers() const
{
    // The list has one empty entry per source column, so unmatched columns get no header.
    const int columns = int(Source->ColumnNames.size());
    QStringList headers;
    for (int i = 0; i < columns; ++i)
        headers << QString();
    // With no explicit selection and as many destination fields as source columns, field i heads
    // column i.
    if (Dest->FieldCount() == columns && Source->SelectedColumns.isEmpty()) {
        for (int i = 0; i < columns; ++i)
            headers[i] = Dest->FieldName(i);
        return headers;
    }
    // Otherwise the k-th selected column takes field k at its own Position; out-of-range positions
    // and selections past the field count are skipped. Example: three columns, selections at
    // positions 2 then 0, fields A and B give the headers B, empty, A.
    for (int k = 0; k < Source->SelectedColumns.size() && k < Dest->FieldCount(); ++k) {
        const int position = Source->SelectedColumns[k].Position;
        if (position >= 0 && position < columns)
            headers[position] = Dest->FieldName(k);
    }
    return headers;
}

void TGridPreviewController::UpdateFromModels()
{
    QTableWidget* grid = Controls().grdPreview;
    ResetGrid(grid);
    // With no source, no destination or no columns, the grid stays as ResetGrid left it.
    if (!Source || !Dest || Source->ColumnNames.isEmpty())
        return;
    FillPreviewGrid(grid, Headers(), Source->PreviewRows);
    // Grid column 0 is kept narrow; source column i shows in grid column i + 1.
    grid->setColumnWidth(0, 20);
    if (Source->SelectedColumns.isEmpty())
        return;
    for (int i = 0; i < Source->ColumnNames.size(); ++i) {
        // Unselected columns get width 0 instead of being removed, so grid column indices still
        // match source positions.
        if (!Source->IsColumnSelected(i))
            grid->setColumnWidth(i + 1, 0);
    }
}
