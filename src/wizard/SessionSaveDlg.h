#pragma once

// The "Save Session" dialog: the session file's name (a bare name goes to the documents folder,
// an extension is added), created before the dialog closes so a name that cannot be written is
// refused while the user can still change it.

#include <QDialog>

class QLabel;
class TFileNameEdit;
class TTaskSession;

class TSessionSaveDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSessionSaveDlg(const TTaskSession& session, QWidget* parent = nullptr);

    TFileNameEdit* FileEdit() const { return FFile; }
    QString FinalFileName() const { return FFinalName; }
    bool MakeBatchFile() const { return FMakeBatch; }

    // OK (makeBatch false) or "Save & Make Batch File".
    void Confirm(bool makeBatch);

private:
    TFileNameEdit* FFile;
    QString FDefaultExt;
    QString FFinalName;
    bool FMakeBatch = false;
};
