/*
 * Shows a file's citation with its style picker, actions, gaps and editable fields, all driven by
 * a model the card owns. User input goes to the model; its changed signal runs refresh(), which
 * copies the model's state into the widgets, and referenceReplaced rewrites the fields even during
 * an edit. Until the model has a reference, a spinner stands in for the body. Writing to the
 * widgets must not loop back as user input, so the fields report only typed edits.
 */
#include "citations/ReferenceCard.h"

#include "citations/ReferenceCardModel.h"
#include "l10n/L10n.h"
#include "widgets/BusySpinner.h"
#include "widgets/ControlFlowLayout.h"
#include "widgets/StyleKit.h"
#include "widgets/WrappingButton.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QStylePainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 16;
constexpr int kRowSpacing = 10;
constexpr int kPickerWidth = 130;
constexpr int kLabelColumn = 92;

QFont caption2() { return StyleKit::systemFont(9); }

// Plain text keeps characters such as < and & literal, and wrapping lets a long text grow
// downwards in a narrow card.
QLabel* plainLabel(QWidget* parent, const QFont& font, bool secondary)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary) StyleKit::setTextColor(label, StyleKit::secondary(label->palette()));
    return label;
}

WrappingButton* smallPush(QWidget* parent)
{
    auto* button = new WrappingButton(QString(), parent);
    button->setFont(StyleKit::smallControl());
    // Inside a dialog a push button is otherwise an automatic default, and Enter in one of the
    // fields could press it.
    button->setAutoDefault(false);
    return button;
}

// The rendered citation: monospaced, selectable, on a faint rounded plate.
class RenderedBlock : public QLabel {
public:
    explicit RenderedBlock(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setFont(StyleKit::fixedFont(11));
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setContentsMargins(8, 8, 8, 8);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setObjectName(u"renderedBlock"_s);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor plate = StyleKit::secondary(palette());
        plate.setAlphaF(0.08);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, plate);
        // The plate goes first so the text lies on it, and this painter ends before the base class
        // opens its own, as a widget takes only one active painter at a time.
        p.end();
        QLabel::paintEvent(event);
    }
};

}  // namespace

// The field editor's disclosure: a flat button with an arrow before its label, which wraps
// rather than lose its end in a narrow card.
class ReferenceDisclosure : public WrappingButton {
public:
    static constexpr int kArrow = 10;
    static constexpr int kGap = 4;

    explicit ReferenceDisclosure(QWidget* parent) : WrappingButton(QString(), parent)
    {
        setFlat(true);
        setAutoDefault(false);
        // Reserves 10 + 4 = 14 pixels before the label, the space in which paintEvent() draws the
        // arrow.
        setLeadingReserve(kArrow + kGap);
    }
    void setOpen(bool open)
    {
        if (open == m_open) return;
        m_open = open;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        WrappingButton::paintEvent(event);
        QStylePainter painter(this);
        QStyleOption arrow;
        // Takes over the button's palette, state and direction, so the arrow matches it. With a
        // font 16 high the arrow then sits (16 - 10) / 2 = 3 pixels below the top of the first
        // line, centred on it.
        arrow.initFrom(this);
        // Beside the first line of the label.
        arrow.rect = QRect(contentRect().left(), firstLineTop() + (fontMetrics().height() - kArrow) / 2, kArrow, kArrow);
        painter.drawPrimitive(m_open ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, arrow);
    }

private:
    bool m_open = false;
};

