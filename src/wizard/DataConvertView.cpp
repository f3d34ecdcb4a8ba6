/*
 * Keeps a view's registered control events, mutes them by holding one QSignalBlocker per control,
 * and forwards user changes only while unmuted; TMutedView limits a mute to one scope.
 */
#include "wizard/DataConvertView.h"

#include "widgets/UserDialogs.h"

#include <QList>
#include <QWidget>

void TDataConvertView::RegisterEvent(QObject* control, const QString& eventName)
{
    Controls.push_back({control->objectName() + QStringLiteral(".") + eventName, control});
}

void TDataConvertView::MuteEvents()
{
    // A second call returns early, so blockers are never stacked on one control.
    if (EventsMuted)
        return;
    // One blocker per control, even when several of its events are registered.
    QList<QObject*> blocked;
    for (const TEntry& entry : Controls) {
        if (blocked.contains(entry.Control))
            continue;
        blocked << entry.Control;
        FEventStore.emplace_back(entry.Control);
    }
    EventsMuted = true;
}

void TDataConvertView::RestoreEvents()
{
    // Popping from the back destroys blockers in reverse order, each giving its control back its
    // earlier signal state.
    while (!FEventStore.empty())
        FEventStore.pop_back();
    EventsMuted = false;
}

void TDataConvertView::Changed()
{
    if (!EventsMuted && OnChanged)
        OnChanged();
}

bool TDataConvertView::Refuse(const QString& message, QWidget* focus)
{
    TUserDialogs::Current().ShowMessage(focus ? focus->window() : nullptr, message, TUserDialogs::TKind::Warning);
    if (focus)
        focus->setFocus();
    return false;
}

TMutedView::TMutedView(TDataConvertView& view)
    : FView(view)
    , FWasMuted(view.EventsMuted)
{
    FView.MuteEvents();
}

TMutedView::~TMutedView()
{
    // Only the outermost TMutedView unmutes, so nested scopes leave an outer mute in place.
    if (!FWasMuted)
        FView.RestoreEvents();
}
