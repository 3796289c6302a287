#pragma once

#include <QHash>
#include <QPushButton>
#include <QStringList>

#include <optional>

class QTextLayout;

// A push button whose label is never cut: it asks for its whole label on one line, and in a
// narrower place breaks the label onto further lines where the text allows a line break (between
// words, between CJK characters) and grows taller. It is never narrower than its longest
// unbreakable piece. Lines are as tall as their glyphs need, fallback fonts included. The label
// is plain text: "&" is no mnemonic marker.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    explicit WrappingButton(const QString& label, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }

    // Where the label is drawn, and the lines it is drawn in there.
    QRect textRect() const;
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // Room beside the label for something the subclass draws at the label's leading edge.
    void setLeadingReserve(int width);
    int leadingReserve() const { return m_reserve; }
    // False: the reserve alone is shown, without the label.
    void setLabelShown(bool shown);
    // The whole content (reserve and label), centred in the button.
    QRect contentRect() const;
    // Where the label's first line starts: the lines stand centred in `textRect()`.
    int firstLineTop() const;

    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Pixels around the label: left and right together, top and bottom together.
    QSize chrome() const;
    // The style's height for a button of one line of text.
    int styledHeight() const;
    int labelWidth(int buttonWidth) const;
    // Lays the shown label out in lines `width` wide, one under the other from the top; gives
    // the widest line's width and the lines' whole height.
    QSizeF layLabel(QTextLayout& layout, int width) const;
    void syncText();
    // Layouts ask the same sizes again and again: measured once per label, font and width.
    void forgetSizes();

    QString m_label;
    int m_reserve = 0;
    bool m_labelShown = true;
    mutable std::optional<QSize> m_hint;
    mutable std::optional<int> m_leastWidth;
    mutable QHash<int, int> m_heights;
};
