/*
 * Keeps one flag and signals only real changes, so setting the same value again is silent.
 */
#include "app/TitlebarVeil.h"

TitlebarVeil::TitlebarVeil(QObject* parent) : QObject(parent) {}

TitlebarVeil& TitlebarVeil::shared()
{
    static TitlebarVeil* veil = new TitlebarVeil;  // never released
    return *veil;
}

void TitlebarVeil::setHidden(bool value)
{
    if (m_hidden == value) return;
    m_hidden = value;
    Q_EMIT hiddenChanged(value);
}
