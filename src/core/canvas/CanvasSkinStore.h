#pragma once

#include "canvas/CanvasSkinKind.h"

#include <QObject>

// The user's choice of canvas skin, kept under "canvas.skin". Main thread only.
class CanvasSkinStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(CanvasSkinKind current READ current NOTIFY currentChanged)

public:
    // Reads the stored skin; an absent or unknown value is `bubble`. Nothing is written back.
    explicit CanvasSkinStore(QObject* parent = nullptr);
    static CanvasSkinStore& shared();

    CanvasSkinKind current() const { return m_current; }
    // The skin to draw: always the chosen one.
    CanvasSkinKind effective() const { return m_current; }
    // Chooses a skin and stores it; choosing the current one does nothing at all.
    void select(CanvasSkinKind kind);

Q_SIGNALS:
    void currentChanged();

private:
    CanvasSkinKind m_current = CanvasSkinKind::bubble;
};
