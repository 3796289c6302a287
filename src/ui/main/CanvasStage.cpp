/*
 * Stacks a framed card, a divider and a notice bar; inside the card a guide, a header and a clear
 * button lie over the tag canvas. Clicks change the window state, and the signals of the state and
 * the vault then run the refresh methods, which push current values into the widgets. The widgets
 * in the card share its area without a layout, so placeCard() sets their places and stacking. The
 * language is read once, at construction.
 */
#include "main/CanvasStage.h"

#include "main/NoticeRow.h"

#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasSkinStore.h"
#include "canvas/TagCanvasView.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "settings/SettingsRows.h"
#include "shell/ThemeStore.h"
#include "store/VaultManager.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"
#include "window/WindowDreams.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The card's outline and, in the light appearance, its soft shadow in the padding around it.
class CardFrame final : public QWidget {
public:
    using QWidget::QWidget;
    // A plain field: whoever changes it must also call update(), as CanvasStage::restyle() does.
    bool dark = false;
    // Room for the shadow, whose largest rectangle reaches 6 pixels past the card's sides and 10
    // below it.
    static constexpr int kPadding = 12;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In the dark appearance the card fills the whole frame, with square corners and no
        // shadow.
        const int pad = dark ? 0 : kPadding;
        const QRectF card = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
        const qreal radius = dark ? 0 : 14;
        if (!dark) {
            // Black at 0.18 spread over 12 pixels, 4 down.
            for (int i = 12; i >= 1; i -= 2) {
                p.setPen(Qt::NoPen);
                // Six rectangles from large to small overlap, so the shadow gets denser towards
                // the card. The alpha is cut to a whole number: 0.88 gives 0 at i = 12, and 9.7
                // gives 9 at i = 2.
                p.setBrush(QColor(0, 0, 0, int(0.18 * 255 * (1 - i / 13.0) / 4)));
                p.drawRoundedRect(card.adjusted(-i / 2.0, -i / 2.0 + 4, i / 2.0, i / 2.0 + 4), radius + i / 2.0, radius + i / 2.0);
            }
        }
        p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 31), 1));
        p.setBrush(Qt::black);
        // Moved in by half the pen's width, so the outline stays inside the card.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

QLabel* whiteLabel(const QFont& font, double opacity, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    // The filter line shows tag names; anything in them that looks like markup appears as typed.
    label->setTextFormat(Qt::PlainText);
    // An opacity of 0.55 becomes an alpha of 140, rounded from 140.25.
    StyleKit::setTextColor(label, QColor(255, 255, 255, int(std::lround(opacity * 255))));
    return label;
}

}  // namespace

// Each text serves twice: as the title of a guide button and, word for word, as the question asked
// when that button is clicked.
QStringList CanvasStage::guideQuestions(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::ja:
        return {QStringLiteral("どうやって写真の EXIF メタデータを自動抽出しますか？"),
                QStringLiteral("どうやって自然言語で多言語ファイル検索をしますか？"), QStringLiteral("Plivet の主な機能は何ですか？")};
    case AppLanguage::zhHans:
        return {QStringLiteral("如何自动提取图片 EXIF 元数据？"), QStringLiteral("如何使用自然语言跨语言搜索文件？"),
                QStringLiteral("Plivet 有哪些核心功能？")};
    case AppLanguage::zhHant:
        return {QStringLiteral("如何自動擷取圖片的 EXIF 元數據？"), QStringLiteral("如何使用自然語言跨語言搜尋檔案？"),
                QStringLiteral("Plivet 有哪些核心功能？")};
    default:
        return {QStringLiteral("How does Plivet extract EXIF metadata automatically?"),
                QStringLiteral("How do I search files across languages with natural language?"),
                QStringLiteral("What are Plivet's core features?")};
    }
}

