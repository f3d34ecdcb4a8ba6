#pragma once

// The viewer of a binary cell: its bytes as rows of offset, hexadecimal and ASCII, and above them
// the picture when the bytes are a PNG, JPEG or GIF image.

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;

class TBlobViewerForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBytesPerRow = 16;

    explicit TBlobViewerForm(QWidget* parent = nullptr);
    void SetBytes(const QByteArray& bytes);
    QString HexText() const;
    // The image format shown ("PNG", "JPEG", "GIF"), empty when the bytes are no such image.
    const QString& ImageFormat() const { return FImageFormat; }

    // "00000010  48 65 6C ...  |Hel...|", one line per kBytesPerRow bytes.
    static QString HexRows(const QByteArray& bytes);

private:
    QLabel* FInfo;
    QSplitter* FSplitter;
    QScrollArea* FPictureArea;
    QLabel* FPicture;
    QPlainTextEdit* FHex;
    QString FImageFormat;
};
