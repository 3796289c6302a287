#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>

class VaultFile;

// The thumbnails of the file strips: one memory cache of at most 400 pictures for the process,
// and their making on at most two low-priority threads, the newest request first and one job per
// key at a time. A picture is the image itself at 300 pixels at most, a PDF's first page in a
// square of max(48, 2·size) pixels, or the picture an Office, iWork or EPUB document carries at
// max(32, size) times the screen's pixel ratio; other kinds have none and keep their icon.
//
// Viewers name the keys they show (setWanted); a waiting job no viewer shows any more is
// dropped, a started one always fills the cache. Results come back as `ready`, so a viewer gone
// meanwhile is never touched. The cache and the requests belong to the main thread.
class ThumbnailService : public QObject {
    Q_OBJECT
public:
    static constexpr int kCacheLimit = 400;
    static constexpr int kImagePixels = 300;

    static ThumbnailService& shared();
    explicit ThumbnailService(QObject* parent = nullptr);
    // Waits for the started jobs; their results are dropped.
    ~ThumbnailService() override;

    // "<path>#<size without its fraction>".
    static QString cacheKey(const QString& path, double size);
    static int pdfSide(double size);
    // The side asked of a document's own picture, in pixels, at the primary screen's pixel ratio
    // (2 without a screen).
    static int documentPixels(double size);
    // What a job makes, on the calling thread.
    static QImage generate(const QString& path, bool isHTML, double size, int documentPixels);

    // The cached picture, or null.
    QImage cached(const QString& key) const;
    int cacheCount() const { return m_cache.count(); }
    // Queues the file's thumbnail at `size` unless it is cached, already on its way, or was
    // made once without a picture (a text file stays a text file); `viewer` names who shows it
    // (null: kept until made).
    void request(const VaultFile& file, double size, const QObject* viewer = nullptr);
    // The keys `viewer` shows now; an empty set forgets the viewer.
    void setWanted(const QObject* viewer, const QSet<QString>& keys);

    // Pictures made on the main thread (there should be none) and made at all.
    static int decodesOnMainThread() { return s_mainThreadDecodes.load(); }
    static int decodes() { return s_decodes.load(); }
    int waiting() const { return int(m_waiting.size()); }
    bool idle() const { return m_waiting.isEmpty() && m_running == 0; }

Q_SIGNALS:
    // A job ended; `made` says whether the cache now holds a picture under the key.
    void ready(const QString& key, bool made);

private:
    struct Job {
        QString key;
        QString path;
        bool isHTML = false;
        double size = 0;
        int documentPixels = 0;
        const QObject* viewer = nullptr;
    };
    bool stillWanted(const Job& job) const;
    void startNext();
    void finish(const QString& key, const QImage& picture);

    QCache<QString, QImage> m_cache{kCacheLimit};
    QList<Job> m_waiting;  // newest last
    QSet<QString> m_inFlight;
    QSet<QString> m_failed;  // keys whose job made no picture
    QHash<const QObject*, QSet<QString>> m_wanted;
    QThreadPool m_pool;
    int m_running = 0;
    static std::atomic<int> s_mainThreadDecodes;
    static std::atomic<int> s_decodes;
};
