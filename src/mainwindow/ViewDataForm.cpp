#include "mainwindow/ViewDataForm.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mainwindow/OwnConnection.h"
#include "platform/Exception.h"
#include "widgets/DBNavigator.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TViewDataForm::TViewDataForm(QWidget* parent)
    : QDialog(parent)
    , FQuery(std::make_unique<TDBQuery>())
    , FNavigator(new TDBNavigator(this))
    , FCount(new QLabel(this))
    , FGrid(new TPanDBGrid(this))
{
    setObjectName(QStringLiteral("TViewDataForm"));
    setWindowTitle(QStringLiteral("View Data"));
    FNavigator->setObjectName(QStringLiteral("dbnvgr1"));
    FNavigator->SetGrid(FGrid);
    FCount->setObjectName(QStringLiteral("txtCount"));
    FGrid->setObjectName(QStringLiteral("grdData"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(FNavigator, 1);
    top->addWidget(FCount);
    top->addSpacing(12);
    top->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FGrid, 1);
    FQuery->SetProviderOption(QStringLiteral("FetchAll"), QStringLiteral("False"));
    FQuery->SetFetchRows(50);
    FQuery->SetParamCheck(false);
    resize(820, 520);
}

TViewDataForm::~TViewDataForm()
{
    FGrid->QueryModel()->SetQuery(nullptr);
}

void TViewDataForm::Open(const TDBConnection& source, const QString& sql)
{
    FGrid->QueryModel()->SetQuery(nullptr);
    FQuery->SetConnection(nullptr);
    FConnection = NewConnectionLike(source);
    FConnection->Connect();
    FQuery->SetConnection(FConnection.get());
    FQuery->SetQueryRecCount(true);
    FQuery->SetSQL(sql);
    FQuery->Open();
    FGrid->QueryModel()->SetQuery(FQuery.get());
    FGrid->FitColumns();
    FCount->clear();
    try {
        FCount->setText(QString::number(FQuery->RecordCount()) + QStringLiteral(" Records"));
    } catch (const TException&) {
        FQuery->SetQueryRecCount(false);
    }
}

QString TViewDataForm::CountText() const
{
    return FCount->text();
}
