#pragma once

#include "engines/LLMSettings.h"
#include "foundation/CancelToken.h"
#include "l10n/AppLanguage.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class LLMSettingsStore;
struct LLMProviderPreset;

// The cloud provider settings while the settings window edits them, without widgets: a copy of
// the stored settings that only the connection test and save() write back, the models the
// endpoint lists, and the status line. Switching provider stashes the outgoing key under its
// provider at once, so each provider gets its own key back when chosen again.
//
// Made as a shared object: a refresh or a test started from a button holds it and runs to its end
// (a test that switched models still saves) after the window is gone. Main thread only.
class CloudSettingsDraft : public QObject, public std::enable_shared_from_this<CloudSettingsDraft> {
    Q_OBJECT
public:
    // Which control the model block shows.
    enum class ModelForm { customField, loading, picker, freeField };
    // The hint under the address field.
    enum class Hint { none, custom, localServer };

    static constexpr int kListingDelayMs = 400;
    // A cloud key shorter than this is not sent to list models.
    static constexpr int kMinListingKeyLength = 8;

    static std::shared_ptr<CloudSettingsDraft> create(AppLanguage lang);
    static std::shared_ptr<CloudSettingsDraft> create(AppLanguage lang, LLMSettingsStore& store);
    ~CloudSettingsDraft() override;

    AppLanguage language() const { return m_lang; }
    const LLMSettings& draft() const { return m_draft; }
    const QStringList& models() const { return m_models; }
    // True while at least one listing runs (a refresh may overlap the automatic one).
    bool loadingModels() const { return m_listingsRunning > 0; }
    bool testing() const { return m_testing; }
    const std::optional<QString>& status() const { return m_status; }

    // --- Editing -------------------------------------------------------------------------

    // The stored settings, with the provider's stashed key in place of a missing one, a stale
    // custom flag cleared, and the first preset when there is neither a key nor a known vendor.
    void hydrate();
    void setBaseURL(const QString& url);
    void setApiKey(const QString& key);
    void setModel(const QString& model);
    // Switches to a preset: the outgoing key is stashed, the preset's address, model and stashed
    // key come in, the model list is dropped. `announce` says what to do next in the status line.
    void apply(const LLMProviderPreset& preset, bool announce);
    void applyCustom();

    // --- Model listing and test ----------------------------------------------------------

    // The identity of the automatic listing: the trimmed base, "|", the key as typed.
    QString listingIdentity() const;
    // Starts listing models 400 ms after the window opens and after each change of the identity;
    // a change cancels the listing under way and drops its result. Stopped when the window closes.
    void startAutomaticListing();
    void stopAutomaticListing();
    bool automaticListingPending() const { return m_listingTimer.isActive(); }

    // Lists the endpoint's models; with `forcePick`, or when the current model is not listed,
    // picks one of them. A failure leaves the list empty and says nothing.
    QCoro::Task<void> loadModels(bool forcePick, CancelToken cancel = CancelToken::none());
    // Checks the draft for known mix-ups, saves it, and asks the endpoint for one short reply.
    QCoro::Task<void> testConnection();
    // The buttons: each runs its operation and keeps the draft alive until it ends.
    void startRefresh();
    void startTest();

    // Stores the draft's cloud fields. False, with the reason in the status line, when the secret
    // store refused the key; the window then stays open.
    bool save();

    // --- What to show --------------------------------------------------------------------

    // "custom" for a custom draft or an address of no preset, else the matching preset's id.
    QString providerId() const;
    bool isChipSelected(const LLMProviderPreset& preset) const;
    // The listed models, then the matching preset's suggestions not yet listed, the current model
    // first when neither holds it.
    QStringList pickerModels() const;
    ModelForm modelForm() const;
    Hint hint() const;
    // The page where the matching preset's keys are made; none for a custom draft, an address of
    // no preset or a page address that does not parse.
    std::optional<QUrl> keyPage() const;
    bool canRefresh() const;
    bool canTest() const;

Q_SIGNALS:
    // The draft, the list, a flag or the status changed.
    void changed();

private:
    CloudSettingsDraft(AppLanguage lang, LLMSettingsStore& store);

    void setDraft(const LLMSettings& draft);
    void setModels(const QStringList& models);
    void listingStarted();
    void listingEnded();
    void setTesting(bool value);
    void setStatus(std::optional<QString> status);
    // Stashes the draft's key under its provider; the refusal text when the secret store refused.
    std::optional<QString> stashCurrentKey();
    void identityMayHaveChanged();
    void runAutomaticListing();
    // The draft as sent: a loopback address without a key asks with the local server's stand-in.
    LLMSettings requestCopy() const;
    QString text(const char* key, const QStringList& args = {}) const;

    AppLanguage m_lang;
    LLMSettingsStore& m_store;
    LLMSettings m_draft;
    QStringList m_models;
    int m_listingsRunning = 0;
    bool m_testing = false;
    std::optional<QString> m_status;

    bool m_listingActive = false;
    QString m_listingIdentity;
    QTimer m_listingTimer;
    std::optional<CancelToken> m_listingCancel;
};
