#pragma once

// The page frame every wizard page shares: the step image on the left, the work area, and a bottom
// bar (Back, Next, Cancel unless a page builds its own). Pages live in the wizard's stack; the
// buttons only emit signals, the wizard decides what they do.

#include <QGridLayout>
#include <QPushButton>
#include <QWidget>

#include "core/NameValueList.h"

class QHBoxLayout;

// The list of steps with the page's own in bold, white on dark blue; takes no input.
class TStepImage : public QWidget {
    Q_OBJECT
public:
    explicit TStepImage(QWidget* parent = nullptr);

    void SetSteps(const TNameValueList& steps, int current);
    int Current() const { return FCurrent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TNameValueList FSteps;
    int FCurrent = -1;
};

class TWizardDlg : public QWidget {
    Q_OBJECT
public:
    // withNavigation: the Back/Next/Cancel bar; pages with other buttons add theirs with AddButton.
    explicit TWizardDlg(const QString& className, bool withNavigation = true, QWidget* parent = nullptr);

    // The whole step list; this page's entry (position index) names it.
    void SetSteps(const TNameValueList& steps, int index);
    QString StepName() const { return FStepName; }
    TStepImage* StepImage() const { return FStepImage; }
    QPushButton* Button(const QString& name) const;

Q_SIGNALS:
    void BackClicked();
    void NextClicked();
    void CancelClicked();

protected:
    QGridLayout* Work() const { return FWork; }
    QPushButton* AddButton(const QString& name, const QString& caption);
    // A control with its component name, placed at row/column of the work area.
    template <class T> T* Place(T* control, const QString& name, int row, int column, int rowSpan = 1, int columnSpan = 1);

private:
    TStepImage* FStepImage;
    QGridLayout* FWork;
    QHBoxLayout* FBar;
    QString FStepName;
};

template <class T> T* TWizardDlg::Place(T* control, const QString& name, int row, int column, int rowSpan, int columnSpan)
{
    control->setObjectName(name);
    control->setParent(this);
    FWork->addWidget(control, row, column, rowSpan, columnSpan);
    return control;
}
