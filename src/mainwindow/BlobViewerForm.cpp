/*
 * Shows a byte array in a dialog with a size line at the top, an optional picture, and below it a
 * read-only fixed-font text of hex rows, the last two held in a vertical splitter. SetBytes is the
 * one entry point. It probes the bytes with QImageReader, shows the picture only for the listed
 * formats, sizes the splitter, then fills the text with HexRows. HexRows is static and depends
 * only on its argument, so it works without a dialog. HexText returns what the text view currently
 * holds.
 */
#include "mainwindow/BlobViewerForm.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Formats whose picture is shown; others show as bytes only.
const char* const kImageFormats[] = {"png", "jpeg", "gif"};
// Beyond this many bytes the rows stop (a viewer of megabytes of hex helps nobody and is slow).
constexpr qsizetype kMostShownBytes = 1024 * 1024;
} // namespace

TBlobViewerForm::TBlobViewerForm(QWidget* parent)
    : QDialog(parent)
    , FInfo(new QLabel(this))
    , FSplitter(new QSplitter(Qt::Vertical, this))
    , FPictureArea(new QScrollArea(this))
    , FPicture(new QLabel)
    , FHex(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TBlobViewerForm"));
    setWindowTitle(QStringLiteral("Binary Data"));
    FInfo->setObjectName(QStringLiteral("lblInfo"));
    FPicture->setObjectName(QStringLiteral("imgPicture"));
    FPicture->setAlignment(Qt::AlignCenter);
    // The picture label was created with no parent; setWidget hands its ownership to the scroll
    // area.
    FPictureArea->setWidget(FPicture);
    FPictureArea->setWidgetResizable(true);
    FHex->setObjectName(QStringLiteral("memHex"));
    FHex->setReadOnly(true);
    FHex->setLineWrapMode(QPlainTextEdit::NoWrap);
    FHex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FSplitter->addWidget(FPictureArea);
    FSplitter->addWidget(FHex);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FInfo);
    layout->addWidget(FSplitter, 1);
    // Measures one full row in the fixed font: 10 offset characters, 16 × 3 hex characters, 3 for
    // the middle gap and the two bars, and 16 ASCII characters, 77 in all. The window gets that
    // width plus 60 pixels.
    const int hexWidth = FHex->fontMetrics().horizontalAdvance(QString(10 + kBytesPerRow * 3 + 3 + kBytesPerRow, u'0'));
    resize(hexWidth + 60, 480);
}

QString TBlobViewerForm::HexRows(const QByteArray& bytes)
{
    QString text;
    // Rows stop at kMostShownBytes even when the array is longer.
    const qsizetype shown = std::min(bytes.size(), kMostShownBytes);
    // Reserves about 79 characters per row (10 + 64 + 5), a little over the 78 a full row with its
    // newline takes.
    text.reserve((shown / kBytesPerRow + 1) * (10 + kBytesPerRow * 4 + 5));
    for (qsizetype offset = 0; offset < shown; offset += kBytesPerRow) {
        const QByteArray row = bytes.mid(offset, kBytesPerRow);
        // The offset is written as 8 uppercase hex digits, so offset 16 gives "00000010  ".
        text += QStringLiteral("%1  ").arg(offset, 8, 16, QLatin1Char('0')).toUpper();
        QString ascii;
        for (int i = 0; i < kBytesPerRow; ++i) {
            // A short last row is padded with three spaces per missing byte so the ASCII column
            // lines up. With 20 bytes, the second row has 4 bytes and 12 pads.
            if (i < row.size()) {
                const auto byte = static_cast<unsigned char>(row[i]);
                text += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
                // Only printable ASCII (0x20 to 0x7E) shows as itself; every other byte shows as
                // '.'.
                ascii += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'.');
            } else {
                text += QStringLiteral("   ");
            }
            // One extra space after the eighth byte splits the row into two halves.
            if (i == kBytesPerRow / 2 - 1)
                text += u' ';
        }
        text += u'|' + ascii + QStringLiteral("|\n");
    }
    // Names the bytes not shown. For example, 1,048,600 bytes gives "... 24 more bytes".
    if (shown < bytes.size())
        text += QStringLiteral("... %1 more bytes\n").arg(bytes.size() - shown);
    return text;
}

void TBlobViewerForm::SetBytes(const QByteArray& bytes)
{
    // Cleared first, so bytes that are no listed image leave the format empty and the picture
    // hidden.
    FImageFormat.clear();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The format is detected from the contents and lowercased to match kImageFormats.
    const QByteArray format = reader.format().toLower();
    QImage image;
    // The image is read only when the detected format is in the list. A failed read leaves
    // FImageFormat empty, and the bytes show as hex only.
    for (const char* known : kImageFormats)
        if (format == known && reader.read(&image))
            FImageFormat = QString::fromLatin1(format).toUpper();
    if (!FImageFormat.isEmpty()) {
        FPicture->setPixmap(QPixmap::fromImage(image));
        FInfo->setText(QStringLiteral("%1 image, %2 x %3 pixels, %4 bytes")
                           .arg(FImageFormat)
                           .arg(image.width())
                           .arg(image.height())
                           .arg(bytes.size()));
    } else {
        FPicture->clear();
        FInfo->setText(QStringLiteral("%1 bytes").arg(bytes.size()));
    }
    // Without an image the picture area is hidden and the hex rows take the whole splitter.
    FPictureArea->setVisible(!FImageFormat.isEmpty());
    // The picture gets its own height, up to half of the window; the rows take the rest.
    if (!FImageFormat.isEmpty()) {
        // Before the dialog is laid out the splitter may report a small height, so at least 400 is
        // assumed.
        const int total = std::max(FSplitter->height(), 400);
        // The image height plus the frame on both sides plus 4, capped at half. For an image 100
        // pixels tall, a frame of 1 and a total of 400, this gives 106 for the picture and 294 for
        // the rows.
        const int picture = std::min(image.height() + 2 * FPictureArea->frameWidth() + 4, total / 2);
        FSplitter->setSizes({picture, total - picture});
    }
    FHex->setPlainText(HexRows(bytes));
}

QString TBlobViewerForm::HexText() const
{
    return FHex->toPlainText();
}
