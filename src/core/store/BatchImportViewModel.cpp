#include "store/BatchImportViewModel.h"

#include "foundation/PlivetError.h"
#include "ingest/ArchiveImporter.h"
#include "ingest/ImportPanel.h"
#include "l10n/GuideCopy.h"
#include "l10n/LanguageStore.h"
#include "store/VaultManager.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultPaths.h"

#include <QCoro/QCoroFuture>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

// Progress made on the importer's thread, waiting for the main thread. Every report posts one
// drain; whichever drain runs first applies everything queued so far, in order.
struct BatchImportViewModel::Reports {
    std::mutex mutex;
    std::vector<std::pair<double, QString>> pending;
    QPointer<BatchImportViewModel> target;  // read on the main thread only
};

namespace {

struct Outcome {
    QList<ArchiveImporter::Finding> findings;
    std::optional<QString> error;
};

}  // namespace

BatchImportViewModel::BatchImportViewModel(QObject* parent) : QObject(parent) {}

BatchImportViewModel::~BatchImportViewModel() = default;

void BatchImportViewModel::setProgress(double value)
{
    if (m_progress == value) return;
    m_progress = value;
    emit progressChanged(value);
}

void BatchImportViewModel::setStatusMessage(const QString& value)
{
    if (m_statusMessage == value) return;
    m_statusMessage = value;
    emit statusMessageChanged(value);
}

void BatchImportViewModel::setIsImporting(bool value)
{
    if (m_isImporting == value) return;
    m_isImporting = value;
    emit isImportingChanged(value);
}

void BatchImportViewModel::setPanel(std::shared_ptr<ImportPanel> panel) { m_panel = std::move(panel); }

bool BatchImportViewModel::isArchive(const QString& path) { return AutoTagger::isZIP(path); }

bool BatchImportViewModel::isPlainFolder(const QString& path)
{
    return QFileInfo(path).isDir() && !AutoTagger::iWorkExtensions().contains(VaultPaths::pathExtension(path).toLower());
}

QString BatchImportViewModel::hintText(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::ja: return QString::fromUtf8(".zip アーカイブまたはフォルダをドロップしてください。");
    case AppLanguage::zhHans: return QString::fromUtf8("请拖入 .zip 归档或文件夹。");
    case AppLanguage::zhHant: return QString::fromUtf8("請拖入 .zip 歸檔或資料夾。");
    default: return QStringLiteral("Drop a .zip archive or a folder to import.");
    }
}

void BatchImportViewModel::importWithPanel(VaultManager& vault)
{
    if (!m_panel) return;
    const std::optional<QStringList> chosen = m_panel->chooseItems();
    if (!chosen) return;
    QStringList batch;
    QStringList single;
    for (const QString& path : *chosen) (isArchive(path) || isPlainFolder(path) ? batch : single).append(path);
    if (!single.isEmpty()) vault.ingest(single);
    if (!batch.isEmpty()) importSources(batch, vault);
}

void BatchImportViewModel::applyReports(Reports& reports)
{
    std::vector<std::pair<double, QString>> taken;
    {
        const std::lock_guard lock(reports.mutex);
        taken.swap(reports.pending);
    }
    for (const auto& [fraction, text] : taken) {
        setProgress(fraction);
        setStatusMessage(text);
    }
}

QCoro::Task<> BatchImportViewModel::importSources(QStringList urls, VaultManager& vault, std::shared_ptr<const void> kept)
{
    static_cast<void>(kept);  // a parameter: it lives as long as this run
    if (m_isImporting) co_return;
    QStringList zips;
    QStringList folders;
    for (const QString& url : std::as_const(urls)) {
        if (isArchive(url)) zips.append(url);
        else if (isPlainFolder(url)) folders.append(url);
    }
    const AppLanguage lang = LanguageStore::shared().language();
    if (zips.isEmpty() && folders.isEmpty()) {
        setStatusMessage(hintText(lang));
        co_return;
    }
    setIsImporting(true);
    setProgress(0);
    setStatusMessage(ArchiveImporter::preparingText(lang));

    QPointer<BatchImportViewModel> self(this);
    QPointer<VaultManager> store(&vault);
    // Staged files are the user's to a scan: none may run while they are put in place, and the
    // registration needs the workspace's records.
    QCoro::Task<bool> ready = vault.readyToWrite();
    const bool mayStage = co_await ready;
    if (!self) co_return;
    if (!mayStage || !store) {
        if (store && store->lastError()) setStatusMessage(*store->lastError());
        setIsImporting(false);
        co_return;
    }
    const QString root = store->physicalRoot();
    // Taken at once, while no refresh runs, and kept until the registration ended or the batch
    // stops in any other way.
    std::shared_ptr<const void> refreshHold = store->holdRefreshes();
    auto reports = std::make_shared<Reports>();
    reports->target = this;
    const ArchiveImporter::Progress progress = [reports](double fraction, const QString& text) {
        {
            const std::lock_guard lock(reports->mutex);
            reports->pending.emplace_back(fraction, text);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [reports] {
                if (reports->target) reports->target->applyReports(*reports);
            },
            Qt::QueuedConnection);
    };
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    const auto job = [zips, folders, root, progress, lang]() {
        Outcome out;
        try {
            out.findings = ArchiveImporter::run(zips, folders, root, progress, lang);
        } catch (const PlivetError& e) {
            out.error = e.localizedDescription(lang);
        } catch (const std::exception& e) {
            out.error = QString::fromLocal8Bit(e.what());
        }
        return out;
    };
    QFuture<Outcome> pending = QtConcurrent::run(job);
    const Outcome outcome = co_await pending;
    if (!self) co_return;
    // Reports still in flight land before the result, never after it.
    applyReports(*reports);
    if (outcome.error) {
        setStatusMessage(*outcome.error);
        if (store) store->setLastError(outcome.error);
    } else if (store) {
        // The workspace changed meanwhile: the registration loads the records of the open one
        // first, and that refresh must not wait for this batch.
        if (!store->recordsLoaded()) refreshHold.reset();
        // Waits for a refresh that runs: the findings take ids above the records it loads.
        QCoro::Task<int> registering = store->registerExtractedFiles(outcome.findings);
        const int registered = co_await registering;
        if (!self) co_return;
        const int skipped = int(outcome.findings.size()) - registered;
        const QString text = GuideCopy::archiveDone(registered, skipped, lang);
        setStatusMessage(text);
        if (skipped > 0 && store) {
            store->setLastNotice(text);
            store->presentIngestNoticeIfNeeded();
        }
    }
    setIsImporting(false);
}