ReferenceCard::ReferenceCard(QWidget* parent) : QFrame(parent), m_model(new ReferenceCardModel(this))
{
    setObjectName(u"referenceCard"_s);
    // Not Maximum: that would hold the card at a height measured before the citation wrapped.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kRowSpacing);

    // The title, and the style picker at the trailing edge; under the title when the card is
    // too narrow for both.
    auto* header = new ControlFlowLayout(8);
    m_title = plainLabel(this, StyleKit::headline(), false);
    m_style = new QComboBox(this);
    m_style->setFont(StyleKit::smallControl());
    m_style->setFixedWidth(kPickerWidth);
    // Each item carries its style's value, so the picker and refresh() match styles by value and
    // not by their place in the list.
    for (const ReferenceKit::Style style : ReferenceKit::allStyles())
        m_style->addItem(ReferenceKit::label(style), static_cast<int>(style));
    header->addWidget(m_title);
    header->addWidget(m_style);
    header->setGapBefore(1);
    column->addLayout(header);

    m_subtitle = plainLabel(this, StyleKit::caption(), true);
    column->addWidget(m_subtitle);
    m_spinner = new BusySpinner(16, this);
    column->addWidget(m_spinner, 0, Qt::AlignLeft);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(kRowSpacing);
    m_rendered = new RenderedBlock(m_body);
    body->addWidget(m_rendered);

    auto* gaps = new QHBoxLayout;
    gaps->setSpacing(6);
    m_gapsIcon = new QLabel(m_body);
    m_gapsIcon->setPixmap(StyleKit::symbol(u"exclamationmark.triangle.fill"_s, 10, StyleKit::orange(palette()),
                                           devicePixelRatioF()));
    m_gapsIcon->setAlignment(Qt::AlignTop);
    m_gaps = plainLabel(m_body, caption2(), true);
    gaps->addWidget(m_gapsIcon, 0, Qt::AlignTop);
    gaps->addWidget(m_gaps, 1);
    body->addLayout(gaps);

    // Onto further rows rather than cut a label.
    auto* buttons = new ControlFlowLayout(8);
    m_copy = smallPush(m_body);
    m_save = smallPush(m_body);
    m_redetect = smallPush(m_body);
    m_writeNote = smallPush(m_body);
    for (WrappingButton* b : {m_copy, m_save, m_redetect, m_writeNote}) buttons->addWidget(b);
    body->addLayout(buttons);

    m_copied = plainLabel(m_body, caption2(), true);
    m_saved = plainLabel(m_body, caption2(), true);
    m_noteMessage = plainLabel(m_body, caption2(), true);
    body->addWidget(m_copied);
    body->addWidget(m_saved);
    body->addWidget(m_noteMessage);

    m_disclosure = new ReferenceDisclosure(m_body);
    m_disclosure->setFont(StyleKit::caption());
    body->addWidget(m_disclosure, 0, Qt::AlignLeft);

    m_editor = new QWidget(m_body);
    auto* grid = new QGridLayout(m_editor);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, kLabelColumn);
    int row = 0;
    // One grid row per field, in the order of allCases(). The label and the edit are also kept by
    // field, for retranslate() and refreshEditors() to find.
    for (const ReferenceField field : ReferenceFields::allCases()) {
        auto* label = plainLabel(m_editor, caption2(), true);
        label->setFixedWidth(kLabelColumn);
        auto* edit = new QLineEdit(m_editor);
        edit->setFont(StyleKit::caption());
        edit->setObjectName(u"field."_s + ReferenceFields::rawValue(field));
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(edit, row, 1);
        m_fieldLabels.insert(field, label);
        m_fields.insert(field, edit);
        // textEdited is silent on setText(), so texts written by refreshEditors() are not sent
        // back to the model as edits.
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { m_model->setFieldText(field, text); });
        ++row;
    }
    // The authors text stays as typed while it is edited: rewriting it from the split names on
    // every key would swallow a "; " being typed.
    m_fields.value(ReferenceField::authors)->installEventFilter(this);
    body->addWidget(m_editor);

    m_source = plainLabel(m_body, caption2(), true);
    body->addWidget(m_source);
    column->addWidget(m_body);
    column->addStretch(1);  // a taller card keeps its rows together at the top

    // Connected after the items were added, since the first item added to an empty picker changes
    // its index and would set a style on the model. An index of -1 means no selection and is
    // ignored.
    connect(m_style, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) m_model->setStyle(static_cast<ReferenceKit::Style>(m_style->itemData(index).toInt()));
    });
    // The button does not open the editor itself: the model holds the flag, and refresh() sets the
    // arrow and the editor from it, so the two agree.
    connect(m_disclosure, &QPushButton::clicked, this, [this] { m_model->setShowEditor(!m_model->showEditor()); });
    connect(m_copy, &QPushButton::clicked, m_model, &ReferenceCardModel::copy);
    connect(m_save, &QPushButton::clicked, m_model, &ReferenceCardModel::save);
    connect(m_redetect, &QPushButton::clicked, m_model, &ReferenceCardModel::redetect);
    connect(m_writeNote, &QPushButton::clicked, m_model, &ReferenceCardModel::writeNote);
    connect(m_model, &ReferenceCardModel::changed, this, &ReferenceCard::refresh);
    // A replaced reference makes the typed authors text obsolete, so here it is overwritten even
    // while the field has the focus.
    connect(m_model, &ReferenceCardModel::referenceReplaced, this, [this] { refreshEditors(true); });
    // Sets the first texts and visibility, before the model has signalled anything.
    refresh();
}

void ReferenceCard::setFile(const VaultFile& file, const QString& workspaceRoot, AppLanguage lang)
{
    m_model->setFile(file, workspaceRoot, lang);
}

