#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QMimeData;

// The import card's dashed drop zone: a box symbol over its label. Dropped local files go to
// `take` in drop order; its answer accepts or refuses the drop. Its look stays the same while a
// drag hovers.
class ArchiveDropZone : public QWidget {
    Q_OBJECT
public:
    using Take = std::function<bool(const QMimeData& data)>;

    ArchiveDropZone(const QString& label, Take take, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    // The drop's action without the drag: what a drop of these paths answers.
    bool drop(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    Take m_take;
    QLabel* m_symbol;
    QLabel* m_label;
};
