#pragma once

#include "tagging/TagGroup.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

// One line of capsule buttons, one per member of a group, the member the file holds now
// highlighted. A click on the highlighted member (exact text) calls `onClear`; a click on any
// other calls `onPick` with that member; exactly one of the two per click. The caller makes the
// tag changes and rebuilds the row when its data change.
class GroupTransitionRow : public QWidget {
    Q_OBJECT
public:
    GroupTransitionRow(const TagGroup& group, const std::optional<QString>& activeMember,
                       std::function<void(const QString&)> onPick, std::function<void()> onClear,
                       QWidget* parent = nullptr);

    const TagGroup& group() const { return m_group; }
    std::optional<QString> activeMember() const { return m_active; }
    // The member buttons, in the group's order.
    QList<QAbstractButton*> memberButtons() const { return m_buttons; }
    // True for the button drawn as the held member.
    static bool isActive(const QAbstractButton* button);

private:
    void clicked(const QString& tag);

    TagGroup m_group;
    std::optional<QString> m_active;
    std::function<void(const QString&)> m_onPick;
    std::function<void()> m_onClear;
    QList<QAbstractButton*> m_buttons;
};
