/*
 * Turns drags over the host into a banner and an ingest, and opens sheets over that host as the
 * window state asks. A change of state reaches a presenter, which gets its dialog from the factory
 * given in makeSheets; the presenter's callback writes back whether it is shown, so state and
 * screen agree. The dream reader and the delete alert are also brought up to date while open, as
 * the latest dream or the pending tag changes.
 */
#include "main/ContentViewOverlays.h"

#include "main/OnboardingView.h"
#include "main/SheetPresenter.h"

#include "app/AppAppearance.h"
#include "dreams/DreamEngine.h"
#include "dreams/DreamReaderView.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "settings/LLMSettingsView.h"
#include "shell/ThemeStore.h"
#include "store/VaultManager.h"
#include "tagging/TagWeightStore.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"
#include "window/WindowNoticeCenter.h"

#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr QSize kDreamSheetSize{720, 720};

}  // namespace

ContentViewOverlays::ContentViewOverlays(ContentViewState& state, DreamEngine& dreams, QWidget* host)
    : QObject(host), m_state(state), m_dreams(dreams), m_host(host)
{
    m_host->setAcceptDrops(true);
    m_host->installEventFilter(this);

    m_banner = new QLabel(L10n::t(QStringLiteral("drop.hint"), m_state.language().language()), m_host);
    m_banner->setObjectName(QStringLiteral("dropBanner"));
    m_banner->setTextFormat(Qt::PlainText);
    m_banner->setFont(StyleKit::headline());
    // Drags over the banner are the content's.
    m_banner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_banner->hide();
    restyleBanner();
    // The banner follows the state's flag, not the drag events themselves. It is placed afresh on
    // each showing and raised, as sibling widgets made later would otherwise cover it.
    connect(&m_state, &ContentViewState::dropTargetedChanged, m_banner, [this](bool targeted) {
        m_banner->setVisible(targeted);
        if (targeted) {
            placeBanner();
            m_banner->raise();
        }
    });
    connect(&m_state.theme(), &ThemeStore::modeChanged, this, &ContentViewOverlays::restyleBanner);

    makeSheets();
}

ContentViewOverlays::~ContentViewOverlays() = default;

bool ContentViewOverlays::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop: return handleDrag(event);
        case QEvent::Resize: placeBanner(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ContentViewOverlays::handleDrag(QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // False leaves the event to the host: the flag stays untouched, so a drag of plain text,
        // say, brings up no banner.
        if (!enter->mimeData()->hasUrls()) return false;
        enter->acceptProposedAction();
        m_state.setDropTargeted(true);
        return true;
    }
    // The URLs were checked on entering, and Qt sends moves only once the enter was accepted, so
    // they are not looked at again.
    case QEvent::DragMove: static_cast<QDragMoveEvent*>(event)->acceptProposedAction(); return true;
    case QEvent::DragLeave: m_state.setDropTargeted(false); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Qt sends no leave after a drop, so the flag has to fall here too, or the banner would
        // stay up.
        m_state.setDropTargeted(false);
        // Only files on this machine can be copied in; their names are taken as bytes, so one
        // that is not UTF-8 is still found.
        if (m_state.ingestDroppedData(*drop->mimeData())) {
            drop->acceptProposedAction();
        } else {
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
        }
        return true;
    }
    default: return false;
    }
}

void ContentViewOverlays::placeBanner()
{
    // Sized first, since the centring depends on its width: a host 1000 wide and a banner 200 wide
    // give x = 400. A banner wider than the host gets a negative x and is cut evenly on both
    // sides.
    m_banner->adjustSize();
    m_banner->move((m_host->width() - m_banner->width()) / 2, kBannerTop);
}

