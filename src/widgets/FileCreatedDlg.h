#pragma once

// Says that a file was written and where: the path to select or copy, and a button that opens
// its folder in the desktop's file manager. The file itself is never opened: a desktop may run
// a script it is asked to open.

#include <QDialog>

#include <functional>

class QLineEdit;

class TFileCreatedDlg : public QDialog {
public:
    TFileCreatedDlg(const QString& text, const QString& file, QWidget* parent = nullptr);

    // "Copy Path": the path to the clipboard.
    void CopyPath();
    // "Open Folder": the file's folder in the file manager (or the opener a test set).
    void OpenFolder();

    // Opens a folder; the desktop's file manager unless a test sets another (empty: that one again).
    using TFolderOpener = std::function<void(const QString& folder)>;
    static void SetFolderOpener(TFolderOpener opener);

private:
    QString FFile;
};
