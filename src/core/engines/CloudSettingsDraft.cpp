/*
 * An edit changes a copy of the draft and passes it through setDraft(), which emits changed() and
 * then lets identityMayHaveChanged() decide whether to list the models again. Automatic listing
 * runs from the single-shot timer through runAutomaticListing() to loadModels(), with a token that
 * a later change of address or key cancels. The connection test may reuse loadModels(), then
 * saves, sends its request and reports one status message. The coroutines read m_draft again after
 * a wait, because the user can go on editing meanwhile.
 */
#include "engines/CloudSettingsDraft.h"

#include "engines/KeepAlive.h"
#include "engines/LLMCatalog.h"
#include "engines/LLMProviderPreset.h"
#include "engines/LLMSettingsStore.h"
#include "engines/Outcome.h"
#include "engines/VaultAskerClient.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

namespace {

// What a key-less local server accepts; the draft itself keeps its empty key.
const QString kLocalStandInKey = QStringLiteral("ollama");
// Counted in graphemes, so the cut never splits a combined character.
constexpr int kReplyPreview = 80;

}  // namespace

std::shared_ptr<CloudSettingsDraft> CloudSettingsDraft::create(AppLanguage lang)
{
    return create(lang, LLMSettingsStore::shared());
}

std::shared_ptr<CloudSettingsDraft> CloudSettingsDraft::create(AppLanguage lang, LLMSettingsStore& store)
{
    // The constructor is private, which std::make_shared could not reach. Shared ownership is
    // required: shared_from_this() throws on an object that no shared_ptr holds.
    return std::shared_ptr<CloudSettingsDraft>(new CloudSettingsDraft(lang, store));
}

CloudSettingsDraft::CloudSettingsDraft(AppLanguage lang, LLMSettingsStore& store) : m_lang(lang), m_store(store)
{
    m_listingTimer.setSingleShot(true);
    m_listingTimer.setInterval(kListingDelayMs);
    connect(&m_listingTimer, &QTimer::timeout, this, &CloudSettingsDraft::runAutomaticListing);
}

CloudSettingsDraft::~CloudSettingsDraft() { stopAutomaticListing(); }

QString CloudSettingsDraft::text(const char* key, const QStringList& args) const
{
    return L10n::t(QString::fromLatin1(key), args, m_lang);
}

// --- State -------------------------------------------------------------------------------------

void CloudSettingsDraft::setDraft(const LLMSettings& draft)
{
    // Equal values end here, so a slot of changed() that writes the same value back does not start
    // a loop. The other setters keep the same rule.
    if (m_draft == draft) return;
    m_draft = draft;
    Q_EMIT changed();
    identityMayHaveChanged();
}

void CloudSettingsDraft::setModels(const QStringList& models)
{
    if (m_models == models) return;
    m_models = models;
    Q_EMIT changed();
}

void CloudSettingsDraft::listingStarted()
{
    // Only the first start and the last end emit. With two overlapping listings the count goes 0,
    // 1, 2, 1, 0, and changed() fires at the first and the last step.
    if (m_listingsRunning++ == 0) Q_EMIT changed();
}

void CloudSettingsDraft::listingEnded()
{
    if (--m_listingsRunning == 0) Q_EMIT changed();
}

void CloudSettingsDraft::setTesting(bool value)
{
    if (m_testing == value) return;
    m_testing = value;
    Q_EMIT changed();
}

void CloudSettingsDraft::setStatus(std::optional<QString> status)
{
    if (m_status == status) return;
    m_status = std::move(status);
    Q_EMIT changed();
}

// --- Editing -----------------------------------------------------------------------------------

void CloudSettingsDraft::hydrate()
{
    LLMSettings draft = m_store.settings();
    if (draft.isPlaceholderKey()) draft.apiKey = m_store.key(LLMProviderPreset::providerId(draft));
    const auto vendor = LLMProviderPreset::matchingVendor(draft);
    if (draft.usesCustomEndpoint && vendor) draft.usesCustomEndpoint = false;
    // Must come before apply(), which stashes the key of m_draft and builds on it.
    setDraft(draft);
    if (draft.usesCustomEndpoint || !draft.isPlaceholderKey() || vendor) return;
    apply(LLMProviderPreset::all().first(), false);
}

void CloudSettingsDraft::setBaseURL(const QString& url)
{
    LLMSettings draft = m_draft;
    draft.baseURL = url;
    setDraft(draft);
}

void CloudSettingsDraft::setApiKey(const QString& key)
{
    LLMSettings draft = m_draft;
    draft.apiKey = key;
    setDraft(draft);
}

void CloudSettingsDraft::setModel(const QString& model)
{
    LLMSettings draft = m_draft;
    draft.model = model;
    setDraft(draft);
}

std::optional<QString> CloudSettingsDraft::stashCurrentKey()
{
    QString error;
    if (m_store.stash(m_draft.apiKey, providerId(), &error, m_lang)) return std::nullopt;
    return error;
}

