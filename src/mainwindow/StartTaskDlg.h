#pragma once

// The start dialog: the direction, the four wizards, the four kinds of saved session with their
// recent files, and "Do not show on start".

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QMenu;
struct TConvertKind;

class TStartTaskDlg : public QDialog {
public:
    explicit TStartTaskDlg(QWidget* parent = nullptr);

    // What the links do; the link closes the dialog and its work waits for RunChosen.
    std::function<void(const QString& convertType)> RunWizard;
    std::function<void(const QString& convertType)> OpenSession;
    std::function<void(const QString& convertType, const QString& file)> LoadSession;

    // The directions by caption and the one shown; fewer than two: no choice is shown.
    void SetDirections(const QStringList& directions, int current);
    int Direction() const;

    // "Do not show on start": ticked when the dialog is turned off.
    void SetDoNotShow(bool doNotShow);
    bool DoNotShow() const;
    std::function<void(bool doNotShow)> DoNotShowChanged;

    // A recent session of the kind, chosen as from its "..." menu. A file that is gone is reported
    // and taken off the list instead of being opened.
    void ChooseRecent(const TConvertKind& kind, const QString& file);
    // The "..." menu of a kind, filled with its recent sessions, most recent first.
    QMenu* RecentMenu(const QString& convertType) const;
    // Runs what the user chose (after the dialog has closed: a wizard is a modal window of its own).
    void RunChosen();

private:
    QWidget* BuildWizardSection();
    QWidget* BuildSessionSection();
    void FillRecentMenu(QMenu* menu, const TConvertKind& kind);
    void Choose(std::function<void()> choice);

    QComboBox* FDirection;
    QCheckBox* FDoNotShow;
    std::function<void()> FChosen;
};
