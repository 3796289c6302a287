/*
 * Builds a reading sheet once and refills it for each dream it is given. The constructor runs
 * `build()`, which creates the widgets that stay for the sheet's life, and then `fill()`, which
 * writes the record into them; `setDream()` runs only `fill()` again, so `build()` must have come
 * first. Height follows width throughout: the story measures itself for a given width, the column
 * layout passes that on, and the scroll area sizes its content from it. Clicks end in the
 * callbacks stored at construction, and an empty callback is skipped.
 */
#include "dreams/DreamReaderView.h"

#include "app/AppAppearance.h"
#include "canvas/WatchPalette.h"
#include "dreams/CapsuleButton.h"
#include "dreams/ChaosTables.h"
#include "dreams/GradientTitle.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "widgets/StyleKit.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

namespace Reader = WatchPalette::Reader;

// Pixels: the widest the reading column gets, and how far down the body the wash reaches.
constexpr int kColumnWidth = 640;
constexpr int kWashHeight = 240;
// Extra pixels between two lines of the story, added to the line's own height rather than
// replacing it.
constexpr int kStoryLineGap = 9;

QString l10n(const char* key, AppLanguage lang) { return L10n::t(QString::fromLatin1(key), lang); }

// The desktop's serif family (fontconfig's "serif", DejaVu Serif on Debian) for Latin text, then
// the serif CJK face of the interface language for Han, kana and Hangul. Without the second name
// Qt falls back per script, and Han would come out in a sans face among serif kana.
QFont serifFont(int pixels, QFont::Weight weight, AppLanguage lang)
{
    QFont alias(QStringLiteral("serif"));
    alias.setStyleHint(QFont::Serif);
    // QFontInfo turns the alias into the family really in use, so the list starts with a concrete
    // name and Latin text is matched there before the CJK face is tried.
    QStringList families{QFontInfo(alias).family()};
    const QString cjk = lang == AppLanguage::zhHans   ? QStringLiteral("Noto Serif CJK SC")
                        : lang == AppLanguage::zhHant ? QStringLiteral("Noto Serif CJK TC")
                        : lang == AppLanguage::ko     ? QStringLiteral("Noto Serif CJK KR")
                                                      : QStringLiteral("Noto Serif CJK JP");
    // The CJK name goes in only when it is installed. With Korean and the face present the list is
    // the serif family, then "Noto Serif CJK KR"; without it the list holds one family and Qt
    // picks the fallback. Languages not named above, English included, take the JP face.
    if (QFontDatabase::hasFamily(cjk)) families.append(cjk);
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// White at an opacity from 0 to 1, for glassy fills and lines that let the dark ground through.
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }

// The text format is fixed to plain because a QLabel otherwise guesses, and a text such as
// "<b>x</b>" would turn into bold markup. Word wrap makes the label's height depend on its width;
// a caller that wants one line turns it off again.
QLabel* plainLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    StyleKit::setTextColor(label, color);
    return label;
}

// The body under the scroll area: night, with the wash across the top.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The wash is painted here, behind the scroll area, and not on the scrolled content, so it
    // stays in place while the text moves over it. The night fill comes first and covers the full
    // height; the wash then covers only the top strip.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Reader::night());
        p.fillRect(QRect(0, 0, width(), kWashHeight), QBrush(Reader::wash()));
    }
};

