#pragma once

// A file-name edit: a line edit with a browse button. The button asks a chooser, which is the
// dialogs' open (or save) file dialog unless the owner or a test sets another.

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class TFileNameEdit : public QWidget {
    Q_OBJECT
public:
    // Given the current name, answers the chosen one (empty: cancelled).
    using TChooser = std::function<QString(const QString& current)>;

    explicit TFileNameEdit(QWidget* parent = nullptr);

    QString FileName() const;
    void SetFileName(const QString& name);
    void SetFilter(const QString& filter, const QString& defaultExt);
    // Save mode asks for a file to write instead of one to open.
    void SetSaveMode(bool save) { FSaveMode = save; }
    void SetChooser(TChooser chooser) { FChooser = std::move(chooser); }

    QLineEdit* Edit() const { return FEdit; }
    QToolButton* BrowseButton() const { return FBrowse; }

Q_SIGNALS:
    void FileNameChanged(const QString& name);

private:
    void Browse();

    QLineEdit* FEdit;
    QToolButton* FBrowse;
    QString FFilter;
    QString FDefaultExt;
    bool FSaveMode = false;
    TChooser FChooser;
};
