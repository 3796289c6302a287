/*
 * Decides when a dream may be woven, runs the weave as a coroutine and keeps the dream list, the
 * unread dream, the settings and the saved state in step. Requests pass through weave, which
 * applies the conditions for automatic triggers and starts runWeave; its result reaches store,
 * which updates the members and writes them out. Members with a change signal are altered through
 * setters that emit only on a real difference. All loading and saving goes to m_root, so reload
 * must follow setRoot before anything is saved.
 */
#include "dreams/DreamEngine.h"

#include "dreams/DreamLLMWeaver.h"
#include "dreams/DreamStore.h"
#include "dreams/DreamTime.h"
#include "dreams/DreamWeaver.h"
#include "foundation/Clock.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "vault/VaultPaths.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// A decimal integer with an optional sign and nothing else (no blanks), within 64 bits.
std::optional<qint64> decimal(const QString& text)
{
    const qsizetype digitsFrom = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    // Covers the empty text as well as a lone sign.
    if (digitsFrom == text.size()) return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

}  // namespace

DreamEngine::DreamEngine(DreamContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_root(VaultPaths::defaultWorkspaceRoot())
{
}

DreamEngine::~DreamEngine() = default;

DreamEngine& DreamEngine::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static DreamEngine* engine = [] {
        auto* e = new DreamEngine;
        if (QCoreApplication* app = QCoreApplication::instance()) e->moveToThread(app->thread());
        return e;
    }();
    return *engine;
}

void DreamEngine::setDreams(const QList<DreamRecord>& value)
{
    // Comparing first keeps an unchanged reload silent, and assigning before the signal lets a
    // slot read the new value. The setters below follow the same pattern.
    if (m_dreams == value) return;
    m_dreams = value;
    Q_EMIT dreamsChanged();
}

void DreamEngine::setLatest(const std::optional<DreamRecord>& value)
{
    if (m_latest == value) return;
    m_latest = value;
    Q_EMIT latestChanged();
}

void DreamEngine::setConfig(const DreamConfig& value)
{
    if (m_config == value) return;
    m_config = value;
    Q_EMIT configChanged();
}

void DreamEngine::setWeaving(bool value)
{
    if (m_weaving == value) return;
    m_weaving = value;
    Q_EMIT weavingChanged(value);
}

