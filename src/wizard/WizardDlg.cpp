/*
 * TStepImage paints the step list down the left of each page, and TWizardDlg lays that image
 * beside a grid work area and a bottom button bar. SetSteps passes the steps to the image and
 * takes the page title from the page's own entry, while the navigation buttons only forward their
 * clicks as signals.
 */
#include "wizard/WizardDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kStepImageWidth = 137;
}

TStepImage::TStepImage(QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(kStepImageWidth);
    setFocusPolicy(Qt::NoFocus);
    // The image takes neither focus nor mouse events, so clicks pass through to the widget beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TStepImage::SetSteps(const TNameValueList& steps, int current)
{
    FSteps = steps;
    FCurrent = current;
    // update schedules a repaint; painting happens later in paintEvent.
    update();
}

namespace {

// Draws text in box, the font made smaller until the text fits the fixed width of the image.
void DrawFitted(QPainter& painter, QFont font, const QRect& box, const QString& text)
{
    // The font shrinks in half-point steps until the text fits or the size reaches 6 points; text
    // still too wide at that size is elided at the right.
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(text) > box.width())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
}

} // namespace

void TStepImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x1f, 0x3a, 0x68));
    background.setColorAt(1, QColor(0x0b, 0x1a, 0x33));
    painter.fillRect(rect(), background);
    painter.setPen(Qt::white);
    // Each step takes 50 pixels: a caption row 20 high, then a comment row 18 high below it.
    int y = 24;
    for (int i = 0; i < FSteps.Count(); ++i) {
        QFont caption = font();
        caption.setBold(i == FCurrent);
        caption.setPointSizeF(font().pointSizeF() + 1);
        // Steps other than the current one get spaces in place of the marker.
        const QString marker = i == FCurrent ? QStringLiteral("\u25B6 ") : QStringLiteral("   ");
        DrawFitted(painter, caption, QRect(10, y, width() - 14, 20), marker + QString::number(i + 1) + ". " + FSteps.Name(i));
        QFont comment = font();
        comment.setItalic(true);
        comment.setBold(i == FCurrent);
        DrawFitted(painter, comment, QRect(28, y + 20, width() - 32, 18), FSteps.Value(i));
        y += 50;
    }
}

TWizardDlg::TWizardDlg(const QString& className, bool withNavigation, QWidget* parent)
    : QWidget(parent)
    , FStepImage(new TStepImage(this))
    , FWork(new QGridLayout)
    , FBar(new QHBoxLayout)
{
    setObjectName(className);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 8, 0, 0);
    right->addLayout(FWork, 1);
    // The stretch is added first, so every button added later sits at the right end of the bar.
    FBar->addStretch(1);
    right->addLayout(FBar);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 8);
    outer->addWidget(FStepImage);
    outer->addLayout(right, 1);
    // Without navigation no buttons are made here, so Button returns null for these names.
    if (!withNavigation)
        return;
    connect(AddButton(QStringLiteral("btnBack"), tr("Back")), &QPushButton::clicked, this, &TWizardDlg::BackClicked);
    QPushButton* next = AddButton(QStringLiteral("btnNext"), tr("Next"));
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &TWizardDlg::NextClicked);
    QPushButton* cancel = AddButton(QStringLiteral("btnCancel"), tr("Cancel"));
    // Next is the only default button, because AddButton turns autoDefault off for each button;
    // Escape triggers Cancel.
    cancel->setShortcut(Qt::Key_Escape);
    connect(cancel, &QPushButton::clicked, this, &TWizardDlg::CancelClicked);
}

void TWizardDlg::SetSteps(const TNameValueList& steps, int index)
{
    FStepImage->SetSteps(steps, index);
    FStepName = steps.Name(index);
    setWindowTitle(FStepName);
}

QPushButton* TWizardDlg::Button(const QString& name) const
{
    // Finds any child button by object name, including buttons a page added with AddButton, and
    // returns null when there is none.
    return findChild<QPushButton*>(name);
}

QPushButton* TWizardDlg::AddButton(const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    FBar->addWidget(button);
    return button;
}
