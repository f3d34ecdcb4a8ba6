/*
 * Drives the Create Table dialog. Each Show method hands the dialog the dictionary and the
 * creator, fills it from a description or from the helper's fields, and returns whether the user
 * created the table. The dialog comes from the registered factory at construction; with none
 * registered, both Show methods throw, while GetCreatedTableName returns an empty name.
 */
#include "tables/CreateTableCommand.h"

#include "platform/Exception.h"
#include "tables/TableCreateHelper.h"
#include "tables/TableCreator.h"

TCreateTableCommand::TCreateTableCommand()
    : FDialog(TCreateTableDialogIntf::Create())
{
}

TCreateTableCommand::~TCreateTableCommand() = default;

TCreateTableDialogIntf& TCreateTableCommand::Dialog() const
{
    if (!FDialog)
        throw TException(QStringLiteral("The Create Table dialog is not available"));
    return *FDialog;
}

bool TCreateTableCommand::ShowForTableInfo(const TTableInfo& info)
{
    TCreateTableDialogIntf& dialog = Dialog();
    dialog.SetDictionary(FDictionary);
    dialog.SetTableCreator(FCreator);
    dialog.FillFromTableInfo(info);
    return dialog.ShowModal();
}

void TCreateTableCommand::FillFieldList()
{
    FFieldList.Clear();
    if (!FHelper)
        return;
    // A helper's typed list is taken whole; FieldNames are used only when it is empty.
    if (!FHelper->FieldTypes.IsEmpty()) {
        FFieldList = FHelper->FieldTypes;
        return;
    }
    const QString type = FCreator ? FCreator->DefaultFieldType() : QString();
    for (qsizetype i = 0; i < FHelper->FieldNames.size(); ++i) {
        QString name = FHelper->FieldNames[i];
        if (name.isEmpty())
            name = QStringLiteral("Field_") + QString::number(i);
        const QString wanted = name;
        // Suffixes count up from the wanted name, so the third "a" becomes "a_3", not "a_2_2".
        for (int n = 2; FFieldList.Contains(name); ++n)
            name = wanted + u'_' + QString::number(n);
        FFieldList.Add(name, type);
    }
}

bool TCreateTableCommand::ShowForHelper()
{
    TCreateTableDialogIntf& dialog = Dialog();
    dialog.SetDictionary(FDictionary);
    dialog.SetTableCreator(FCreator);
    FillFieldList();
    dialog.FillFromFields(FHelper ? FHelper->TableName : QString(), FFieldList);
    return dialog.ShowModal();
}

QString TCreateTableCommand::GetCreatedTableName() const
{
    return FDialog ? FDialog->CreatedTableName() : QString();
}
