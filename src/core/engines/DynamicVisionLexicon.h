#pragma once

#include "foundation/Clock.h"
#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>

// Translations of image labels that the built-in table lacks, made by the configured language
// model in the background and kept per language in the settings under
// "autotagger.visionTranslations.<language raw value>" (term as queued → translation). Tagging
// never waits for it: it reads what is stored (VisionLabelLexicon::storedTranslation, the same
// lookup as translation()) and otherwise hands the English label on as pending;
// the vault store queues those with enqueue() and replaces the terms in the files' tags when
// didUpdateNotification arrives.
//
// Queued terms are gathered for 2.5 s after the first enqueue, then sent as one request per
// language. A batch in which no language got a translation pauses requests for 300 s; batches
// drained during the pause go back into the queue until a later enqueue drains again.
//
// Lives on the main thread; enqueue() and translation() may be called from any thread.
class DynamicVisionLexicon : public QObject {
    Q_OBJECT
public:
    using Translations = QHash<QString, QString>;  // English term → translation
    using FileMap = QHash<QString, QList<qint64>>;  // English term → ids of the files carrying it

    static constexpr std::chrono::milliseconds kDrainDelay{2500};
    static constexpr int kCooldownSeconds = 300;
    static constexpr int kMaxTermLength = 40;
    static constexpr int kCloudMaxTokens = 800;
    static constexpr double kLocalTemperature = 0.2;

    // The one instance of the process, created on first use and moved to the main thread.
    static DynamicVisionLexicon& shared();

    // Instances of their own are for tests: a clock for the pause and a shorter gathering delay.
    explicit DynamicVisionLexicon(const Clock& clock = Clock::system(), std::chrono::milliseconds drainDelay = kDrainDelay,
                                  QObject* parent = nullptr);

    // Queues the translatable terms (trimmed; see isTranslatable) for `lang`, with the ids of the
    // files that carry them, and schedules a drain unless one is already waiting. Cheap.
    void enqueue(const QStringList& terms, AppLanguage lang, const QList<qint64>& fileIDs);

    // The stored translation of exactly this term (case-sensitive, untrimmed), read from the
    // settings on every call.
    std::optional<QString> translation(const QString& term, AppLanguage lang) const;

    // Non-empty, at most 40 characters, ASCII letters, white space and "-" only.
    static bool isTranslatable(const QString& term);
    // "autotagger.visionTranslations." + the language's raw value.
    static QString storageKey(AppLanguage lang);
    // The language's own name as the prompt names it ("日本語", "中文简体" …).
    static QString promptLanguageName(AppLanguage lang);
    static QString systemPrompt(AppLanguage lang);
    // A model reply to translations of `terms`: a JSON object keyed by the exact terms, else a
    // JSON array of texts with one element per term; a fenced code block around either is
    // removed first. Empty translations are dropped; anything else gives an empty result.
    static Translations parseMapping(const QString& reply, const QStringList& terms);

Q_SIGNALS:
    // Once per language that received translations in a batch, on the main thread: what the batch
    // produced for that language, the language, and for those of its terms that had files queued,
    // the files' ids.
    void didUpdateNotification(const DynamicVisionLexicon::Translations& translations, AppLanguage lang,
                               const DynamicVisionLexicon::FileMap& files);

private:
    struct Batch {
        QMap<AppLanguage, QSet<QString>> pending;
        QMap<AppLanguage, QHash<QString, QSet<qint64>>> pendingFiles;
    };

    void drain();
    QCoro::Task<void> work(Batch batch);
    QCoro::Task<std::optional<Translations>> translate(QStringList terms, AppLanguage lang);
    static Translations stored(AppLanguage lang);

    const Clock& m_clock;
    const std::chrono::milliseconds m_drainDelay;

    std::mutex m_lock;  // guards the three fields below
    QMap<AppLanguage, QSet<QString>> m_pending;
    QMap<AppLanguage, QHash<QString, QSet<qint64>>> m_pendingFiles;
    bool m_workerScheduled = false;

    QDateTime m_cooldownUntil;  // main thread only; invalid = no pause
};
