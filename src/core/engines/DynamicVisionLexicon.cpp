/*
 * Gathers English labels from several threads and turns them into stored translations in batches.
 * enqueue() adds to a locked queue and arranges a single drain(), which empties the queue on the
 * object's own thread and either puts it back during a pause or hands it to work(). work() asks
 * the model once per language through translate(), merges what parseMapping() accepts into the
 * settings, and emits the signal only after that. The lock covers the queue and the scheduled
 * flag; the end of the pause is touched only by drain() and work().
 */
#include "engines/DynamicVisionLexicon.h"

#include "engines/AIEngineType.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalInferenceProvider.h"
#include "engines/VaultAskerClient.h"
#include "foundation/Defaults.h"
#include "foundation/Text.h"
#include "tagging/VisionLabelLexicon.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

DynamicVisionLexicon& DynamicVisionLexicon::shared()
{
    // Never deleted, so its destructor does not run among the other statics at exit.
    static DynamicVisionLexicon* instance = [] {
        auto* lexicon = new DynamicVisionLexicon();
        // The first call may come from a worker thread. The timer in enqueue() is started on the
        // object's thread, so that thread must run an event loop; moveToThread() is allowed here
        // because the object still belongs to the calling thread.
        if (auto* app = QCoreApplication::instance(); app && lexicon->thread() != app->thread())
            lexicon->moveToThread(app->thread());
        return lexicon;
    }();
    return *instance;
}

// Only a reference to the clock is kept, so a clock passed in must outlive this object.
DynamicVisionLexicon::DynamicVisionLexicon(const Clock& clock, std::chrono::milliseconds drainDelay, QObject* parent)
    : QObject(parent), m_clock(clock), m_drainDelay(drainDelay)
{
}

bool DynamicVisionLexicon::isTranslatable(const QString& term)
{
    if (term.isEmpty() || term.size() > kMaxTermLength) return false;  // ASCII only: one unit per character
    // "golden retriever" and "t-shirt" pass, while "3d model" is refused because of its digit. The
    // last range is tab to carriage return.
    return std::all_of(term.cbegin(), term.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-' || u == ' ' || (u >= 0x09 && u <= 0x0D);
    });
}

QString DynamicVisionLexicon::storageKey(AppLanguage lang) { return VisionLabelLexicon::storedTranslationsKey(lang); }

QString DynamicVisionLexicon::promptLanguageName(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::en: return QStringLiteral("English");
    case AppLanguage::ja: return QStringLiteral("日本語");
    case AppLanguage::zhHans: return QStringLiteral("中文简体");
    case AppLanguage::zhHant: return QStringLiteral("中文繁體");
    case AppLanguage::es: return QStringLiteral("Español");
    case AppLanguage::pt: return QStringLiteral("Português");
    case AppLanguage::fr: return QStringLiteral("Français");
    case AppLanguage::de: return QStringLiteral("Deutsch");
    case AppLanguage::ko: return QStringLiteral("한국어");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new language is not handled.
    return QStringLiteral("English");
}

QString DynamicVisionLexicon::systemPrompt(AppLanguage lang)
{
    const QString name = promptLanguageName(lang);
    return QStringLiteral("You translate short English visual-concept labels into ") + name +
           QStringLiteral(". For each input term return a concise natural noun label in ") + name +
           QStringLiteral(" (CJK: 1-6 characters; keep it a plain noun, no verbs, no explanations). Reply with ONLY a "
                          "JSON object mapping every input term to its translation.");
}

