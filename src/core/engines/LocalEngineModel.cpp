/*
 * Stands between a view of the local engines and the stores, probes and downloads behind it. Probe
 * results and pull progress live in one State value, changed through update(); the chosen runtime,
 * models and addresses stay in LLMSettingsStore, changed through change(). appear() clears the
 * State, starts the timer and begins a first refresh, and disappear() stops the timer and makes
 * late answers to that refresh void. The view listens to changed() and then asks the query methods
 * again, which compute their answers from the State and the stores.
 */
#include "engines/LocalEngineModel.h"

#include "engines/AIServiceManager.h"
#include "engines/AppleSystemChat.h"
#include "engines/EmbedPull.h"
#include "engines/KeepAlive.h"
#include "engines/LLMSettingsStore.h"
#include "engines/LocalInferenceProvider.h"
#include "engines/MLXModelStore.h"
#include "foundation/ByteCount.h"
#include "foundation/PlivetError.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "platform/LocalServerApp.h"

#include <QLocale>

namespace {

const QString kApple = QStringLiteral("apple");
const QString kMLX = QStringLiteral("mlx");
const QString kServer = QStringLiteral("openai");

}  // namespace

std::shared_ptr<LocalEngineModel> LocalEngineModel::create(AppLanguage lang)
{
    return create(lang, MLXModelStore::shared());
}

std::shared_ptr<LocalEngineModel> LocalEngineModel::create(AppLanguage lang, MLXModelStore& mlx)
{
    // shared_from_this(), used by the timer, appear() and the start methods, needs an object
    // already owned by a shared_ptr; this factory provides that owner.
    return std::shared_ptr<LocalEngineModel>(new LocalEngineModel(lang, mlx));
}

LocalEngineModel::LocalEngineModel(AppLanguage lang, MLXModelStore& mlx) : m_lang(lang), m_mlx(mlx)
{
    // Only the interval is set here; the timer runs from appear() to disappear().
    m_tick.setInterval(kTickMs);
    // The owning pointer goes along with the task because probeTick() uses this again after its
    // co_await.
    connect(&m_tick, &QTimer::timeout, this, [this] { keepAlive(shared_from_this(), probeTick()); });
    connect(&LLMSettingsStore::shared(), &LLMSettingsStore::settingsChanged, this,
            &LocalEngineModel::onSettingsChanged);
    // A braced list in a range-for has a single element type, so a signal added here must have the
    // same signature as the others.
    for (auto signal : {&MLXModelStore::downloadProgressChanged, &MLXModelStore::downloadingFileChanged,
                        &MLXModelStore::lastErrorChanged, &MLXModelStore::downloadEnded})
        connect(&m_mlx, signal, this, &LocalEngineModel::changed);
}

LocalEngineModel::~LocalEngineModel() = default;

LLMSettings LocalEngineModel::settings() const { return LLMSettingsStore::shared().settings(); }

QString LocalEngineModel::runtime() const { return settings().localChatRuntime; }

template <class Change>
void LocalEngineModel::update(Change change)
{
    // Works on a copy and compares, so a tick that finds the server as before emits nothing. The
    // new state is in place before the signal, so slots read it and not the old one.
    State next = m_state;
    change(next);
    if (next == m_state) return;
    m_state = std::move(next);
    Q_EMIT changed();
}

// --- Being shown ------------------------------------------------------------------------------

void LocalEngineModel::appear()
{
    // A repeated call would otherwise wipe the State and start a second refresh.
    if (m_shown) return;
    m_shown = true;
    // Names this showing. The first refresh carries the number along and gives up once it no
    // longer matches.
    const quint64 appearance = ++m_appearance;
    // Must be recorded before appearTask() runs: ensureRuntimeDefault() may save another runtime,
    // and onSettingsChanged() compares against this value.
    m_observedRuntime = runtime();
    // Drops notes, errors and model lists of an earlier showing; localModelsProbed has to be
    // earned again.
    update([](State& s) { s = State(); });
    m_tick.start();
    appearTask(shared_from_this(), appearance);
}