// A card of the reading column: a small coloured title over a body text, on glass with an
// outline that fades from the tint at the top left into the glass line at the bottom right.
class FilmCard : public QWidget {
public:
    // The title is fixed at construction, while the body starts empty and is filled later through
    // `body()`. Both labels wrap, so the card grows with its text.
    FilmCard(const QString& title, const QColor& tint, QWidget* parent) : QWidget(parent), m_tint(tint)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        auto* heading = plainLabel(StyleKit::systemFont(10, QFont::DemiBold), tint, this);
        heading->setText(title);
        column->addWidget(heading);
        m_body = plainLabel(StyleKit::callout(), Reader::story(), this);
        m_body->setObjectName(QStringLiteral("cardBody"));
        column->addWidget(m_body);
    }
    QLabel* body() const { return m_body; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side: the outline is one pixel wide and centred on its path, so
        // on the bare rectangle half of it would fall outside the widget and be cut off.
        const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath card;
        card.addRoundedRect(inner, 16, 16);
        p.fillPath(card, Reader::glass());
        // The gradient runs from corner to corner of the card, so it stretches with the card's
        // size. The tint starts at 55 % opacity.
        QLinearGradient outline(inner.topLeft(), inner.bottomRight());
        QColor from = m_tint;
        from.setAlphaF(0.55f);
        outline.setColorAt(0, from);
        outline.setColorAt(1, Reader::glassLine());
        p.setPen(QPen(QBrush(outline), 1));
        p.drawPath(card);
    }

private:
    QColor m_tint;
    QLabel* m_body = nullptr;
};

// The story: serif, with extra space between its lines, selectable, as tall as its text.
class StoryText : public QTextEdit {
public:
    StoryText(const QFont& font, QWidget* parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        // Neither scroll bar is shown, since the widget is given the full height of its text and
        // the scrolling is done by the area around the whole column.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        // Viewport and frame both leave their background unfilled, so the backdrop shows behind
        // the story.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setFont(font);
        StyleKit::setTextColor(this, Reader::story());
        // Without the document's default margin the text lines up with the edges of the cards
        // above and below, and the measured height is that of the text alone.
        document()->setDocumentMargin(0);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // A change of text or format can change the height needed, so the layout around is told to
        // ask again.
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
    }

    // Plain text only: whatever the story holds is shown character for character.
    void setStory(const QString& story)
    {
        // The text goes in before the spacing, because a block format applies to paragraphs that
        // exist: the selection has to span the new ones. Merging sets the line height and leaves
        // the other paragraph properties alone.
        setPlainText(story);
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(kStoryLineGap, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(spacing);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures on a copy of the document, so that asking about a width never re-wraps the text on
    // screen. The result is rounded up, since a height of 301.2 cut to 301 could clip the last
    // line; it becomes 302.
    int heightForWidth(int width) const override
    {
        const std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setTextWidth(width);
        return int(std::ceil(copy->size().height()));
    }
    // Before the first layout pass the width may be tiny, and measuring at it would give a huge
    // height; 100 is the floor, the same as the minimum width.
    QSize sizeHint() const override { return {kColumnWidth, heightForWidth(qMax(width(), 100))}; }
    QSize minimumSizeHint() const override { return {100, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class re-wraps the text first. If the height given does not fit the new width,
        // the layout is asked again; once the two agree no further request is made, so this
        // settles.
        QTextEdit::resizeEvent(event);
        if (height() != heightForWidth(width())) updateGeometry();
    }
};

// Lays its one widget out at most `maxWidth` wide, centred across the available width.
class CentredColumnLayout : public QLayout {
public:
    CentredColumnLayout(QWidget* parent, int maxWidth) : QLayout(parent), m_maxWidth(maxWidth)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns the item, not the widget in it: deleting a widget's layout item leaves the
    // widget to its parent.
    ~CentredColumnLayout() override { delete m_item; }

    // There is room for one item, so a second one replaces the first, and the old item is deleted.
    void addItem(QLayoutItem* item) override
    {
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    // Hands the item and its ownership to the caller. The member is cleared in the same step, so
    // the destructor will not delete it a second time.
    QLayoutItem* takeAt(int index) override
    {
        if (index != 0) return nullptr;
        return std::exchange(m_item, nullptr);
    }
    QSize sizeHint() const override { return m_item ? m_item->sizeHint().boundedTo({m_maxWidth, QWIDGETSIZE_MAX}) : QSize(); }
    QSize minimumSize() const override { return m_item ? m_item->minimumSize() : QSize(); }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    // Measured at the capped width, the one `setGeometry()` will really use. At 1000 available the
    // content is measured at 640; measuring at 1000 would give fewer lines and too little height.
    int heightForWidth(int width) const override { return m_item ? m_item->heightForWidth(qMin(width, m_maxWidth)) : 0; }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item) return;
        // At the top, as tall as its content: a taller view leaves the rest empty below it.
        const int width = qMin(rect.width(), m_maxWidth);
        const int height = m_item->hasHeightForWidth() ? m_item->heightForWidth(width) : m_item->sizeHint().height();
        // Half of the width left over goes to the left: in a view 1000 wide the column is 640 wide
        // and starts at 180. At 640 or less nothing is left over and it fills the width.
        m_item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, height));
    }

private:
    int m_maxWidth;
    QLayoutItem* m_item = nullptr;
};