DynamicVisionLexicon::Translations DynamicVisionLexicon::parseMapping(const QString& reply, const QStringList& terms)
{
    QString text = Text::trimmedWhitespaceAndNewlines(reply);
    if (text.startsWith(QLatin1String("```"))) {
        // The longer mark goes first; removing the bare fence first would leave the word "json" in
        // front of the text and parsing would fail.
        text.remove(QStringLiteral("```json"));
        text.remove(QStringLiteral("```"));
        text = Text::trimmedWhitespaceAndNewlines(text);
    }
    // Text that is not valid JSON gives a null document, which is neither object nor array, so the
    // result stays empty.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());

    Translations out;
    if (document.isObject()) {
        const QJsonObject object = document.object();
        // Looks up only what was asked for, so keys the model added are ignored. Case counts: a
        // reply keyed "Dog" does not answer the term "dog".
        for (const QString& term : terms) {
            const QJsonValue value = object.value(term);
            if (value.isString() && !value.toString().isEmpty()) out.insert(term, value.toString());
        }
        if (!out.isEmpty()) return out;
    }
    if (document.isArray()) {
        const QJsonArray array = document.array();
        const bool allTexts = std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
        // An array is matched by position alone, so the lengths must agree. For cat, dog, tree a
        // reply of two texts could belong to any two of them, and a skipped one would shift the
        // rest onto wrong terms.
        if (allTexts && array.size() == terms.size()) {
            for (qsizetype i = 0; i < terms.size(); ++i) {
                const QString value = array.at(i).toString();
                if (!value.isEmpty()) out.insert(terms.at(i), value);
            }
        }
    }
    return out;
}

DynamicVisionLexicon::Translations DynamicVisionLexicon::stored(AppLanguage lang)
{
    return VisionLabelLexicon::storedTranslations(lang);
}

std::optional<QString> DynamicVisionLexicon::translation(const QString& term, AppLanguage lang) const
{
    return VisionLabelLexicon::storedTranslation(term, lang);
}

void DynamicVisionLexicon::enqueue(const QStringList& terms, AppLanguage lang, const QList<qint64>& fileIDs)
{
    QStringList kept;
    for (const QString& raw : terms) {
        const QString term = Text::trimmedWhitespaceAndNewlines(raw);
        if (isTranslatable(term)) kept.append(term);
    }
    if (kept.isEmpty()) return;

    bool alreadyScheduled = false;
    {
        std::lock_guard guard(m_lock);
        QSet<QString>& pending = m_pending[lang];
        for (const QString& term : kept) pending.insert(term);
        // Terms queued without file ids are still translated and stored; they are just absent from
        // the signal's file map.
        if (!fileIDs.isEmpty()) {
            auto& files = m_pendingFiles[lang];
            for (const QString& term : kept) {
                QSet<qint64>& ids = files[term];
                for (qint64 id : fileIDs) ids.insert(id);
            }
        }
        // Read and set under the same lock, so when two threads queue at once only one of them
        // sees false and starts the timer.
        alreadyScheduled = m_workerScheduled;
        m_workerScheduled = true;
    }
    // The drain already waiting takes the whole queue, including what was just added.
    if (alreadyScheduled) return;

    // The wait starts on the main thread, whichever thread queued the terms.
    QMetaObject::invokeMethod(
        this, [this] { QTimer::singleShot(m_drainDelay, this, [this] { drain(); }); }, Qt::QueuedConnection);
}

void DynamicVisionLexicon::drain()
{
    Batch batch;
    {
        std::lock_guard guard(m_lock);
        // Queue and flag are reset under one lock. Terms that arrive afterwards find the flag
        // false and schedule a drain of their own, so none is left behind without a timer.
        batch.pending = std::exchange(m_pending, {});
        batch.pendingFiles = std::exchange(m_pendingFiles, {});
        m_workerScheduled = false;
    }
    if (batch.pending.isEmpty()) return;

    // After a batch that failed at 12:00:00, a drain at 12:04:59 puts its terms back and one at
    // 12:05:00 goes ahead.
    if (m_cooldownUntil.isValid() && m_clock.now() < m_cooldownUntil) {
        // Paused: the terms wait for a drain that a later enqueue schedules.
        std::lock_guard guard(m_lock);
        // United with the queue, not assigned to it, because enqueue() may have added terms since
        // the lock was released above.
        for (auto it = batch.pending.cbegin(); it != batch.pending.cend(); ++it) m_pending[it.key()].unite(it.value());
        for (auto it = batch.pendingFiles.cbegin(); it != batch.pendingFiles.cend(); ++it) {
            auto& files = m_pendingFiles[it.key()];
            for (auto term = it.value().cbegin(); term != it.value().cend(); ++term) files[term.key()].unite(term.value());
        }
        return;
    }
    work(std::move(batch));  // runs on by itself
}