void CloudSettingsDraft::apply(const LLMProviderPreset& preset, bool announce)
{
    // Done first, because stashCurrentKey() reads both the key and the provider from m_draft,
    // which setDraft() replaces. It also precedes the key() read below, which may be for the same
    // provider.
    const auto refused = stashCurrentKey();
    LLMSettings draft = m_draft;
    draft.usesCustomEndpoint = false;
    draft.baseURL = preset.baseURL;
    draft.model = preset.model;
    draft.apiKey = m_store.key(preset.id);
    // Address, model and key arrive in one step, so there is one change of identity and no listing
    // with the new address and the old key.
    setDraft(draft);
    setModels({});
    // A key that was not kept must not pass for kept: that says more than the next step.
    if (refused) {
        setStatus(refused);
        return;
    }
    // A refused key is shown even without `announce`; hydrate() passes false so that opening the
    // window gives no hint.
    if (!announce) return;
    if (preset.id == QLatin1String("groq") && draft.apiKey.isEmpty())
        setStatus(text("llm.needGroqKey"));
    else
        setStatus(text("llm.presetHint", {preset.signupURL}));
}

void CloudSettingsDraft::applyCustom()
{
    const auto refused = stashCurrentKey();
    LLMSettings draft = m_draft;
    draft.usesCustomEndpoint = true;
    draft.baseURL.clear();
    draft.model.clear();
    draft.apiKey = m_store.key(LLMProviderPreset::custom().id);
    setDraft(draft);
    setModels({});
    // There is one status line, and the refusal takes precedence over the hint.
    setStatus(refused ? refused : text("llm.customHint"));
}

// --- Listing -----------------------------------------------------------------------------------

QString CloudSettingsDraft::listingIdentity() const
{
    // The model is left out, so choosing another one does not list again.
    return LLMSettings::trimmedBase(m_draft.baseURL) + QLatin1Char('|') + m_draft.apiKey;
}

void CloudSettingsDraft::startAutomaticListing()
{
    m_listingActive = true;
    m_listingIdentity = listingIdentity();
    m_listingTimer.start();
}

void CloudSettingsDraft::stopAutomaticListing()
{
    // Cleared first, so edits made afterwards, such as a running test switching the model, cannot
    // start the timer again.
    m_listingActive = false;
    m_listingTimer.stop();
    if (m_listingCancel) m_listingCancel->cancel();
    m_listingCancel.reset();
}

void CloudSettingsDraft::identityMayHaveChanged()
{
    if (!m_listingActive) return;
    const QString identity = listingIdentity();
    if (identity == m_listingIdentity) return;
    m_listingIdentity = identity;
    if (m_listingCancel) m_listingCancel->cancel();
    m_listingCancel.reset();
    // Restarting the timer delays the listing until typing pauses: edits at 0, 200 and 300 ms lead
    // to one listing at 700 ms.
    m_listingTimer.start();
}

void CloudSettingsDraft::runAutomaticListing()
{
    // Each run gets its own token. The member keeps a copy, through which a later edit cancels
    // exactly this run.
    const CancelToken cancel;
    m_listingCancel = cancel;
    keepAlive(shared_from_this(), loadModels(false, cancel));
}

LLMSettings CloudSettingsDraft::requestCopy() const
{
    LLMSettings copy = m_draft;
    if (copy.isLoopback() && copy.isPlaceholderKey()) copy.apiKey = kLocalStandInKey;
    return copy;
}

QCoro::Task<void> CloudSettingsDraft::loadModels(bool forcePick, CancelToken cancel)
{
    if (m_draft.usesCustomEndpoint) {
        setModels({});
        co_return;
    }
    LLMSettings copy = requestCopy();
    copy.apiKey = Text::trimmedWhitespaceAndNewlines(copy.apiKey);
    // Keeps a half-typed key from being sent: 7 characters after trimming empty the list, 8 start
    // a request. A loopback address is exempt from the length rule, not from needing a key.
    if (copy.apiKey.isEmpty() || (!copy.isLoopback() && Text::graphemeCount(copy.apiKey) < kMinListingKeyLength)) {
        setModels({});
        co_return;
    }

    listingStarted();
    const Outcome<QStringList> listed = co_await LLMCatalog::chatModels(copy, cancel);
    // Comes before the cancellation check, because a cancelled listing must also lower the count;
    // otherwise loadingModels() would stay true.
    listingEnded();
    if (cancel.isCancelled()) co_return;  // a newer listing speaks for the draft now
    if (!listed.ok()) {
        setModels({});
        co_return;
    }
    const QStringList& list = listed.value();
    setModels(list);
    // With nothing to pick from, the draft keeps its model.
    if (list.isEmpty()) co_return;
    // Read again: the user may have picked or typed a model meanwhile.
    if (!forcePick && list.contains(m_draft.model)) co_return;
    setModel(LLMCatalog::pick(m_draft.model, list));
}

void CloudSettingsDraft::startRefresh() { keepAlive(shared_from_this(), loadModels(false)); }

// --- Test and save -----------------------------------------------------------------------------

