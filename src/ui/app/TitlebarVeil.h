#pragma once

#include <QObject>

// Hides the header row (toolbar and titlebar cluster) while the launch splash plays. Lowered once,
// when the splash has ended and the first scan has finished or its grace time has run out; never
// raised again. Main thread only.
class TitlebarVeil : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)

public:
    explicit TitlebarVeil(QObject* parent = nullptr);
    static TitlebarVeil& shared();

    bool hidden() const { return m_hidden; }
    void setHidden(bool value);

Q_SIGNALS:
    void hiddenChanged(bool value);

private:
    bool m_hidden = true;
};