void LocalEngineModel::disappear()
{
    if (!m_shown) return;
    m_shown = false;
    // The flag alone is not enough. Counting from 0, a first appear() gives 1, disappear() 2 and
    // the next appear() 3; a task still holding 1 finds m_shown true again but is stopped by the
    // number.
    ++m_appearance;
    m_tick.stop();
}

void LocalEngineModel::setTickInterval(int ms) { m_tick.setInterval(ms); }

int LocalEngineModel::tickInterval() const { return m_tick.interval(); }

// Taking self by value keeps the object alive in the coroutine frame until the task ends, even if
// the view lets go of it meanwhile.
QCoro::Task<void> LocalEngineModel::appearTask(std::shared_ptr<LocalEngineModel> self, quint64 appearance)
{
    co_await LLMSettingsStore::shared().ensureRuntimeDefault();
    // The view may have been hidden during the wait, or hidden and shown again, in which case the
    // newer task does the work.
    if (!self->stillAppearing(appearance)) co_return;
    co_await self->refresh(appearance);
}

bool LocalEngineModel::stillAppearing(const std::optional<quint64>& appearance) const
{
    // Without a number the caller is not tied to a showing, and its results are accepted even when
    // the view is hidden.
    return !appearance || (m_shown && *appearance == m_appearance);
}

void LocalEngineModel::onSettingsChanged()
{
    // Sent for each published change, shown or not, because the query methods read the settings
    // directly.
    Q_EMIT changed();
    if (!m_shown) return;
    const QString now = runtime();
    if (now == m_observedRuntime) return;
    // Stored before the refresh starts, so further changes to other settings do not start it
    // again.
    m_observedRuntime = now;
    keepAlive(shared_from_this(), refreshLocal());
}

// --- Operations -------------------------------------------------------------------------------

QCoro::Task<void> LocalEngineModel::refreshLocal() { return refresh(std::nullopt); }

// Publishes in two steps, reachability first and the model list second, so the status need not
// wait for the list. The appearance is checked after each co_await, before anything is written.
QCoro::Task<void> LocalEngineModel::refresh(std::optional<quint64> appearance)
{
    const bool online = co_await AIServiceManager::shared().probeEmbedRuntime();
    if (!stillAppearing(appearance)) co_return;
    const bool installed = LocalServerApp::isInstalled();
    // Read after the wait, so that a runtime changed meanwhile is the one judged.
    const bool apple = runtime() == kApple;
    const std::optional<QString> reason = apple ? AppleSystemChat::unavailabilityReasonKey() : std::nullopt;
    update([&](State& s) {
        s.embedRuntimeOnline = online;
        s.embedInstalled = installed;
        s.appleReason = reason;
        // With the Apple runtime, online means the system model is available, whatever the server
        // does; embedRuntimeOnline still tells about the server.
        s.localOnline = apple ? !reason.has_value() : online;
    });
    const QStringList models = co_await LocalInferenceProvider::availableModels();
    if (!stillAppearing(appearance)) co_return;
    update([&](State& s) {
        s.localModels = models;
        // Tells an empty list that was really read from one not read yet; missing() and
        // showsNoModels() depend on it.
        s.localModelsProbed = true;
    });
}

QCoro::Task<void> LocalEngineModel::probeTick()
{
    const bool online = co_await AIServiceManager::shared().probeEmbedRuntime();
    update([&](State& s) {
        s.embedRuntimeOnline = online;
        // For the Apple runtime the value set by refresh() stays, since this probe says nothing
        // about the system model.
        if (runtime() != kApple) s.localOnline = online;
    });
}

QCoro::Task<void> LocalEngineModel::refreshModelList()
{
    const QStringList models = co_await LocalInferenceProvider::availableModels();
    update([&](State& s) {
        s.localModels = models;
        s.localModelsProbed = true;
    });
}

