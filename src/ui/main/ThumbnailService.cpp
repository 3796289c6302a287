/*
 * Makes thumbnails on a small low-priority pool and keeps them in a cache by path and size.
 * request queues a job, startNext hands the newest waiting ones to the pool, and finish stores the
 * picture, starts more work and emits ready. A viewer that passes itself to request must first
 * name its keys through setWanted, or its job is dropped as unwanted. Only generate runs on the
 * pool; its result is queued back to the service's thread, where the bookkeeping is done.
 */
#include "main/ThumbnailService.h"

#include "main/DocumentThumbnail.h"
#include "main/VaultThumbnail.h"

#include "tagging/AutoTagger.h"
#include "vault/VaultFile.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cmath>

// Atomic because generate counts from several pool threads at once.
std::atomic<int> ThumbnailService::s_mainThreadDecodes{0};
std::atomic<int> ThumbnailService::s_decodes{0};

ThumbnailService& ThumbnailService::shared()
{
    // Owned by the application object, so it has to exist before the first call.
    static ThumbnailService* service = new ThumbnailService(qApp);
    return *service;
}

ThumbnailService::ThumbnailService(QObject* parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(2);
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbnailService::~ThumbnailService()
{
    // Jobs not yet started are dropped. Started ones hold `this`, so they are waited for.
    m_waiting.clear();
    m_pool.waitForDone();
}

QString ThumbnailService::cacheKey(const QString& path, double size)
{
    // The fraction is cut off, so 48.2 and 48.9 share the key ending in #48.
    return path + u'#' + QString::number(static_cast<qint64>(std::trunc(size)));
}

// Twice the size but at least 48: 20 gives 48, 100 gives 200.
int ThumbnailService::pdfSide(double size) { return static_cast<int>(std::max(48.0, 2 * size)); }

// At a ratio of 2, size 20 gives 32 * 2 = 64 and size 100 gives 200. request works this out and
// stores it in the job, so the pool threads need not ask for the screen.
int ThumbnailService::documentPixels(double size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 2.0;
    return static_cast<int>(std::lround(std::max(32.0, size) * ratio));
}

QImage ThumbnailService::generate(const QString& path, bool isHTML, double size, int documentPixels)
{
    ++s_decodes;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++s_mainThreadDecodes;
    // An image or PDF that fails is not tried as a document.
    if (AutoTagger::isImage(path)) return VaultThumbnail::image(path, kImagePixels);
    if (AutoTagger::isPDF(path)) return VaultThumbnail::pdfPage(path, pdfSide(size));
    if (isHTML) return {};
    if (AutoTagger::isOffice(path) || AutoTagger::isIWork(path) || AutoTagger::isEPUB(path))
        return DocumentThumbnail::image(path, documentPixels);
    return {};
}

QImage ThumbnailService::cached(const QString& key) const
{
    // A null image means the key is not in the cache.
    const QImage* picture = m_cache.object(key);
    return picture ? *picture : QImage();
}

void ThumbnailService::request(const VaultFile& file, double size, const QObject* viewer)
{
    const QString key = cacheKey(file.physicalURL, size);
    // Nothing to do for a picture that is ready or being made; a key that failed before is not
    // tried again.
    if (m_cache.contains(key) || m_inFlight.contains(key) || m_failed.contains(key)) return;
    const auto same = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const Job& job) { return job.key == key; });
    Job job{key, file.physicalURL, file.isHTML(), size, documentPixels(size), viewer};
    // Asked again: it moves to the front of the queue.
    if (same != m_waiting.end()) m_waiting.erase(same);
    m_waiting.append(std::move(job));
    startNext();
}

void ThumbnailService::setWanted(const QObject* viewer, const QSet<QString>& keys)
{
    if (keys.isEmpty()) m_wanted.remove(viewer);
    else m_wanted.insert(viewer, keys);
    // Its waiting jobs for cells gone from view go now, not when their turn comes: a fast scroll
    // would otherwise pile up jobs that each later request searches.
    m_waiting.removeIf([&](const Job& job) { return job.viewer == viewer && !keys.contains(job.key); });
}

// A job without a viewer always counts as wanted. The viewer serves only as a lookup key here.
bool ThumbnailService::stillWanted(const Job& job) const
{
    if (!job.viewer) return true;
    const auto it = m_wanted.constFind(job.viewer);
    return it != m_wanted.cend() && it->contains(job.key);
}

void ThumbnailService::startNext()
{
    while (m_running < m_pool.maxThreadCount() && !m_waiting.isEmpty()) {
        // Taken from the end, where request appends, so the latest request is served first.
        Job job = m_waiting.takeLast();
        // A dropped job takes up no thread, and no ready signal follows for it.
        if (!stillWanted(job) || m_cache.contains(job.key)) continue;
        m_inFlight.insert(job.key);
        ++m_running;
        // The destructor waits for started jobs, so the service outlives every one of them; a
        // result still queued when it goes is dropped with it.
        m_pool.start([this, job] {
            const QImage picture = generate(job.path, job.isHTML, job.size, job.documentPixels);
            // Queued, so finish runs on the service's thread and the cache, the sets and m_running
            // need no lock.
            QMetaObject::invokeMethod(this, [this, key = job.key, picture] { finish(key, picture); }, Qt::QueuedConnection);
        });
    }
}

void ThumbnailService::finish(const QString& key, const QImage& picture)
{
    m_inFlight.remove(key);
    --m_running;
    const bool made = !picture.isNull();
    // The cache takes ownership of the new QImage. A null picture marks the key as failed, which
    // request then turns away.
    if (made) m_cache.insert(key, new QImage(picture));
    else m_failed.insert(key);
    // The freed thread gets its next job before receivers of ready run.
    startNext();
    Q_EMIT ready(key, made);
}
