#pragma once

#include <QWidget>

// A preview that shows one panel at a time (loading, a notice, the content) and swaps it whole
// when its state changes. Keeps the panel's height as its own.
class PreviewPanelHost : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanelHost(QWidget* parent = nullptr);

    QWidget* panel() const { return m_panel; }

protected:
    // Takes `panel` in place of the current one, which is deleted.
    void setPanel(QWidget* panel);

private:
    QWidget* m_panel = nullptr;
};
