#pragma once

#include <QObject>
#include <QPointer>

class ContentViewOverlays;
class ContentViewState;
class DreamEngine;
class QWidget;
class TitlebarVeil;

// Ties the window's state to its content. The content is on screen for the state (its lifecycle
// hooks and the first-run timer) while it is shown and no launch veil covers it, so nothing the
// user should see happens under the splash. Around that it lays the overlays: the drop target,
// the sheets and the delete alert. Main thread.
class ContentViewSession : public QObject {
    Q_OBJECT
public:
    // `content` must outlive the session; the state must outlive both.
    ContentViewSession(ContentViewState& state, DreamEngine& dreams, QWidget* content);
    ~ContentViewSession() override;

    // While `veil` is up the content counts as covered; null: nothing covers it.
    void setVeil(TitlebarVeil* veil);
    ContentViewOverlays* overlays() const { return m_overlays; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    ContentViewState& m_state;
    QWidget* m_content;
    ContentViewOverlays* m_overlays = nullptr;
    QPointer<TitlebarVeil> m_veil;
    QMetaObject::Connection m_veilChanged;
    bool m_contentShown = false;
};