CapsuleButton::Look metaLook() { return {Reader::muted(), Reader::glass(), Reader::glassLine(), QMargins(10, 5, 10, 5)}; }

}  // namespace

// The language is read from the store once, here, and kept in `m_lang`; texts written later by
// `setDream()` use that same language.
DreamReaderView::DreamReaderView(DreamRecord dream, Action onClose, TagAction onTraceTag, Action onArchive,
                                 Action onPop, QWidget* parent)
    : DreamReaderView(LanguageStore::shared().language(), std::move(dream), std::move(onClose), std::move(onTraceTag),
                      std::move(onArchive), std::move(onPop), parent)
{
}

DreamReaderView::DreamReaderView(AppLanguage lang, DreamRecord dream, Action onClose, TagAction onTraceTag,
                                 Action onArchive, Action onPop, QWidget* parent)
    : QWidget(parent),
      m_lang(lang),
      m_dream(std::move(dream)),
      m_onClose(std::move(onClose)),
      m_onTraceTag(std::move(onTraceTag)),
      m_onArchive(std::move(onArchive)),
      m_onPop(std::move(onPop))
{
    // In this order: `fill()` writes through the widget pointers that `build()` sets.
    build();
    fill();
}

void DreamReaderView::build()
{
    // The reader is dark whatever the program's appearance.
    QPalette dark = AppAppearance::palette(true);
    // Window is the role that the reader and its header bar fill themselves with, and child
    // widgets inherit the palette, so both come out in the night colour.
    dark.setColor(QPalette::Window, Reader::night());
    dark.setColor(QPalette::Base, Reader::night());
    dark.setColor(QPalette::WindowText, Reader::story());
    dark.setColor(QPalette::Text, Reader::story());
    setPalette(dark);
    setAutoFillBackground(true);
    setMinimumSize(560, 500);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeaderBar());

    auto* body = new Backdrop(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the view's width, and its height then comes from the layout's height for
    // that width. With the horizontal bar off, text wraps instead of running out of view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* centred = new CentredColumnLayout(content, kColumnWidth);
    // The column is created as a child of the reader; adding it to this layout makes it a child of
    // `content`, so that it scrolls.
    centred->addWidget(buildColumn());
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // after setWidget, which turns it on: the wash shows through
    bodyLayout->addWidget(scroll);
    // The body takes all height the header bar does not need, so the bar stays in place above the
    // scrolled part.
    stack->addWidget(body, 1);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Active only while the focus is in the reader or one of its children, so Escape elsewhere in
    // the window is left alone. This is why `showEvent()` moves the focus inside. In a dialog the
    // shortcut is served before the dialog's own Escape handling, so `onClose` is run.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &DreamReaderView::closeReader);
}