QCoro::Task<void> CloudSettingsDraft::testConnection()
{
    // The three mix-up checks return before anything is saved or sent, and leave the testing flag
    // untouched.
    if (m_draft.looksLikeWrongTencentHost()) {
        setStatus(text("llm.wrongTencent"));
        co_return;
    }
    if (m_draft.groqNeedsRealKey()) {
        setStatus(text("llm.needGroqKey"));
        co_return;
    }
    if (m_draft.keyDoesNotMatchHost()) {
        setStatus(text("llm.wrongKeyBrand"));
        co_return;
    }

    setTesting(true);
    setStatus(std::nullopt);
    // Awaited before saving, so that a model picked from the list is the one stored and tested.
    if (!m_draft.usesCustomEndpoint && m_models.isEmpty()) co_await loadModels(true);

    QString refusal;
    // A refusal does not stop the test. It is remembered and added to the final message.
    bool keyKept = m_store.saveCloudConfig(m_draft, &refusal, m_lang);
    const Outcome<LLMTestResult> outcome = co_await VaultAsker::test(requestCopy());
    setTesting(false);

    QString message;
    if (!outcome.ok()) {
        message = text("llm.testFail", {Errors::describe(outcome.error(), m_lang)});
    } else {
        const LLMTestResult& result = outcome.value();
        // The endpoint answered with another model than the draft names, so the draft takes that
        // model, the list gains it at the front if it is absent, and the result is saved again.
        if (result.model != m_draft.model) {
            setModel(result.model);
            if (!m_models.contains(result.model)) setModels(QStringList{result.model} + m_models);
            QString again;
            // The save stands left of && so that it runs even after an earlier refusal; in that
            // case the first refusal text is kept.
            if (!m_store.saveCloudConfig(m_draft, &again, m_lang) && keyKept) {
                keyKept = false;
                refusal = again;
            }
        }
        const QString reply = Text::graphemePrefix(result.reply, kReplyPreview);
        message = result.switched ? text("llm.autoSwitched", {result.model, reply}) : text("llm.testOk", {reply});
    }
    // The test says whether the endpoint answers; the refusal says the key was not kept.
    if (!keyKept) message += QLatin1Char('\n') + refusal;
    setStatus(message);
}

void CloudSettingsDraft::startTest()
{
    // A second click ends here: the task starts at once, and testConnection() sets the flag before
    // its first wait.
    if (m_testing) return;
    keepAlive(shared_from_this(), testConnection());
}

bool CloudSettingsDraft::save()
{
    QString refusal;
    if (m_store.saveCloudConfig(m_draft, &refusal, m_lang)) return true;
    setStatus(refusal);
    return false;
}

// --- What to show ------------------------------------------------------------------------------

QString CloudSettingsDraft::providerId() const { return LLMProviderPreset::providerId(m_draft); }

bool CloudSettingsDraft::isChipSelected(const LLMProviderPreset& preset) const
{
    // The custom chip follows the flag alone. A preset's chip needs the flag off, so a custom
    // draft with a preset's address selects only the custom one.
    if (preset.id == LLMProviderPreset::custom().id) return m_draft.usesCustomEndpoint;
    return !m_draft.usesCustomEndpoint && preset.matchesVendor(m_draft);
}

QStringList CloudSettingsDraft::pickerModels() const
{
    // Listed "a", "b", suggested "b", "c" and current model "x" give "x", "a", "b", "c". A current
    // model already in the list keeps its place.
    QStringList list = m_models;
    if (const auto preset = LLMProviderPreset::matchingVendor(m_draft))
        for (const QString& id : preset->suggestedModels)
            if (!list.contains(id)) list.append(id);
    if (!m_draft.model.isEmpty() && !list.contains(m_draft.model)) list.prepend(m_draft.model);
    return list;
}

CloudSettingsDraft::ModelForm CloudSettingsDraft::modelForm() const
{
    // The order decides: a custom draft shows its field even while a listing runs, and a running
    // listing hides the picker. The free field remains when nothing is listed or suggested and the
    // draft names no model.
    if (m_draft.usesCustomEndpoint) return ModelForm::customField;
    if (loadingModels()) return ModelForm::loading;
    if (!pickerModels().isEmpty()) return ModelForm::picker;
    return ModelForm::freeField;
}

CloudSettingsDraft::Hint CloudSettingsDraft::hint() const
{
    // Tested before the loopback case, so a custom draft with a local address gets the custom
    // hint.
    if (m_draft.usesCustomEndpoint) return Hint::custom;
    if (m_draft.isLoopback()) return Hint::localServer;
    return Hint::none;
}

std::optional<QUrl> CloudSettingsDraft::keyPage() const
{
    if (m_draft.usesCustomEndpoint) return std::nullopt;
    const auto preset = LLMProviderPreset::matchingVendor(m_draft);
    if (!preset) return std::nullopt;
    // Strict mode makes a malformed address invalid, where the default mode would try to repair
    // it.
    const QUrl url(preset->signupURL, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}

bool CloudSettingsDraft::canRefresh() const { return !loadingModels() && !m_draft.isPlaceholderKey(); }

// A loopback address can be tested without a key because requestCopy() fills one in.
bool CloudSettingsDraft::canTest() const { return !m_testing && (m_draft.isLoopback() || !m_draft.isPlaceholderKey()); }
