/*
 * Builds what the main window shows for a slot without a provider: a working tag canvas for one,
 * and empty panes told apart by their object names for the chat tab and the file preview.
 */
#include "main/WindowSeams.h"

#include "main/WindowSlots.h"

#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasSkinStore.h"
#include "canvas/TagCanvasView.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace WindowSeams {

QWidget* standInPane(const QString& name, const QString& text, QWidget* parent)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(name);
    // Without text the pane gets neither a layout nor a child.
    if (text.isEmpty()) return pane;
    auto* column = new QVBoxLayout(pane);
    auto* line = new QLabel(text, pane);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setFont(StyleKit::body());
    StyleKit::setTextColor(line, StyleKit::tertiary(line->palette()));
    column->addWidget(line);
    return pane;
}

}  // namespace WindowSeams

TagCanvasView* TagCanvasSeam::standIn(ContentViewState& state, QWidget* parent)
{
    return new TagCanvasView(state.language(), CanvasSkinStore::shared(), CanvasDensityStore::shared(), parent);
}

// The window's state goes unused here; the empty text argument makes the pane a bare one.
QWidget* AIChatTabSeam::standIn(ContentViewState&, QWidget* parent)
{
    return WindowSeams::standInPane(QStringLiteral("aiChatTab"), {}, parent);
}

QWidget* FilePreviewSeam::standIn(ContentViewState&, QWidget* parent)
{
    return WindowSeams::standInPane(QStringLiteral("filePreview"), {}, parent);
}