CanvasStage::CanvasStage(ContentViewState& state, QWidget* parent)
    : QWidget(parent), m_state(state), m_lang(state.language().language())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* frame = new CardFrame(this);
    m_frame = frame;
    auto* frameLayout = new QVBoxLayout(frame);
    m_card = new QWidget(frame);
    frameLayout->addWidget(m_card);
    column->addWidget(frame, 1);

    // A child of the card outside any layout, as the guide and the header have to cover the same
    // area.
    m_canvas = new TagCanvasView(m_state.language(), CanvasSkinStore::shared(), CanvasDensityStore::shared(), m_card);
    connect(m_canvas, &TagCanvasView::tagSelected, this, [this](const TagStat& tag) { m_state.selectTag(tag); });
    connect(m_canvas, &TagCanvasView::backgroundClicked, this, [this] { m_state.clearSelectedTags(); });
    connect(m_canvas, &TagCanvasView::dreamClicked, this, [this] {
        // During a burst a click on the dream is ignored.
        if (!m_state.bursting()) m_state.setDreamOpen(true);
    });

    makeGuide();

    m_header = new QWidget(m_card);
    // Clicks on the header reach the canvas under it. The attribute covers child widgets too,
    // which is why the clear button below is a child of the card and not of the header.
    m_header->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* lines = new QVBoxLayout(m_header);
    lines->setContentsMargins(16, 10, 16, 10);
    lines->setSpacing(2);
    m_title = whiteLabel(StyleKit::caption(), 0.55, m_header);
    m_title->setText(L10n::t(QStringLiteral("canvas.title"), m_lang));
    m_filter = whiteLabel(StyleKit::systemFont(9), 0.45, m_header);
    m_densityLine = whiteLabel(StyleKit::systemFont(9), 0.45, m_header);
    lines->addWidget(m_title);
    lines->addWidget(m_filter);
    lines->addWidget(m_densityLine);
    m_clear = new QPushButton(StyleKit::buttonText(L10n::t(QStringLiteral("canvas.clear"), m_lang)), m_card);
    m_clear->setFont(StyleKit::caption());
    // A click leaves the keyboard focus where it was, while Tab still reaches the button.
    m_clear->setFocusPolicy(Qt::TabFocus);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_state.clearSelectedTags(); });
    // Installed once the canvas, guide, header and clear button all exist, since a resize of the
    // card runs placeCard(), which uses all four.
    m_card->installEventFilter(this);

    m_divider = new QWidget(this);
    m_divider->setFixedHeight(1);
    column->addWidget(m_divider);

    m_noticeBox = new QWidget(this);
    m_noticeBox->setAutoFillBackground(true);
    auto* noticeLayout = new QVBoxLayout(m_noticeBox);
    noticeLayout->setContentsMargins(6, 0, 6, 0);
    m_notice = new NoticeRow(m_state.vault(), m_lang, m_noticeBox);
    noticeLayout->addWidget(m_notice);
    QColor orange = SettingsRows::orange();
    orange.setAlphaF(0.16f);
    StyleKit::setBackground(m_noticeBox, orange);
    column->addWidget(m_noticeBox);

    VaultManager& vault = m_state.vault();
    // New files can change the tags on the canvas, the tag total in the header and whether the
    // vault counts as empty for the guide.
    connect(&vault, &VaultManager::filesChanged, this, [this] {
        refreshCanvas();
        refreshHeader();
        refreshGuide();
        refreshDream();
    });
    connect(&vault, &VaultManager::isScanningChanged, this, &CanvasStage::refreshGuide);
    connect(&vault, &VaultManager::lastNoticeChanged, this,
            [this] { m_noticeBox->setVisible(m_state.vault().lastNotice().has_value()); });
    connect(&m_state, &ContentViewState::selectedTagNamesChanged, this, [this] {
        refreshCanvas();
        refreshHeader();
    });
    connect(&m_state, &ContentViewState::burstingChanged, this, &CanvasStage::refreshDream);
    connect(&m_state, &ContentViewState::burstTitleChanged, this, &CanvasStage::refreshDream);
    connect(&m_state, &ContentViewState::dreamOpenChanged, this, &CanvasStage::refreshDream);
    connect(&m_state, &ContentViewState::pendingPopIDChanged, this, &CanvasStage::refreshDream);
    connect(&m_state, &ContentViewState::askingChanged, this, &CanvasStage::refreshGuide);
    connect(&ContentViewState::density(), &CanvasDensityStore::ratioChanged, this, &CanvasStage::refreshHeader);
    // The dream engine tells the window nothing of new dreams; equal titles change nothing.
    auto* dreamPoll = new QTimer(this);
    dreamPoll->setInterval(1000);
    connect(dreamPoll, &QTimer::timeout, this, &CanvasStage::refreshDream);
    dreamPoll->start();

    // The signals report later changes alone, so the state at construction is applied by hand from
    // here on.
    m_noticeBox->setVisible(vault.lastNotice().has_value());
    refreshCanvas();
    refreshDream();
    refreshHeader();
    refreshGuide();
    restyle(m_state.theme().resolvedDark());
}