QWidget* DreamReaderView::buildHeaderBar()
{
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    auto* heading = plainLabel(StyleKit::headline(), Reader::muted(), bar);
    heading->setWordWrap(false);
    heading->setText(l10n("reader.title", m_lang));
    row->addWidget(heading, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // The button carries a symbol and no text, so the tool tip and the accessible name below are
    // what tell a user or a screen reader its purpose.
    m_close = new CapsuleButton(QString(), {white(0.9), white(0.14), white(0.28), QMargins()}, bar);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setSymbol(QStringLiteral("xmark"), 12);
    m_close->setFixedSize(32, 32);
    m_close->setFocusPolicy(Qt::StrongFocus);
    m_close->setToolTip(l10n("reader.close", m_lang));
    m_close->setAccessibleName(l10n("reader.close", m_lang));
    connect(m_close, &CapsuleButton::clicked, this, &DreamReaderView::closeReader);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* DreamReaderView::buildColumn()
{
    auto* column = new QWidget(this);
    m_column = column;
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    column->setSizePolicy(policy);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(28, 18, 28, 28);
    rows->setSpacing(22);

    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    header->setContentsMargins(0, 0, 0, 4);
    m_title = new GradientTitle(Reader::title(), column);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(serifFont(32, QFont::DemiBold, m_lang));
    header->addWidget(m_title);
    m_metaRow = new QHBoxLayout;
    m_metaRow->setSpacing(8);
    // One chip for each entry of the `meta` list in `fill()`, in the same order: genre, tone,
    // source, trigger. The two counts must be changed together.
    for (int i = 0; i < 4; ++i) {
        auto* chip = new CapsuleButton(QString(), metaLook(), column);
        chip->setFont(StyleKit::systemFont(10, QFont::Medium));
        // These buttons serve as labels: the mouse passes through them, and the cursor set for a
        // clickable button is dropped.
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        chip->unsetCursor();
        m_metaRow->addWidget(chip);
        m_metaChips.append(chip);
    }
    m_metaRow->addStretch(1);
    header->addLayout(m_metaRow);
    rows->addLayout(header);

    auto* riddle = new FilmCard(l10n("reader.riddleLabel", m_lang), WatchPalette::cyan().ink.color(), column);
    riddle->setObjectName(QStringLiteral("riddleCard"));
    m_riddleCard = riddle;
    m_riddleText = riddle->body();
    rows->addWidget(riddle);

    auto* story = new StoryText(serifFont(13, QFont::Normal, m_lang), column);
    story->setObjectName(QStringLiteral("story"));
    m_story = story;
    rows->addWidget(story);

    auto* spark = new FilmCard(l10n("reader.sparkLabel", m_lang), WatchPalette::amethyst().ink.color(), column);
    spark->setObjectName(QStringLiteral("sparkCard"));
    m_sparkText = spark->body();
    rows->addWidget(spark);

    m_tagRow = new QHBoxLayout;
    m_tagRow->setSpacing(8);
    // The stretch stays last in the row and keeps the tags to the left; `fill()` inserts the chips
    // in front of it.
    m_tagRow->addStretch(1);
    rows->addLayout(m_tagRow);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Creates one action button and adds it to the row. It takes the address of the callback
    // member, not a copy, so a click calls what the member holds at that moment. The address stays
    // valid because the reader owns the member and is also the context of the connection, which
    // ends with it.
    const auto action = [this, column, actions](const char* name, const char* textKey, const char* symbol,
                                                 const char* helpKey, const CapsuleButton::Look& look,
                                                 const Action* callback) {
        auto* button = new CapsuleButton(l10n(textKey, m_lang), look, column);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(StyleKit::systemFont(12, QFont::DemiBold));
        button->setSymbol(QString::fromLatin1(symbol), 12);
        button->setToolTip(l10n(helpKey, m_lang));
        connect(button, &CapsuleButton::clicked, this, [callback] {
            if (*callback) (*callback)();
        });
        actions->addWidget(button);
        return button;
    };
    const QMargins padding(14, 9, 14, 9);
    const WatchPalette::Gem& amethyst = WatchPalette::amethyst();
    const WatchPalette::Gem& ruby = WatchPalette::ruby();
    m_archive = action("archiveButton", "reader.archive", "archivebox.fill", "reader.archiveHelp",
                       {white(1), amethyst.ink.color(0.85), amethyst.light.color(0.45), padding}, &m_onArchive);
    m_pop = action("popButton", "reader.pop", "burst.fill", "reader.popHelp",
                   {ruby.light.color(), Reader::glass(), ruby.ink.color(0.55), padding}, &m_onPop);
    actions->addStretch(1);
    rows->addLayout(actions);

    auto* hint = plainLabel(StyleKit::caption(), Reader::muted(), column);
    hint->setText(l10n("reader.hint", m_lang));
    rows->addWidget(hint);
    return column;
}

// The scroll area and the widgets from `build()` are kept; only their contents and the tag chips
// change.
void DreamReaderView::setDream(const DreamRecord& dream)
{
    m_dream = dream;
    fill();
}

void DreamReaderView::fill()
{
    m_title->setText(m_dream.dreamTitle);

    // An entry has to exist for each chip, as the loop below indexes this list by chip. A source
    // other than `llm` reads as local, and a trigger that is neither manual nor the tag threshold
    // reads as quiet.
    const QStringList meta{
        ChaosTables::label(ChaosTables::genres(), m_dream.genre, m_lang),
        ChaosTables::label(ChaosTables::tones(), m_dream.tone, m_lang),
        l10n(m_dream.source == DreamSourceKind::llm ? "reader.sourceLLM" : "reader.sourceLocal", m_lang),
        l10n(m_dream.trigger == DreamTrigger::manual       ? "reader.triggerManual"
           : m_dream.trigger == DreamTrigger::tagThreshold ? "reader.triggerTag"
                                                           : "reader.triggerQuiet",
           m_lang),
    };
    for (qsizetype i = 0; i < m_metaChips.size(); ++i) {
        m_metaChips[i]->setText(meta[i]);
        m_metaChips[i]->setAccessibleName(meta[i]);
        // The new text may be longer or shorter, so the row is told to ask for the chip's size
        // again.
        m_metaChips[i]->updateGeometry();
    }

    // A dream without riddles hides the card, and a hidden widget takes no room in the column.
    // Several riddles share one text: "a" and "b" become "a  /  b".
    m_riddleCard->setVisible(!m_dream.riddles.isEmpty());
    m_riddleText->setText(m_dream.riddles.join(QStringLiteral("  /  ")));
    // The member has the base type because `StoryText` is local to this file; `build()` puts
    // nothing else in it, which is what makes the cast valid.
    static_cast<StoryText*>(m_story)->setStory(m_dream.storyContent);
    m_sparkText->setText(m_dream.inspirationSpark);

    // The number of tags differs between dreams, so the chips are made anew. Deleting a widget
    // also takes it out of its layout, which leaves only the stretch in the row; the list is
    // cleared so that no dangling pointer remains.
    qDeleteAll(m_tagChips);
    m_tagChips.clear();
    for (const DreamSourceTag& tag : std::as_const(m_dream.sourceTags)) {
        const WatchPalette::Gem& gem = WatchPalette::satellite(WatchPalette::tagSlot(tag.name));
        auto* chip = new CapsuleButton(QStringLiteral("#") + tag.name,
                                       {white(0.94), gem.ink.color(0.38), gem.light.color(0.5), QMargins(12, 7, 12, 7)},
                                       m_column);
        chip->setFont(StyleKit::systemFont(10, QFont::DemiBold));
        // The click handler keeps its own copy of the name, as `tag` refers into `m_dream`, which
        // the next `setDream()` overwrites.
        const QString name = tag.name;
        connect(chip, &CapsuleButton::clicked, this, [this, name] {
            if (m_onTraceTag) m_onTraceTag(name);
        });
        // The index just before the stretch: the first chip goes to 0 while the row holds one
        // item, the next to 1, so the chips keep the order of the tags.
        m_tagRow->insertWidget(m_tagRow->count() - 1, chip);
        m_tagChips.append(chip);
    }
}

QStringList DreamReaderView::metaChipTexts() const
{
    QStringList texts;
    for (const CapsuleButton* chip : m_metaChips) texts.append(chip->text());
    return texts;
}

void DreamReaderView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done at each show, so that the Escape shortcut, which needs the focus inside the reader,
    // works from the start.
    m_close->setFocus(Qt::OtherFocusReason);
}

void DreamReaderView::closeReader()
{
    // The callback may delete the reader. The guarded pointer then turns null, and the function
    // returns before it touches `this` again.
    const QPointer<DreamReaderView> self(this);
    if (m_onClose) m_onClose();
    if (!self) return;
    // The host's sheet, when the reader sits in a dialog of its own.
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->reject();
}