QCoro::Task<void> LocalEngineModel::applyRecommendedConfig()
{
    const LocalInferenceProvider::Recommendation r = co_await LocalInferenceProvider::recommendModels();
    // The list is published even when no model can be recommended.
    update([&](State& s) {
        s.localModels = r.installedModels;
        s.localModelsProbed = true;
    });
    // Without a chat model the stored names are left alone and only the note changes.
    if (!r.chatModel) {
        update([this](State& s) {
            s.autoConfigNote = L10n::t(QStringLiteral("settings.autoConfigNone"), m_lang);
            s.autoConfigMissingEmbed = false;
        });
        co_return;
    }
    // Each pick is saved on its own, so listeners may see the new chat model together with the old
    // embedding model.
    setLocalChatModel(*r.chatModel);
    if (r.embedModel) {
        setLocalEmbedModel(*r.embedModel);
        update([&](State& s) {
            s.autoConfigMissingEmbed = false;
            s.autoConfigNote =
                L10n::t(QStringLiteral("settings.autoConfigPicked"), {*r.chatModel, *r.embedModel}, m_lang);
        });
    } else {
        update([&](State& s) {
            // The stored embedding name stays unchanged here; the flag records that none was
            // found.
            s.autoConfigMissingEmbed = true;
            s.autoConfigNote = L10n::t(QStringLiteral("settings.autoConfigNoEmbed"), {*r.chatModel}, m_lang);
        });
    }
}

QCoro::Task<void> LocalEngineModel::pullRecommendedEmbed()
{
    update([](State& s) {
        s.embedPullError.reset();
        // A progress of 0.0 is a value, not an absence, so recommendRow() reports pulling from
        // this moment.
        s.embedPullProgress = 0.0;
    });
    // Sets the error and ends the progress in one update, so listeners never see a failed pull
    // that still seems to run.
    const auto fail = [this](const QString& text) {
        update([&text](State& s) {
            s.embedPullError = text;
            s.embedPullProgress.reset();
        });
    };
    const QString address = EmbedPull::address(settings().localBaseURL);
    const QUrl url(address, QUrl::StrictMode);
    // A relative text such as "localhost/x" is valid for QUrl but has no scheme and no host, hence
    // the separate tests.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        fail(QStringLiteral("bad URL: ") + address);
        co_return;
    }
    // The address may have changed since the last probe: nothing leaves the machine or the LAN.
    try {
        LocalInferenceProvider::assertLocalOnly();
    } catch (const PlivetError& refusal) {
        fail(refusal.localizedDescription(m_lang));
        co_return;
    }
    const EmbedPull::Result result = co_await EmbedPull::run(
        url, [this](double progress) { update([progress](State& s) { s.embedPullProgress = progress; }); }, m_lang);
    if (result.error) {
        fail(*result.error);
        co_return;
    }
    // A result may carry neither an error nor success; the setting is then kept and the list is
    // still read again.
    if (result.succeeded) {
        if (const auto name = EmbedPull::nameAfterSuccess(settings().localEmbedModel)) setLocalEmbedModel(*name);
    }
    const QStringList models = co_await LocalInferenceProvider::availableModels();
    update([&](State& s) {
        s.localModels = models;
        s.localModelsProbed = true;
        // Cleared together with the new list, so the row can go straight from pulling to
        // installed. Clearing it before the wait above would let it fall back to offer for a
        // moment.
        s.embedPullProgress.reset();
    });
}

void LocalEngineModel::startRefreshModelList() { keepAlive(shared_from_this(), refreshModelList()); }

void LocalEngineModel::startApplyRecommendedConfig() { keepAlive(shared_from_this(), applyRecommendedConfig()); }

void LocalEngineModel::startPull() { keepAlive(shared_from_this(), pullRecommendedEmbed()); }

bool LocalEngineModel::launchServer() { return LocalServerApp::launch(); }

void LocalEngineModel::startMLXDownload()
{
    const LLMSettings s = settings();
    // An old error would make mlxStatus() report failed whenever no progress is present.
    m_mlx.setLastError(std::nullopt);
    m_mlx.download(s.localMLXModel, s.localMLXMirror);
}

void LocalEngineModel::cancelMLXDownload() { m_mlx.cancelDownload(); }

// --- Settings ---------------------------------------------------------------------------------

template <class Edit>
void LocalEngineModel::change(Edit edit)
{
    // Starts from the store's current value, so fields the edit does not touch keep their latest
    // state. save() then publishes, which leads back to onSettingsChanged() and changed() if
    // something differs.
    LLMSettings s = settings();
    edit(s);
    LLMSettingsStore::shared().save(s);
}