void CanvasStage::makeGuide()
{
    m_guide = new QWidget(m_card);
    m_guide->setAttribute(Qt::WA_StyledBackground);
    m_guide->setObjectName(QStringLiteral("canvasGuide"));
    // The selector must match the object name above. It limits the shade to the guide itself; a
    // rule without one would also apply to the labels and buttons inside it.
    m_guide->setStyleSheet(QStringLiteral("#canvasGuide { background: rgba(0, 0, 0, 140); }"));
    auto* column = new QVBoxLayout(m_guide);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    QLabel* line = whiteLabel(StyleKit::subheadline(), 0.85, m_guide);
    line->setText(L10n::t(QStringLiteral("canvas.empty"), m_lang));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    column->addWidget(line);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    for (const QString& question : guideQuestions(m_lang)) {
        // A button whose title wraps within 400 pixels: the text is a label laid over it.
        auto* button = new QPushButton(m_guide);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border-radius: 12px; background: rgba(255, 255, 255, 31); border: 1px solid rgba(255, 255, 255, 51); }"
            "QPushButton:pressed { background: rgba(255, 255, 255, 56); }"
            "QLabel { color: white; background: transparent; border: none; }"));
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(8);
        QLabel* icon = whiteLabel(StyleKit::systemFont(13), 1.0, button);
        icon->setText(QStringLiteral("💡"));
        QLabel* title = whiteLabel(StyleKit::systemFont(13, QFont::Medium), 1.0, button);
        title->setText(question);
        title->setWordWrap(true);
        // The labels cover the button, so mouse events have to pass through them to reach it.
        for (QLabel* label : {icon, title}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(title, 1);
        row->addSpacing(4);
        button->setFixedWidth(400);
        // A fixed height does not follow the wrapped title, so it is worked out here: 400 less the
        // side margins (32), the row spacing (8), the icon and the end gap (4) is the title's
        // width, and 20 is the top and bottom margins. With an icon 18 wide the title gets 338; if
        // it then needs 32 in height, the button is 52 high. Change these numbers together with
        // the row's margins and spacing.
        button->setFixedHeight(title->heightForWidth(400 - 32 - 8 - icon->sizeHint().width() - 4) + 20);
        // The question is captured by value, as the loop's reference does not outlive the loop.
        connect(button, &QPushButton::clicked, this, [this, question] {
            if (!m_state.asking()) m_state.askGuideQuestion(question);
        });
        buttons->addWidget(button, 0, Qt::AlignHCenter);
        m_guideButtons.append(button);
    }
    column->addLayout(buttons);
    column->addStretch(1);
    // The canvas's own menu (skins, density) opens over the guide as over the canvas.
    m_guide->installEventFilter(this);
}

bool CanvasStage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_guide && event->type() == QEvent::ContextMenu) {
        const auto* asked = static_cast<QContextMenuEvent*>(event);
        // The event is built anew because its local position counts from the guide; the canvas
        // needs the same global point in its own coordinates.
        QContextMenuEvent forwarded(asked->reason(), m_canvas->mapFromGlobal(asked->globalPos()), asked->globalPos(),
                                    asked->modifiers());
        QCoreApplication::sendEvent(m_canvas, &forwarded);
        // Ends the handling here, so the guide does not process the same request as well.
        return true;
    }
    // As the card has no layout, Qt sends it a LayoutRequest when the size hint of a visible child
    // changes, for instance when the header gains a line.
    if (watched == m_card && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) placeCard();
    return QWidget::eventFilter(watched, event);
}

