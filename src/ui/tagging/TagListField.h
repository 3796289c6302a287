#pragma once

#include <QStringList>
#include <QWidget>

class QLineEdit;
class WrapLayout;

// The token input for a list of tags: one removable chip per tag, then a text field for the next
// one, flowing and wrapping left to right. Return commits the typed text as one tag; typing or
// pasting a comma ("," or "，") turns the text into tags at once; Escape in an empty field removes
// the last tag. The field neither de-duplicates nor validates: `tags` is the owner's list and
// every edit is reported through `tagsChanged`.
class TagListField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged)

public:
    // `placeholder` is shown as given (already localised by the caller).
    explicit TagListField(const QString& placeholder, const QStringList& tags = {}, QWidget* parent = nullptr);

    QStringList tags() const { return m_tags; }
    // Replaces the list and redraws the chips at once.
    void setTags(const QStringList& tags);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);

    // The text being typed, and the field it is typed in.
    QString draft() const;
    QLineEdit* draftEdit() const { return m_edit; }
    WrapLayout* wrapLayout() const { return m_layout; }

    // Removes the tag at `index` (a chip's remove button).
    void removeAt(int index);

    // The text cut at every "," and "，", each piece trimmed of white space (not line breaks),
    // empty pieces dropped; order and duplicates kept.
    static QStringList split(const QString& text);

    static constexpr int kSpacing = 6;
    static constexpr int kPadding = 6;
    static constexpr int kMinimumHeight = 34;
    static constexpr int kMinimumDraftWidth = 70;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tagsChanged(const QStringList& tags);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void commit();
    void draftEdited(const QString& text);
    void removeLast();
    void assign(const QStringList& tags);
    void rebuildChips();

    QStringList m_tags;
    WrapLayout* m_layout;
    QLineEdit* m_edit;
    QList<QWidget*> m_chips;
};
