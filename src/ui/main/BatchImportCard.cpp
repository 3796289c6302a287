/*
 * Switches between two faces: a description with a drop zone while idle, and a progress bar with a
 * status line while a batch import runs. Dropped data goes straight to the window state; the card
 * then learns of the import through the batch model's signals. All three signals lead to
 * refresh(), which reads the whole state again, so the order in which they arrive does not matter.
 */
#include "main/BatchImportCard.h"

#include "main/ArchiveDropZone.h"

#include "l10n/LanguageStore.h"
#include "store/BatchImportViewModel.h"
#include "widgets/StyleKit.h"
#include "window/ContentViewState.h"

#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The bar counts in whole numbers, so the fraction from 0 to 1 is spread over this many steps.
constexpr int kProgressSteps = 1000;

// The four texts have the same type, so a swapped pair would still compile: keep the order
// Japanese, zhHans, zhHant, then the text for all other languages.
QString pick(AppLanguage lang, const char* ja, const char* zhHans, const char* zhHant, const char* other)
{
    switch (lang) {
    case AppLanguage::ja: return QString::fromUtf8(ja);
    case AppLanguage::zhHans: return QString::fromUtf8(zhHans);
    case AppLanguage::zhHant: return QString::fromUtf8(zhHant);
    default: return QString::fromUtf8(other);
    }
}

}  // namespace

QString BatchImportCard::titleText(AppLanguage lang)
{
    return pick(lang, "アーカイブ / フォルダの一括取り込み", "批量导入归档 / 文件夹", "批次匯入歸檔 / 資料夾",
                "Batch Import Archives / Folders");
}

QString BatchImportCard::descriptionText(AppLanguage lang)
{
    return pick(lang,
                ".zip アーカイブまたはフォルダをドロップすると、Vault に解凍/複製してファイル毎にタグ付けします（階層は保持）。",
                "拖入 .zip 归档或整个文件夹，自动解压/复制进 Vault 并逐文件打标签（保留完整目录层级）。",
                "拖入 .zip 歸檔或整個資料夾，自動解壓/複製進 Vault 並逐檔打標籤（保留完整目錄層級）。",
                "Drop .zip archives or entire folders to import into the Vault and tag every file while preserving "
                "the full folder hierarchy.");
}

QString BatchImportCard::zoneText(AppLanguage lang)
{
    return pick(lang, "ZIP アーカイブの一括取り込み", "批量导入 ZIP 归档", "批次匯入 ZIP 歸檔", "Batch Import ZIP Archive");
}

BatchImportCard::BatchImportCard(ContentViewState& state, QWidget* parent) : DetailCard(parent), m_state(state)
{
    setObjectName(QStringLiteral("batchImportCard"));
    // Read once: refresh() does not set the title, description or zone text again, so they keep
    // this language for the life of the card.
    const AppLanguage lang = state.language().language();
    m_title = headline(titleText(lang), this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);
    // Starts empty; refresh() fills it at the end of the constructor.
    m_status = note(QString(), true, this);
    m_description = note(descriptionText(lang), true, this);
    // The callback holds the state by reference, as m_state does, so the state must outlive the
    // card.
    m_zone = new ArchiveDropZone(zoneText(lang), [&state](const QMimeData& data) { return state.dropDataOnImportZone(data); },
                                 this);
    column()->addWidget(m_title);
    column()->addWidget(m_progress);
    column()->addWidget(m_status);
    column()->addWidget(m_description);
    column()->addWidget(m_zone);

    BatchImportViewModel& batch = state.batch();
    connect(&batch, &BatchImportViewModel::isImportingChanged, this, &BatchImportCard::refresh);
    connect(&batch, &BatchImportViewModel::progressChanged, this, &BatchImportCard::refresh);
    connect(&batch, &BatchImportViewModel::statusMessageChanged, this, &BatchImportCard::refresh);
    // An import may already be running when the card is built, and the signals report later
    // changes alone.
    refresh();
}

void BatchImportCard::refresh()
{
    const BatchImportViewModel& batch = m_state.batch();
    const bool importing = batch.isImporting();
    // The two pairs exclude each other. Hiding the zone also means that nothing can be dropped on
    // it during an import.
    m_progress->setVisible(importing);
    m_status->setVisible(importing);
    m_description->setVisible(!importing);
    m_zone->setVisible(!importing);
    // Clamped first, so a progress of 1.2 gives a full bar of 1000; rounded rather than cut, so
    // 0.4567 gives 457.
    m_progress->setValue(static_cast<int>(std::lround(std::clamp(batch.progress(), 0.0, 1.0) * kProgressSteps)));
    m_status->setText(batch.statusMessage());
}
