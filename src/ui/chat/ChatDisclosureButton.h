#pragma once

#include <QAbstractButton>

// The title of a collapsible group: a chevron (right when closed, down when open) and the text,
// both in the secondary colour. It is checked while the group is open.
class ChatDisclosureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChatDisclosureButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
