/*
 * A dialog that shows a message above a read-only SQL editor, with a Close button that accepts it.
 * SetMessage stores the error flag and colours the label red for an error and black otherwise.
 * SetSql fills the editor, and Message reads the label's text back.
 */
#include "mainwindow/SqlMessageForm.h"

#include "widgets/SqlEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSqlMessageForm::TSqlMessageForm(QWidget* parent)
    : QDialog(parent)
    , FMessage(new QLabel(this))
    , FSql(new TSqlEdit(this))
{
    setObjectName(QStringLiteral("TSqlMessageForm"));
    setWindowTitle(QStringLiteral("Sql Message"));
    FMessage->setObjectName(QStringLiteral("txtMessage"));
    FMessage->setWordWrap(true);
    // The message can be selected and copied with the mouse but not edited.
    FMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSql->setObjectName(QStringLiteral("edtSql"));
    FSql->setReadOnly(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMessage);
    // Stretch factor 1 gives the SQL editor all the height the dialog gains when resized, while
    // the message and the button row keep their natural height.
    layout->addWidget(FSql, 1);
    layout->addLayout(buttons);
    resize(600, 360);
}

void TSqlMessageForm::SetMessage(const QString& text, bool isError)
{
    FIsError = isError;
    FMessage->setText(text);
    FMessage->setStyleSheet(isError ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
}

void TSqlMessageForm::SetSql(const QString& text)
{
    FSql->setPlainText(text);
}

QString TSqlMessageForm::Message() const
{
    return FMessage->text();
}