void CanvasStage::placeCard()
{
    const QRect all = m_card->rect();
    m_canvas->setGeometry(all);
    m_guide->setGeometry(all);
    const int headerHeight = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, all.width(), headerHeight);
    const QSize clear = m_clear->sizeHint();
    // Keeps 16 pixels to the right edge and centres the button on the header: in a card 800 wide
    // with a header 50 high, a button of 60 by 20 lands at 724, 15.
    m_clear->setGeometry(all.width() - 16 - clear.width(), (headerHeight - clear.height()) / 2, clear.width(), clear.height());
    // The order of these calls sets the stacking: the guide over the canvas, the header over the
    // guide's shade, and the clear button on top, where it can be clicked.
    m_guide->raise();
    m_header->raise();
    m_clear->raise();
}

void CanvasStage::refreshCanvas()
{
    m_canvas->setTags(m_state.vault().tagStats());
    m_canvas->setSelection(m_state.selectedTagNames(), m_state.selectedTags());
}

void CanvasStage::refreshDream()
{
    const bool bursting = m_state.bursting();
    std::optional<QString> title;
    // During a burst its own title counts, even when it has none; the latest dream is not used in
    // its place.
    if (bursting) title = m_state.burstTitle();
    else if (const auto latest = m_state.dreams().latest()) title = latest->title;
    m_canvas->setLatestDreamTitle(title);
    // Outside a burst no burst title is passed on, even if the state still holds one.
    m_canvas->setBursting(bursting, bursting ? m_state.burstTitle() : std::nullopt);
}

void CanvasStage::refreshHeader()
{
    const QStringList& names = m_state.selectedTagNames();
    // Several names are joined into one argument: "sea" and "summer" show as "sea · summer".
    m_filter->setText(names.isEmpty() ? L10n::t(QStringLiteral("canvas.idle"), m_lang)
                                      : L10n::t(QStringLiteral("canvas.filter"), {names.join(QStringLiteral(" · "))}, m_lang));
    const CanvasDensityStore& density = ContentViewState::density();
    const int tags = int(m_state.vault().tagStats().size());
    // The density line appears when part of the tags is held back. A ratio of 0.999 or more counts
    // as full, which absorbs rounding in the stored fraction, and without tags there is nothing to
    // count.
    const bool share = density.ratio() < 0.999 && tags > 0;
    if (share) {
        m_densityLine->setText(L10n::t(QStringLiteral("canvas.density"),
                                       {QString::number(density.visibleCount(tags)), QString::number(tags),
                                        QString::number(std::lround(density.ratio() * 100))},
                                       m_lang));
    }
    // A hidden line takes no room in the header's layout, so the header's height may change here;
    // placeCard() below then fits the header and the button to it.
    m_densityLine->setVisible(share);
    m_clear->setVisible(!names.isEmpty());
    placeCard();
}

void CanvasStage::refreshGuide()
{
    const VaultManager& vault = m_state.vault();
    // An empty vault that is still being scanned shows no guide, as files may yet turn up.
    m_guide->setVisible(vault.files().isEmpty() && !vault.isScanning());
    // While a question is answered, clicks go through to the canvas.
    m_guide->setAttribute(Qt::WA_TransparentForMouseEvents, m_state.asking());
}

void CanvasStage::restyle(bool dark)
{
    m_dark = dark;
    // The cast holds because the constructor sets m_frame to a CardFrame and nothing else assigns
    // it.
    static_cast<CardFrame*>(m_frame)->dark = dark;
    const int pad = dark ? 0 : CardFrame::kPadding + 1;
    // The extra pixel leaves the frame's outline uncovered by the card: a margin of 1 in dark, and
    // 13 in light, which is the padding of 12 plus 1.
    m_frame->layout()->setContentsMargins(dark ? 1 : pad, dark ? 1 : pad, dark ? 1 : pad, dark ? 1 : pad);
    m_frame->update();
    StyleKit::setBackground(m_divider, dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 31));
    m_notice->restyle(dark);
}
