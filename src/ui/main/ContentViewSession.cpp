/*
 * Folds the content's show and hide events and the veil's hidden signal into one on-screen flag,
 * and tells the window state when that flag differs from its own isShown(), so a repeated event
 * causes no second call.
 */
#include "main/ContentViewSession.h"

#include "main/ContentViewOverlays.h"

#include "app/TitlebarVeil.h"
#include "window/ContentViewState.h"

#include <QEvent>
#include <QWidget>

ContentViewSession::ContentViewSession(ContentViewState& state, DreamEngine& dreams, QWidget* content)
    : QObject(content), m_state(state), m_content(content)
{
    m_overlays = new ContentViewOverlays(state, dreams, content);
    content->installEventFilter(this);
}

ContentViewSession::~ContentViewSession() = default;

void ContentViewSession::setVeil(TitlebarVeil* veil)
{
    // The former veil's connection goes first, or a replaced veil could still run follow(). On the
    // first call the connection is empty and disconnect does nothing but return false.
    disconnect(m_veilChanged);
    m_veil = veil;
    if (veil) m_veilChanged = connect(veil, &TitlebarVeil::hiddenChanged, this, &ContentViewSession::follow);
    follow();
}

bool ContentViewSession::eventFilter(QObject* watched, QEvent* event)
{
    // A window brought back from the task bar has not come on screen anew.
    if (watched == m_content && !event->spontaneous()) {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            m_contentShown = event->type() == QEvent::Show;
            follow();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ContentViewSession::follow()
{
    const bool onScreen = m_contentShown && !(m_veil && m_veil->hidden());
    if (onScreen == m_state.isShown()) return;
    if (onScreen) m_state.windowShown();
    else m_state.windowHidden();
}
