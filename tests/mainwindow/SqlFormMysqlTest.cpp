// The SQL window and the Create Table dialog against the MariaDB server of scripts/test.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/SqlForm.h"
#include "mainwindow/SqlMessageForm.h"
#include "platform/DBConnection.h"
#include "tables/TableCreator.h"
#include "core/TableInfo.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"
#include "widgets/TypedGrid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

QString Info(TSqlForm& form)
{
    return form.findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->toPlainText();
}

TEST(SqlFormMysqlTest, SelectionAllDefineAndErrorsOnItsOwnConnection)
{
    FQ_REQUIRE_MYSQL(server);
    TRecordingDialogs::Install();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    TSqlForm form;
    form.SetDatabase(factory.get());
    form.show();
    EXPECT_NE(form.Connection(), factory->GetConnection());
    auto* editor = form.findChild<QPlainTextEdit*>(QStringLiteral("edtSql"));
    QTest::keyClicks(editor, QStringLiteral("drop table if exists sqlform_t;\ncreate table sqlform_t (id int primary key, name varchar(20));\n"
                                            "DEFINE who=Ann\ninsert into sqlform_t values (1, '&&who'), (2, 'Bob')"));
    QTest::keyClick(editor, Qt::Key_F5);
    EXPECT_TRUE(Info(form).startsWith(QStringLiteral("2 Affected"))) << Info(form).toStdString();

    editor->setPlainText(QStringLiteral("select name from sqlform_t where id = 1;\nselect * from sqlform_t"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(int(QStringLiteral("select name from sqlform_t where id = 1").size()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_F8);
    TQueryModel* result = form.Grid()->QueryModel();
    ASSERT_EQ(result->rowCount(), 1);
    ASSERT_EQ(result->columnCount(), 1);
    EXPECT_EQ(result->CellText(0, 0), QStringLiteral("Ann"));

    // The open result holds only the window's connection: the program's own stays free.
    factory->GetConnection()->ExecSQL(QStringLiteral("update sqlform_t set name = 'Cy' where id = 2"));

    form.SetStatement(QStringLiteral("select * from no_such_table"));
    form.Run();
    EXPECT_TRUE(Info(form).contains(QStringLiteral("no_such_table"))) << Info(form).toStdString();
    form.SetStatement(QStringLiteral("select name from sqlform_t order by id"));
    form.Run();
    ASSERT_EQ(result->rowCount(), 2);
    EXPECT_EQ(result->CellText(1, 0), QStringLiteral("Cy"));
    factory->GetConnection()->ExecSQL(QStringLiteral("drop table sqlform_t"));
}

TEST(CreateTableDlgMysqlTest, ATableCreatedInMariaDBReadsBack)
{
    FQ_REQUIRE_MYSQL(server);
    TRecordingDialogs::Install();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    factory->GetConnection()->ExecSQL(QStringLiteral("drop table if exists dlg_made"));
    const auto creator = TDBObjectFactory::CreateTableCreator(QStringLiteral("Mysql"));
    creator->SetSqlExecutor(factory->GetSqlExecutor());
    TCreateTableDlg dlg;
    dlg.SetTableCreator(creator.get());
    dlg.SetDictionary(factory->GetDictionary());
    TNameValueList fields;
    fields.Add(QStringLiteral("id"), QStringLiteral("int"));
    fields.Add(QStringLiteral("Label"), QStringLiteral("varchar(40)"));
    dlg.FillFromFields(QStringLiteral("dlg_made"), fields);
    auto* columns = dlg.findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
    EXPECT_TRUE(columns->IsColumnVisible(QStringLiteral("clmAutoInc")));
    columns->SetChecked(0, QStringLiteral("clmNotNull"), true);
    columns->SetChecked(0, QStringLiteral("clmPK"), true);
    columns->SetChecked(0, QStringLiteral("clmAutoInc"), true);
    auto* indexes = dlg.findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
    dlg.InsertRow(indexes);
    indexes->SetText(0, QStringLiteral("clmIndexName"), QStringLiteral("ix_label"));
    indexes->SetText(0, QStringLiteral("clmColumns"), QStringLiteral("Label"));
    WhenModal(QStringLiteral("TSqlMessageForm"), [](QWidget* message) { static_cast<QDialog*>(message)->accept(); });
    dlg.OkClicked();
    ASSERT_TRUE(dlg.Created()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_EQ(dlg.SqlMessageForm()->Message(), QStringLiteral("Table created."));
    const auto info = factory->GetDictionary()->GetTableInfo(server.Database, QStringLiteral("dlg_made"));
    EXPECT_EQ(info->FieldNames, QStringList({QStringLiteral("id"), QStringLiteral("Label")}));
    EXPECT_TRUE(info->IsAutoIncrement(QStringLiteral("id")));
    EXPECT_TRUE(info->IndexColumns.Contains(QStringLiteral("ix_label")));
    factory->GetConnection()->ExecSQL(QStringLiteral("drop table dlg_made"));
}

} // namespace
