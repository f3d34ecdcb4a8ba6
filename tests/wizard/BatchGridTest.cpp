// Per-table results written into a table grid, and the set pages' table filter, on the real page
// forms without a database.
#include "options/ConvertTypeOptions.h"
#include "widgets/TypedGrid.h"
#include "wizard/GridBatchOutputer.h"
#include "wizard/UIPackage.h"
#include "wizard/WizardPages.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The map page's grid with three tables, as the N-to-N package lays out its results.
class BatchGridTest : public ::testing::Test {
protected:
    // Builds the map page and fills its grid with three source rows, each set to the destination
    // "To Be Created". It then wraps the grid in an outputer that uses the column names laid out
    // by the execute area of the N-to-N package.
    void SetUp() override
    {
        Page = std::make_unique<TItemMapDlg>();
        Grid = Page->findChild<TTypedGrid*>("grdTables");
        // The destination pick list starts with only these two entries, so a later destination
        // name outside it shows whether the outputer extends the list.
        Grid->ColumnByName("clmDestTable")->SetItems({"orders", "To Be Created"});
        // Rows 1 and 2 differ only in letter case, so a lookup must prefer the exact spelling over
        // a case-insensitive match.
        const QStringList sources {"orders", "Customers", "customers"};
        for (int row = 0; row < sources.size(); ++row) {
            Grid->InsertRow(row);
            Grid->SetText(row, "clmSourceTable", sources[row]);
            Grid->SetText(row, "clmDestTable", "To Be Created");
        }
        // The column names are taken from the package rather than spelled here, so the outputer is
        // driven exactly as the package drives it.
        TBatchConvertUIPackage package(*TConvertTypeOptions::CreateFromConvertType("TableSetToTableSet"));
        const auto& columns = TPartUIPackage::As<TBatchExecuteUIPackage>(package.Part(TArea::Execute)).ItemColumns;
        Outputer = std::make_unique<TGridBatchOutputer>(
            *Grid, TGridBatchOutputer::TColumns {columns.Item, columns.Result, columns.Rows, columns.Dest});
    }
    // Reads the foreground colour the grid model reports for a row's result cell, where the colour
    // of each state shows.
    QColor ResultColour(int row) const
    {
        return Grid->GridModel()->data(Grid->GridModel()->index(row, Grid->ColumnIndex("clmResult")), Qt::ForegroundRole).value<QColor>();
    }

    // Page owns the grid; Grid is a non-owning pointer found by object name and stays valid only
    // while Page lives.
    std::unique_ptr<TItemMapDlg> Page;
    TTypedGrid* Grid = nullptr;
    // Declared last, so it is destroyed first, before Page and the grid it writes into.
    std::unique_ptr<TGridBatchOutputer> Outputer;
};

TEST_F(BatchGridTest, EachResultLandsInItsTablesRowColouredByState)
{
    Outputer->Reset();
    // The exact name wins over one that differs in letter case.
    Outputer->BeginItem("customers");
    // "customers" matches row 2 exactly, although row 1 "Customers" would match if case were
    // ignored.
    EXPECT_EQ(Outputer->CurrentRow(), 2);
    Outputer->SetResult("Success");
    Outputer->SetRecords(12);
    Outputer->SetDestName("customers");
    // No row is spelled "ORDERS", so the case-insensitive match finds row 0, "orders".
    Outputer->BeginItem("ORDERS");
    EXPECT_EQ(Outputer->CurrentRow(), 0);
    Outputer->SetResult("Failed");
    Outputer->BeginItem("nowhere");
    Outputer->SetResult("Partly");

    EXPECT_EQ(Grid->Text(2, "clmResult"), "Success");
    EXPECT_EQ(Grid->Text(2, "clmRows"), "12");
    EXPECT_EQ(Grid->Text(2, "clmDestTable"), "customers");
    // A destination the pick list lacks is added to it.
    EXPECT_TRUE(Grid->ColumnByName("clmDestTable")->Items().contains("customers"));
    EXPECT_EQ(Grid->Text(0, "clmResult"), "Failed");
    EXPECT_EQ(Grid->Text(1, "clmResult"), "");
    EXPECT_EQ(ResultColour(2), QColor(0x00, 0x80, 0x00));
    EXPECT_EQ(ResultColour(0), QColor(Qt::red));
    // Text set on the grid directly is coloured too, so the colour follows the cell's text, not
    // the outputer call.
    Grid->SetText(1, "clmResult", "Partly");
    EXPECT_EQ(ResultColour(1), QColor(0x80, 0x00, 0x80));
    Grid->SetText(1, "clmResult", "Skipped");
    EXPECT_EQ(ResultColour(1), QColor(0x80, 0x80, 0x00));

    // Reset clears the result and row-count cells, but leaves the destination name written earlier
    // in place.
    Outputer->Reset();
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Grid->Text(row, "clmResult"), "");
        EXPECT_EQ(Grid->Text(row, "clmRows"), "");
    }
    EXPECT_EQ(Grid->Text(2, "clmDestTable"), "customers");
}

TEST(SetPagesTest, TheFilterBoxShowsMatchingTablesAndFollowsNewRows)
{
    TSelectSourceDBSchemaDlg page;
    auto* grid = page.findChild<TTypedGrid*>("grdTableList");
    auto* filter = page.findChild<QLineEdit*>("edtTableFilter");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(page.findChild<QPushButton*>("btnBack"), nullptr);
    const QStringList tables {"orders", "order_items", "customers"};
    for (int row = 0; row < tables.size(); ++row) {
        grid->InsertRow(row);
        grid->SetText(row, "clmSourceTable", tables[row]);
    }
    // "ORDER" matches "orders" and "order_items" regardless of case and hides "customers".
    filter->setText("ORDER");
    EXPECT_TRUE(grid->RowShown(0));
    EXPECT_TRUE(grid->RowShown(1));
    EXPECT_FALSE(grid->RowShown(2));
    // A list read again under a filter is filtered too.
    grid->Clear();
    grid->InsertRow(0);
    grid->SetText(0, "clmSourceTable", "suppliers");
    // A row inserted after Clear is checked against the filter that is still set, so "suppliers"
    // is hidden at once.
    EXPECT_FALSE(grid->RowShown(0));
    filter->clear();
    EXPECT_TRUE(grid->RowShown(0));
}

TEST(SetPagesTest, AnUnchangedEditorLeavesNoChangeBehind)
{
    TTypedGrid grid;
    grid.AddColumn("clmDest", TGridColumnKind::DropDownList, "Destination");
    grid.InsertRow(0);
    grid.SetText(0, "clmDest", "orders");
    int changes = 0;
    QObject::connect(&grid, &TTypedGrid::CellChanged, [&changes] { ++changes; });
    // Column 0 is the only column added, clmDest.
    const QModelIndex cell = grid.GridModel()->index(0, 0);
    // Writing the value the cell already holds succeeds but emits no CellChanged; only a different
    // value counts as one change.
    EXPECT_TRUE(grid.GridModel()->setData(cell, QString("orders"), Qt::EditRole));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(grid.GridModel()->setData(cell, QString("customers"), Qt::EditRole));
    EXPECT_EQ(changes, 1);
}

} // namespace