// The batch is taken by value so that it lives in the coroutine and the iterators stay valid
// across each wait. The flag is already cleared by now, so another batch may start while this one
// waits for the model.
QCoro::Task<void> DynamicVisionLexicon::work(Batch batch)
{
    QMap<AppLanguage, Translations> results;
    for (auto it = batch.pending.cbegin(); it != batch.pending.cend(); ++it) {
        const AppLanguage lang = it.key();
        QStringList terms(it.value().cbegin(), it.value().cend());
        std::sort(terms.begin(), terms.end());  // a stable request for the same terms
        const std::optional<Translations> got = co_await translate(terms, lang);
        // A failed request and an unusable reply both skip just this language. Its terms are not
        // put back; they return when somebody queues them again.
        if (!got || got->isEmpty()) continue;

        // Read after the reply, not before the request, so that what another batch saved during
        // the wait is kept. The setting is written as one whole object, so it has to contain the
        // older translations too.
        Translations all = stored(lang);
        for (auto t = got->cbegin(); t != got->cend(); ++t)
            if (!t.value().isEmpty()) all.insert(t.key(), t.value());
        QJsonObject object;
        for (auto t = all.cbegin(); t != all.cend(); ++t) object.insert(t.key(), t.value());
        Defaults::shared().setValue(storageKey(lang), object);
        results.insert(lang, *got);
    }

    // One language with a result is enough to avoid the pause: if Japanese succeeds and German
    // fails, the next batch is sent as usual. An engine that is not configured also ends here.
    if (results.isEmpty()) {
        m_cooldownUntil = m_clock.now().addSecs(kCooldownSeconds);
        co_return;
    }
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        FileMap files;
        const auto queued = batch.pendingFiles.value(it.key());
        for (auto term = queued.cbegin(); term != queued.cend(); ++term) {
            // A term the model left out gets no entry, so receivers find a translation for each
            // key of the file map.
            if (!it.value().contains(term.key())) continue;
            QList<qint64> ids(term.value().cbegin(), term.value().cend());
            std::sort(ids.begin(), ids.end());
            files.insert(term.key(), ids);
        }
        Q_EMIT didUpdateNotification(it.value(), it.key(), files);
    }
}

// The arguments are copies because the coroutine goes on after the call returns. No value means
// that nothing was asked or the request failed; an empty map means that the reply held nothing
// usable.
QCoro::Task<std::optional<DynamicVisionLexicon::Translations>> DynamicVisionLexicon::translate(QStringList terms,
                                                                                              AppLanguage lang)
{
    // Read for each request, so a changed engine or key applies from the next one on.
    const QString engine = AIEngineTypes::storedChoiceRaw();
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    const bool local = AIEngineTypes::interpret(engine) == AIEngineType::local;
    if (!local && !settings.isConfigured()) co_return std::nullopt;

    const QString system = systemPrompt(lang);
    const QString user = terms.join(QLatin1Char('\n'));
    QString reply;
    try {
        if (local) reply = co_await LocalInferenceProvider::completeOnce(system, user, kCloudMaxTokens, kLocalTemperature);
        else reply = co_await VaultAsker::complete(system, user, settings, kCloudMaxTokens);
    } catch (...) {
        // drain() drops the task of work(), so an exception passed on would reach no caller that
        // could handle it.
        co_return std::nullopt;
    }
    co_return parseMapping(reply, terms);
}
