/*
 * Puts a line edit and a browse button side by side without margins, with the edit taking the
 * spare width. Browse asks the owner's chooser, or else the open or save file dialog, depending on
 * save mode. It writes a non-empty answer back into the edit. Every text change, typed or set
 * through SetFileName, is passed on as FileNameChanged.
 */
#include "widgets/FileNameEdit.h"

#include "widgets/UserDialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TFileNameEdit::TFileNameEdit(QWidget* parent)
    : QWidget(parent)
    , FEdit(new QLineEdit(this))
    , FBrowse(new QToolButton(this))
{
    FEdit->setObjectName(QStringLiteral("edtFileName"));
    FBrowse->setObjectName(QStringLiteral("btnBrowse"));
    FBrowse->setText(QStringLiteral("..."));
    FBrowse->setToolTip(QStringLiteral("Browse"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(FEdit, 1);
    layout->addWidget(FBrowse);
    connect(FBrowse, &QToolButton::clicked, this, [this] { GuardSlot([this] { Browse(); }); });
    connect(FEdit, &QLineEdit::textChanged, this, &TFileNameEdit::FileNameChanged);
}

QString TFileNameEdit::FileName() const
{
    return FEdit->text();
}

void TFileNameEdit::SetFileName(const QString& name)
{
    FEdit->setText(name);
}

void TFileNameEdit::SetFilter(const QString& filter, const QString& defaultExt)
{
    FFilter = filter;
    FDefaultExt = defaultExt;
}

void TFileNameEdit::Browse()
{
    QString chosen;
    // The chooser is given the current name; the standard dialogs get only the filter and the
    // default extension.
    if (FChooser)
        chosen = FChooser(FileName());
    else if (FSaveMode)
        chosen = TUserDialogs::Current().SaveFileName(this, FFilter, FDefaultExt);
    else
        chosen = TUserDialogs::Current().OpenFileName(this, FFilter, FDefaultExt);
    // An empty answer leaves the name typed before untouched and emits nothing.
    if (!chosen.isEmpty())
        SetFileName(chosen);
}
