#pragma once

#include <QObject>
#include <QString>

// The chat of the detail column's AI tab, as the rest of the window sees it: prepared questions
// (the menu's pending question, the canvas guide's examples) are sent through it, and the guide
// hides while a question runs. The chat controller implements it and registers with
// ContentViewState::setChat(); until then the window's chat is idle. Main thread.
class WindowChat : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the question in the chat (blank text does nothing).
    virtual void sendChat(const QString& text) = 0;
    // True while a question runs.
    virtual bool asking() const = 0;

Q_SIGNALS:
    void askingChanged(bool asking);
};