void DreamEngine::setLastError(const std::optional<QString>& value)
{
    if (m_lastError == value) return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

void DreamEngine::setLastMessage(const std::optional<QString>& value)
{
    if (m_lastMessage == value) return;
    m_lastMessage = value;
    Q_EMIT lastMessageChanged();
}

void DreamEngine::setRoot(const QString& root) { m_root = root; }

void DreamEngine::reload()
{
    setDreams(DreamStore::loadDreams(m_root));
    // Must come after setDreams, because firstUnread searches the member list.
    setLatest(firstUnread());
    setConfig(DreamStore::loadConfig(m_root));
    m_state = DreamStore::loadState(m_root);
}

void DreamEngine::saveConfig()
{
    // Clamped through the setter first, so the settings in memory and in the file agree: a
    // threshold of 50 is both kept and saved as 40.
    setConfig(m_config.clamped());
    DreamStore::saveConfig(m_config, m_root);
    setLastMessage(L10n::t(QStringLiteral("msg.saved"), m_context.ui()));
}

void DreamEngine::weave(DreamTrigger trigger, const QList<TagStat>& tags, const QList<VaultFile>& files)
{
    setLastError(std::nullopt);
    setLastMessage(std::nullopt);
    // A manual request skips all these conditions. For the others, a refusal is silent and leaves
    // the state untouched.
    if (trigger != DreamTrigger::manual) {
        if (!m_config.enabled) return;
        // Quiet hours do not add a dream while one is still unread; tag growth may.
        if (trigger == DreamTrigger::quietHours && m_latest) return;
        if (cooldownRemaining(m_context.now()) > 0) return;
        if (trigger == DreamTrigger::tagThreshold && growth(tags) < m_config.tagThreshold) return;
    }
    const AppLanguage lang = m_context.ui();
    setWeaving(true);
    runWeave(tags, files, trigger, lang);
}

void DreamEngine::maybeAutoWeave(const QList<TagStat>& tags, const QList<VaultFile>& files)
{
    const int count = uniqueTagCount(tags);
    if (m_config.enabled) {
        // Returns without moving the tag baseline even if weave refuses because of the cool-down,
        // so the same growth is tried again on the next call.
        if (growth(tags) >= m_config.tagThreshold) {
            weave(DreamTrigger::tagThreshold, tags, files);
            return;
        }
        const QDateTime now = m_context.now();
        // The cheap checks come first, since picking ingredients walks the data and uses the
        // random source. Just the number picked matters here; runWeave makes its own choice.
        if (!m_latest && inQuietHours(now) && cooldownRemaining(now) == 0 &&
            DreamWeaver::pickIngredients(tags, files, *m_context.random).size() >= 3) {
            weave(DreamTrigger::quietHours, tags, files);
            return;
        }
    }
    // Without a weave attempt the present count becomes the new baseline: from 10 tags to 14 with
    // a threshold of 6, later growth is measured from 14.
    m_state.lastTagCount = count;
    saveState();
}

// The lists are taken by value because the coroutine outlives the call that started it; references
// could dangle after the first wait.
QCoro::Task<void> DreamEngine::runWeave(QList<TagStat> tags, QList<VaultFile> files, DreamTrigger trigger,
                                        AppLanguage lang)
{
    const QPointer<DreamEngine> self(this);
    const QString startRoot = m_root;
    // Copied so that the weavers keep their clock and random source alive even if the engine is
    // destroyed during a wait.
    const DreamContext context = m_context;
    // After each wait: the engine may be gone, or hold another workspace now.
    auto stillHere = [&self, &startRoot, this] {
        // Must be tested before any member is touched. If the workspace changed instead, the
        // engine still exists, so its weaving flag is cleared while the result is dropped.
        if (!self) return false;
        if (m_root == startRoot) return true;
        setWeaving(false);
        return false;
    };

    auto ingredients = co_await DreamWeaver::pickIngredientsNarrow(tags, files, context.random);
    if (!stillHere()) co_return;
    // No result from the narrow pick falls back to the plain one; a narrow result that is merely
    // too small does not, and ends below.
    if (!ingredients) ingredients = DreamWeaver::pickIngredients(tags, files, *context.random);
    if (ingredients->size() < 3) {
        // Automatic attempts fail quietly, as the user did not ask for them.
        if (trigger == DreamTrigger::manual) setLastError(L10n::t(QStringLiteral("dream.err.needTags"), lang));
        setWeaving(false);
        co_return;
    }

    std::optional<DreamRecord> record;
    try {
        record = co_await DreamLLMWeaver::weave(*ingredients, trigger, lang, context);
    } catch (...) {
        // Whatever went wrong, the template weaver writes the dream; nothing is shown.
    }
    if (!stillHere()) co_return;
    if (!record) record = DreamWeaver::weave(*ingredients, trigger, lang, context);
    store(*record, tags);
    setWeaving(false);
}

void DreamEngine::store(const DreamRecord& record, const QList<TagStat>& tags)
{
    // The new dream goes first and an older one with the same id is left out, so ids stay unique
    // and firstUnread meets newer dreams before older ones.
    QList<DreamRecord> list{record};
    for (const DreamRecord& dream : std::as_const(m_dreams))
        if (dream.id != record.id) list.append(dream);
    setDreams(list);
    setLatest(record);
    // Starts the cool-down, while the tag count set next restarts growth from zero. Both must be
    // set before persist writes the state.
    m_state.lastDreamAt = record.createdAt;
    m_state.lastTagCount = uniqueTagCount(tags);
    persist();
    setLastMessage(L10n::t(QStringLiteral("msg.woven"), {record.dreamTitle}, m_context.ui()));
}

void DreamEngine::popLatest()
{
    if (!m_latest) return;
    DreamRecord copy = *m_latest;
    copy.archivedAt = DreamTime::format(m_context.now());
    // Edited as a copy: changing m_dreams in place would make setDreams find no difference and
    // emit nothing.
    QList<DreamRecord> list = m_dreams;
    const auto match = std::find_if(list.begin(), list.end(), [&copy](const DreamRecord& d) { return d.id == copy.id; });
    if (match != list.end()) *match = copy;
    setDreams(list);
    // The archived dream is now passed over, so the next unread one in the list surfaces, or none.
    setLatest(firstUnread());
    persist();
    setLastMessage(L10n::t(QStringLiteral("msg.popped"), m_context.ui()));
}

void DreamEngine::persist()
{
    DreamStore::saveDreams(m_dreams, m_root);
    DreamStore::saveState(m_state, m_root);
    DreamStore::saveConfig(m_config, m_root);
}

void DreamEngine::saveState() { DreamStore::saveState(m_state, m_root); }

std::optional<DreamRecord> DreamEngine::firstUnread() const
{
    const auto it = std::find_if(m_dreams.begin(), m_dreams.end(), [](const DreamRecord& d) { return !d.archivedAt; });
    if (it == m_dreams.end()) return std::nullopt;
    return *it;
}

qint64 DreamEngine::growth(const QList<TagStat>& tags) const
{
    // Deleted tags count as no growth: 8 tags against a baseline of 10 give 0, not -2.
    return std::max<qint64>(uniqueTagCount(tags) - m_state.lastTagCount, 0);
}

QDateTime DreamEngine::now() const { return m_context.now(); }

// Returns seconds. With an interval of 6 hours and a dream 2 hours ago, 21600 - 7200 leaves 14400.
// A missing or unreadable time gives 0, so it cannot block automatic dreams.
double DreamEngine::cooldownRemaining(const QDateTime& now) const
{
    if (!m_state.lastDreamAt) return 0;
    auto last = DreamTime::parse(*m_state.lastDreamAt);
    if (!last) last = parseLoose(*m_state.lastDreamAt);
    if (!last) return 0;
    const double elapsed = double(last->msecsTo(now)) / 1000.0;
    return std::max(double(m_config.bubbleIntervalHours) * 3600.0 - elapsed, 0.0);
}

bool DreamEngine::inQuietHours(const QDateTime& date) const
{
    // The quiet texts are local times of day, so the moment is moved to the clock's time zone
    // before comparing.
    const QTime local = date.toTimeZone(m_context.clock->timeZone()).time();
    const int m = local.hour() * 60 + local.minute();
    const int s = parseHm(m_config.quietStart);
    const int e = parseHm(m_config.quietEnd);
    // Equal ends mean the whole day, which also applies when both texts are unreadable, since each
    // then parses to 0.
    if (s == e) return true;
    if (s < e) return s <= m && m < e;
    // The span crosses midnight: 23:00 to 06:00 is 1380 to 360, so 02:00, minute 120, is inside
    // through the second test.
    return m >= s || m < e;
}

// Gives minutes since midnight: "07:30" is 450, "25:70" is clamped to 1439, and text without two
// numeric parts is 0. Parts after the second are ignored.
int DreamEngine::parseHm(const QString& text)
{
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() < 2) return 0;
    const auto hour = decimal(pieces[0]);
    const auto minute = decimal(pieces[1]);
    if (!hour || !minute) return 0;
    return static_cast<int>(std::clamp<qint64>(*hour, 0, 23) * 60 + std::clamp<qint64>(*minute, 0, 59));
}

std::optional<QDateTime> DreamEngine::parseLoose(const QString& text)
{
    QString candidate = text;
    // Blanks are replaced only when no T is present, so a time already in that form is left alone.
    if (!candidate.contains(u'T')) candidate.replace(u' ', u'T');
    if (auto date = DreamTime::parse(candidate)) return date;
    // Tried last, so a zone given in the text wins and UTC is assumed only when the text fails to
    // parse without it.
    return DreamTime::parse(candidate + u'Z');
}

int DreamEngine::uniqueTagCount(const QList<TagStat>& tags)
{
    QSet<QString> names;
    // Lowercased, so "Sea" and "sea" count as one tag.
    for (const TagStat& tag : tags) names.insert(Text::lowercased(tag.name));
    return static_cast<int>(names.size());
}