void ContentViewOverlays::restyleBanner()
{
    // A thin veil of the window's colour over whatever lies behind it.
    const QPalette palette = AppAppearance::palette(m_state.theme().resolvedDark());
    QColor veil = palette.color(QPalette::Window);
    // The style sheet takes the alpha on the 0 to 255 scale, where 0.8 becomes 204.
    veil.setAlphaF(0.8f);
    const QColor ink = palette.color(QPalette::WindowText);
    m_banner->setStyleSheet(QStringLiteral("QLabel#dropBanner { background: rgba(%1, %2, %3, %4); color: %5; "
                                           "border-radius: 12px; padding: 12px; }")
                                .arg(veil.red())
                                .arg(veil.green())
                                .arg(veil.blue())
                                .arg(veil.alpha())
                                .arg(ink.name()));
}

void ContentViewOverlays::makeSheets()
{
    // Read once here, so the settings sheet keeps this language; the dream reader and the delete
    // alert ask for it each time they are built.
    const AppLanguage lang = m_state.language().language();
    VaultManager& vault = m_state.vault();

    m_settings = new SheetPresenter(
        m_host,
        [&vault, lang](QWidget* host) {
            return new LLMSettingsView(static_cast<int>(vault.tagStats().size()), lang, host);
        },
        [this](bool shown) { m_state.setShowLLMSettings(shown); }, {}, this);
    connect(&m_state, &ContentViewState::showLLMSettingsChanged, m_settings, &SheetPresenter::present);

    m_onboarding = new SheetPresenter(
        m_host,
        [this](QWidget* host) {
            auto* guide = new OnboardingView(m_state.language(), TagWeightStore::shared(), m_state.llm(),
                                             [this] { m_state.finishOnboarding(); }, host);
            // However the guide closes, a key the secret store refused is not passed over in silence.
            connect(guide, &QDialog::finished, this, [this, guide] {
                if (const auto& error = guide->keySaveError()) {
                    WindowNotice notice;
                    notice.text = *error;
                    m_state.notices().show(notice, kKeyNoticeSeconds);
                }
            });
            return guide;
        },
        [this](bool shown) { m_state.setShowOnboarding(shown); }, {}, this);
    connect(&m_state, &ContentViewState::showOnboardingChanged, m_onboarding, &SheetPresenter::present);

    m_dreamSheet = new SheetPresenter(
        m_host, [this](QWidget* host) { return makeDreamReader(host); },
        [this](bool shown) { m_state.setDreamOpen(shown); }, {}, this);
    connect(&m_state, &ContentViewState::dreamOpenChanged, m_dreamSheet, &SheetPresenter::present);
    connect(&m_dreams, &DreamEngine::latestChanged, this, [this] {
        // With no sheet open there is nothing to refresh: the next one is filled as it is built.
        if (QDialog* sheet = m_dreamSheet->dialog()) fillDreamReader(*sheet);
    });

    m_deleteAlert = new SheetPresenter(
        m_host, [this](QWidget* host) { return makeDeleteAlert(host); },
        [this](bool shown) {
            // Closing drops the pending tag, whichever button was used; showing needs no write,
            // since the pending tag is what opened the alert.
            if (!shown) m_state.setTagPendingDelete(std::nullopt);
        },
        [this](QDialog& dialog, int) {
            // The cast holds because makeDeleteAlert builds this presenter's dialog. The result
            // number is ignored, as it does not tell custom buttons apart reliably; the clicked
            // button's role decides.
            auto& alert = static_cast<QMessageBox&>(dialog);
            // A copy, so the tag outlasts a clearing of the pending one during confirmDeleteTag.
            // This has to run before the callback above clears it, or there would be no tag left
            // to delete.
            const std::optional<TagStat> tag = m_state.tagPendingDelete();
            if (tag && alert.buttonRole(alert.clickedButton()) == QMessageBox::DestructiveRole)
                m_state.confirmDeleteTag(*tag);
        },
        this);
    connect(&m_state, &ContentViewState::tagPendingDeleteChanged, this, &ContentViewOverlays::showPendingDelete);
}

LLMSettingsView* ContentViewOverlays::settingsSheet() const { return qobject_cast<LLMSettingsView*>(m_settings->dialog()); }

