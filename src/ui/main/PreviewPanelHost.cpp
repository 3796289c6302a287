/*
 * Holds a single panel in a layout without margins.
 */
#include "main/PreviewPanelHost.h"

#include <QVBoxLayout>

PreviewPanelHost::PreviewPanelHost(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// The old panel is deleted first, so `panel` must not be the current one; null leaves the host
// empty.
void PreviewPanelHost::setPanel(QWidget* panel)
{
    if (m_panel) {
        layout()->removeWidget(m_panel);
        delete m_panel;
    }
    m_panel = panel;
    if (panel) {
        panel->setParent(this);
        layout()->addWidget(panel);
        panel->show();
    }
}
