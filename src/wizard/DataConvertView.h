#pragma once

// A view wraps the controls of one area: it reads and writes their values, validates them with
// the user's messages, and reports user changes through its change callback. Program fills run
// with the view's events muted, so they never count as user changes.

#include <QObject>
#include <QSignalBlocker>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

class TDataConvertView {
public:
    virtual ~TDataConvertView() = default;

    struct TEntry {
        QString Name; // control name + "." + event name
        QObject* Control = nullptr;
    };

    std::vector<TEntry> Controls;
    bool EventsMuted = false;
    std::function<void()> OnChanged;

    virtual bool Validate() { return true; }

    void RegisterEvent(QObject* control, const QString& eventName);
    void MuteEvents();
    void RestoreEvents();
    void Changed();

protected:
    // Shows message, puts the focus on control, and answers false (for Validate).
    static bool Refuse(const QString& message, QWidget* focus);

private:
    std::vector<QSignalBlocker> FEventStore;
};

// Mutes a view for one scope.
class TMutedView {
public:
    explicit TMutedView(TDataConvertView& view);
    ~TMutedView();
    TMutedView(const TMutedView&) = delete;
    TMutedView& operator=(const TMutedView&) = delete;

private:
    TDataConvertView& FView;
    bool FWasMuted;
};