OnboardingView* ContentViewOverlays::onboardingSheet() const
{
    return qobject_cast<OnboardingView*>(m_onboarding->dialog());
}

QDialog* ContentViewOverlays::dreamReaderSheet() const { return m_dreamSheet->dialog(); }

DreamReaderView* ContentViewOverlays::dreamReader() const { return m_reader; }

QMessageBox* ContentViewOverlays::deleteAlert() const { return qobject_cast<QMessageBox*>(m_deleteAlert->dialog()); }

QDialog* ContentViewOverlays::makeDreamReader(QWidget* host)
{
    auto* sheet = new QDialog(host);
    sheet->setObjectName(QStringLiteral("dreamReaderSheet"));
    // Night, whatever the window's appearance.
    sheet->setPalette(AppAppearance::palette(true));
    sheet->setAutoFillBackground(true);
    sheet->resize(kDreamSheetSize);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A reader from an earlier sheet does not belong to this one; if it were kept, fillDreamReader
    // would update it and leave the new sheet empty.
    m_reader = nullptr;
    fillDreamReader(*sheet);
    return sheet;
}

// Brings the sheet in line with the latest dream: with none it removes the reader and leaves the
// sheet empty, with a reader present it hands over a dream that differs, else it builds a reader.
void ContentViewOverlays::fillDreamReader(QDialog& sheet)
{
    const std::optional<DreamRecord> latest = m_dreams.latest();
    if (!latest) {
        // This may run inside one of the reader's own buttons.
        if (m_reader) m_reader->deleteLater();
        m_reader = nullptr;
        return;
    }
    if (m_reader) {
        if (!(m_reader->dream() == *latest)) m_reader->setDream(*latest);
        return;
    }
    m_reader = new DreamReaderView(
        m_state.language().language(), *latest, [this] { m_state.setDreamOpen(false); },
        [this](const QString& name) {
            m_state.addSelectedTag(name);
            m_state.setDreamOpen(false);
        },
        [this] {
            // Archived first, because the next step asks what is left: after the last dream it
            // finds none and closes the sheet.
            m_dreams.archiveLatest();
            // Open on the next unread dream, if one is left.
            m_state.setDreamOpen(m_dreams.latest().has_value());
        },
        [this] { m_state.startPopBurst(); }, &sheet);
    sheet.layout()->addWidget(m_reader);
}

// The text naming the tag is not set here; showPendingDelete fills it in, since the tag may change
// while the alert is open.
QMessageBox* ContentViewOverlays::makeDeleteAlert(QWidget* host)
{
    const AppLanguage lang = m_state.language().language();
    auto* alert = new QMessageBox(host);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Plivet"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(L10n::t(QStringLiteral("sidebar.deleteTag"), lang));
    alert->addButton(StyleKit::buttonText(L10n::t(QStringLiteral("sidebar.deleteTagAction"), lang)),
                     QMessageBox::DestructiveRole);
    QPushButton* close =
        alert->addButton(StyleKit::buttonText(L10n::t(QStringLiteral("reader.close"), lang)), QMessageBox::RejectRole);
    // Return and Escape both land on the button that deletes nothing, so deleting takes a
    // deliberate choice.
    alert->setDefaultButton(close);
    alert->setEscapeButton(close);
    return alert;
}

void ContentViewOverlays::showPendingDelete()
{
    const std::optional<TagStat>& tag = m_state.tagPendingDelete();
    if (!tag) {
        m_deleteAlert->present(false);
        return;
    }
    // This has to come before the text is set: deleteAlert has no dialog to return until the
    // presenter has one.
    m_deleteAlert->present(true);
    // The alert always names the tag now pending, also when another replaced it while open.
    QMessageBox* alert = deleteAlert();
    alert->setInformativeText(L10n::t(QStringLiteral("sidebar.deleteTagConfirm"),
                                      {QString::number(tag->count), tag->name}, m_state.language().language()));
}