void LocalEngineModel::setRuntime(const QString& runtime)
{
    // While the view is shown, a different runtime also starts a full refresh through
    // onSettingsChanged().
    change([&](LLMSettings& s) { s.localChatRuntime = runtime; });
}

void LocalEngineModel::setLocalBaseURL(const QString& value)
{
    change([&](LLMSettings& s) { s.localBaseURL = value; });
}

void LocalEngineModel::setLocalChatModel(const QString& name)
{
    change([&](LLMSettings& s) { s.localChatModel = name; });
}

void LocalEngineModel::setLocalEmbedModel(const QString& name)
{
    change([&](LLMSettings& s) { s.localEmbedModel = name; });
}

void LocalEngineModel::setMLXModel(const QString& id)
{
    change([&](LLMSettings& s) { s.localMLXModel = id; });
}

void LocalEngineModel::setMLXMirror(const QString& address)
{
    change([&](LLMSettings& s) { s.localMLXMirror = address; });
}

// --- What to show -----------------------------------------------------------------------------

bool LocalEngineModel::shows(Item item) const
{
    const QString r = runtime();
    const bool apple = r == kApple;
    const bool mlx = r == kMLX;
    switch (item) {
    case Item::header:
    case Item::status:
    case Item::embedModel:
    case Item::embedHint:
        return true;
    case Item::embedRuntime:
        return apple || mlx;
    case Item::address:
    case Item::tools:
        return !apple;
    case Item::chatModel:
        // A stored runtime that is none of the three known texts is treated like the server here,
        // but the hints below ask for the exact text "openai".
        return !apple && !mlx;
    case Item::mlxModel:
        return mlx;
    case Item::recommendation:
        // The second test keeps the row, with its progress, in view if the server stops answering
        // during a pull.
        return m_state.embedRuntimeOnline || m_state.embedPullProgress.has_value();
    case Item::missingChatModel:
        return !apple && !mlx && missingChatModel().has_value();
    case Item::missingEmbedModel:
        return missingEmbedModel().has_value();
    case Item::modelHint:
    case Item::explanation:
        return r == kServer;
    }
    return false;
}

LocalEngineModel::Status LocalEngineModel::status() const
{
    // Anything other than "apple" and "mlx" counts as the server.
    const QString r = runtime();
    if (r == kApple) return m_state.appleReason ? Status::appleUnavailable : Status::appleReady;
    if (r == kMLX) return Status::mlx;
    return Status::server;
}

LocalEngineModel::RecommendRow LocalEngineModel::recommendRow() const
{
    // The order sets the precedence: a running pull hides an installed model, and an installed
    // model is reported even when the server is offline.
    if (m_state.embedPullProgress) return RecommendRow::pulling;
    if (EmbedPull::isInstalled(m_state.localModels)) return RecommendRow::installed;
    if (m_state.embedRuntimeOnline) return RecommendRow::offer;
    return RecommendRow::empty;
}

bool LocalEngineModel::showsNoModels() const
{
    return runtime() != kApple && m_state.localModelsProbed && m_state.localModels.isEmpty();
}

std::optional<LocalEngineModel::MissingModel> LocalEngineModel::missing(const QString& stored,
                                                                         const QStringList& alternatives) const
{
    const QString name = Text::trimmedWhitespaceAndNewlines(stored);
    // Reports nothing while the list is unread or empty, because absence could not be told from a
    // server that gave no list. With "llama3:8b" as the only installed model, a stored
    // "qwen2.5:7b" is reported; the comparison is exact, including letter case.
    if (!m_state.localModelsProbed || m_state.localModels.isEmpty() || name.isEmpty() ||
        m_state.localModels.contains(name))
        return std::nullopt;
    return MissingModel{name, alternatives};
}

std::optional<LocalEngineModel::MissingModel> LocalEngineModel::missingChatModel() const
{
    // The empty fallback keeps the missing name out of its own list of alternatives.
    return missing(settings().localChatModel, chatCandidates(m_state.localModels, QString()));
}