// Runs at each refresh but writes the fixed texts only when the language differs from the one last
// shown. Texts that depend on the reference are set in refresh() each time.
void ReferenceCard::retranslate()
{
    const AppLanguage lang = m_model->language();
    if (m_languageShown == static_cast<int>(lang)) return;
    m_languageShown = static_cast<int>(lang);
    m_title->setText(L10n::t(u"cite.title"_s, lang));
    m_subtitle->setText(L10n::t(u"cite.subtitle"_s, lang));
    m_copy->setLabel(L10n::t(u"cite.copy"_s, lang));
    m_save->setLabel(L10n::t(u"cite.save"_s, lang));
    m_redetect->setLabel(L10n::t(u"cite.redetect"_s, lang));
    m_writeNote->setLabel(L10n::t(u"cite.writeNote"_s, lang));
    m_copied->setText(L10n::t(u"cite.copied"_s, lang));
    m_saved->setText(L10n::t(u"cite.saved"_s, lang));
    m_disclosure->setLabel(L10n::t(u"cite.edit"_s, lang));
    for (auto it = m_fieldLabels.cbegin(); it != m_fieldLabels.cend(); ++it)
        it.value()->setText(ReferenceFields::label(it.key(), lang));
}

void ReferenceCard::refresh()
{
    retranslate();
    const ReferenceCardModel& m = *m_model;
    const bool present = m.reference().has_value();
    m_spinner->setVisible(!present);
    m_body->setVisible(present);
    // A style that is not in the picker gives -1, which clears the selection and which the
    // picker's handler ignores, so the model keeps its style.
    const int styleIndex = m_style->findData(static_cast<int>(m.style()));
    if (m_style->currentIndex() != styleIndex) m_style->setCurrentIndex(styleIndex);
    m_disclosure->setOpen(m.showEditor());
    m_editor->setVisible(m.showEditor());
    m_copied->setVisible(m.copied());
    m_saved->setVisible(m.savedTick() >= 1);
    m_noteMessage->setVisible(m.noteMessage().has_value());
    m_noteMessage->setText(m.noteMessage().value_or(QString()));
    // Everything below reads the reference and must not run without one; the hidden body keeps its
    // earlier texts until the next reference arrives.
    if (!present) return;

    m_rendered->setText(m.rendering());
    // Without gaps the icon goes and the text turns to the secondary colour; a single gap brings
    // back the icon and the orange.
    const bool complete = m.reference()->gaps().isEmpty();
    m_gapsIcon->setVisible(!complete);
    StyleKit::setTextColor(m_gaps, complete ? StyleKit::secondary(palette()) : StyleKit::orange(palette()));
    m_gaps->setText(m.gapsText());
    m_source->setText(L10n::t(u"cite.source"_s, {m.reference()->provenance}, m.language()));
    refreshEditors(false);
    // Laid out now, with the texts just set: the body was out of sight until the record came,
    // and the column around would otherwise lay the card out at the height it had without them.
    m_body->layout()->activate();
    // Comes after the body's own layout, so that the card's layout takes in the body's new height.
    layout()->activate();
}

// Copies the model's field texts into the edits. With authorsToo false, an authors field that has
// the focus is left as typed; eventFilter() catches up when the focus leaves it.
void ReferenceCard::refreshEditors(bool authorsToo)
{
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        QLineEdit* edit = it.value();
        if (it.key() == ReferenceField::authors && !authorsToo && edit->hasFocus()) continue;
        const QString text = m_model->fieldText(it.key());
        // setText() moves the cursor to the end and clears the undo history, so an edit that
        // already holds the model's text is left untouched; typing in the middle of a word keeps
        // its place.
        if (edit->text() != text) edit->setText(text);
    }
}

// When the authors field loses the focus, its typed text gives way to the model's form of the
// names, which refreshEditors() held back during the edit. The event is passed on, so the edit
// still handles its own loss of focus.
bool ReferenceCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == m_fields.value(ReferenceField::authors)) {
        QLineEdit* authors = m_fields.value(ReferenceField::authors);
        const QString text = m_model->fieldText(ReferenceField::authors);
        if (authors->text() != text) authors->setText(text);
    }
    return QFrame::eventFilter(watched, event);
}

void ReferenceCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor material = palette().color(QPalette::Base);
    material.setAlphaF(0.6);
    QColor edge = StyleKit::primary(palette(), 0.08);
    QPainterPath path;
    // Inset by half a pixel so the one-pixel edge falls on whole pixels inside the card: at a
    // width of 200 the path runs from 0.5 to 199.5 and its stroke covers 0 to 200.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, material);
    p.setPen(edge);
    p.drawPath(path);
    // Ended before the frame's own painting, which may open another painter on the card.
    p.end();
    QFrame::paintEvent(event);
}
