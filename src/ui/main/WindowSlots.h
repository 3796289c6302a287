#pragma once

#include <functional>

class ContentViewState;
class QWidget;
class TagCanvasView;

// The window's own slots in WindowSeams: the pieces of the main window that are built apart from
// its frame. Each is made over the window's state, parented to where it stands; until a
// provider registers, a plain stand-in keeps its place.

// The tag canvas of the canvas stage. No stand-in: unless a provider registers another, it is
// the canvas itself over the window's language store and the shared skin and density stores.
struct TagCanvasSeam {
    using Widget = TagCanvasView;
    using Factory = std::function<Widget*(ContentViewState& state, QWidget* parent)>;
    static Widget* standIn(ContentViewState& state, QWidget* parent);
};

// The detail column's AI tab: the chat of the window.
struct AIChatTabSeam {
    using Widget = QWidget;
    using Factory = std::function<Widget*(ContentViewState& state, QWidget* parent)>;
    static Widget* standIn(ContentViewState& state, QWidget* parent);
};

// The preview card of the selected file, which the detail column places.
struct FilePreviewSeam {
    using Widget = QWidget;
    using Factory = std::function<Widget*(ContentViewState& state, QWidget* parent)>;
    static Widget* standIn(ContentViewState& state, QWidget* parent);
};