std::optional<LocalEngineModel::MissingModel> LocalEngineModel::missingEmbedModel() const
{
    return missing(settings().localEmbedModel, embedCandidates(m_state.localModels, QString()));
}

QStringList LocalEngineModel::chatChoices() const
{
    const QString stored = settings().localChatModel;
    // The stored name remains a choice even when it is not installed, so the current setting can
    // still be shown.
    return modelChoices(chatCandidates(m_state.localModels, stored), stored);
}

QStringList LocalEngineModel::embedChoices() const
{
    const QString stored = settings().localEmbedModel;
    return modelChoices(embedCandidates(m_state.localModels, stored), stored);
}

LocalEngineModel::MLXStatus LocalEngineModel::mlxStatus() const
{
    // Progress comes first and an error second, so a failed download is reported even if the
    // chosen model is on disk.
    if (m_mlx.downloadProgress()) return MLXStatus::downloading;
    if (m_mlx.lastError()) return MLXStatus::failed;
    if (MLXModelStore::isDownloaded(settings().localMLXModel)) return MLXStatus::ready;
    return MLXStatus::notDownloaded;
}

LocalEngineModel::MLXDownloadRow LocalEngineModel::mlxDownloadRow() const
{
    // Here the disk comes first, unlike in mlxStatus(): while another model downloads, the row can
    // say downloaded as the status says downloading.
    if (MLXModelStore::isDownloaded(settings().localMLXModel)) return MLXDownloadRow::downloaded;
    if (!m_mlx.downloadProgress()) return MLXDownloadRow::offer;
    return MLXDownloadRow::none;
}

QString LocalEngineModel::mlxReadyText() const
{
    // The size is formatted for the language of the texts, not for the system locale.
    const QLocale locale(AppLanguages::localeIdentifier(m_lang));
    const QString size = ByteCount::file(MLXModelStore::diskUsage(settings().localMLXModel), locale);
    return L10n::t(QStringLiteral("settings.mlx.ready"), {size}, m_lang);
}

QStringList LocalEngineModel::runtimes() { return {kServer, kApple, kMLX}; }

QStringList LocalEngineModel::chatCandidates(const QStringList& names, const QString& fallback)
{
    // Filters in two rounds. Embedding models and names containing "cloud" are dropped for good;
    // specialist models are dropped only if others remain. For {"qwen3:cloud"} and the fallback
    // "qwen2.5:7b", general is empty and the result is {"qwen2.5:7b"}.
    QStringList general;
    for (const QString& name : names)
        if (!LocalInferenceProvider::isEmbeddingName(name) && !Text::lowercased(name).contains(QLatin1String("cloud")))
            general.append(name);
    if (general.isEmpty()) return fallback.isEmpty() ? QStringList() : QStringList{fallback};
    QStringList preferred;
    for (const QString& name : std::as_const(general))
        if (!LocalInferenceProvider::isSpecialistName(name)) preferred.append(name);
    return preferred.isEmpty() ? general : preferred;
}

QStringList LocalEngineModel::embedCandidates(const QStringList& names, const QString& fallback)
{
    QStringList list;
    for (const QString& name : names)
        if (LocalInferenceProvider::isEmbeddingName(name)) list.append(name);
    // Unlike the chat list, the fallback is added whenever it is absent, and in front: no names
    // and "bge-m3" give {"bge-m3"}.
    if (!fallback.isEmpty() && !list.contains(fallback)) list.prepend(fallback);
    return list;
}

QStringList LocalEngineModel::modelChoices(const QStringList& candidates, const QString& current)
{
    QStringList choices = candidates;
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(current);
    // For {"a", "b"}, a current " c " gives {"c", "a", "b"}, while "b" leaves the list and its
    // order as they are.
    if (!trimmed.isEmpty() && !choices.contains(trimmed)) choices.prepend(trimmed);
    return choices;
}

// The cast cuts off rather than rounds: 0.999 gives 99, so 100 does not appear before the fraction
// reaches 1. Values outside 0 to 1 are not clamped.
int LocalEngineModel::percent(double fraction) { return static_cast<int>(fraction * 100.0); }
