#pragma once

#include "l10n/AppLanguage.h"

#include <QWidget>

class CapsuleChrome;
class QHBoxLayout;
class QLabel;

// The program's mark and name in a capsule, at the left end of the window's header row. Follows
// the theme store.
class TitleCapsule : public QWidget {
    Q_OBJECT
public:
    explicit TitleCapsule(AppLanguage lang, QWidget* parent = nullptr);

    static constexpr int kMarkSize = 18;

    QLabel* mark() const { return m_mark; }
    QLabel* title() const { return m_title; }
    CapsuleChrome* capsule() const { return m_capsule; }

    // The capsule sits a little further in on a light header row than on a dark one.
    void restyle(bool dark);

private:
    QHBoxLayout* m_outer;
    QLabel* m_mark;
    QLabel* m_title;
    CapsuleChrome* m_capsule;
};
