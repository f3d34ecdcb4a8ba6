#pragma once

// One result per item written into the rows of a grid that lists the items (a Convert page with
// a table grid): the result coloured by its state, the row count and the destination's name.

#include "convert/BatchOutputer.h"

class TTypedGrid;

class TGridBatchOutputer : public TBatchOutputer {
public:
    // Column indexes of the grid; a negative one is absent.
    struct TColumns {
        int Item = 0;
        int Result = 1;
        int Records = 2;
        int Dest = 3;
    };

    TGridBatchOutputer(TTypedGrid& grid, const TColumns& columns);

    void BeginItem(const QString& name) override;
    void SetResult(const QString& state) override;
    void SetRecords(int count) override;
    void SetDestName(const QString& name) override;
    void Reset() override;
    void SetItemCount(int) override { }
    void SetTotalRecords(int) override { }
    void ShowMessage(const QString&) override { }

    int CurrentRow() const { return FRow; }

private:
    void SetCell(int column, const QString& text);

    TTypedGrid& FGrid;
    TColumns FColumns;
    int FRow = -1;
};
