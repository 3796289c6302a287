/*
 * Moves engine settings between memory, the settings store and the secret store. load() builds a
 * complete value from defaults, stored texts and the stored key. save() goes the other way: it
 * publishes through setSettings() first, then writes the plain settings, then the key under two
 * items. Reads and writes of keys share the placeholder test, so such a word neither enters the
 * settings from the secret store nor gets written there.
 */
#include "engines/LLMSettingsStore.h"

#include "engines/LLMProviderPreset.h"
#include "foundation/Defaults.h"
#include "foundation/SecretStore.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"

#include <memory>

namespace {

const QString kBaseURL = QStringLiteral("plivet.llm.baseURL");
const QString kModel = QStringLiteral("plivet.llm.model");
const QString kCustomEndpoint = QStringLiteral("plivet.llm.customEndpoint");
const QString kLocalBaseURL = QStringLiteral("plivet.local.baseURL");
const QString kLocalChatModel = QStringLiteral("plivet.local.chatModel");
const QString kLocalEmbedModel = QStringLiteral("plivet.local.embedModel");
const QString kLocalChatRuntime = QStringLiteral("plivet.local.chatRuntime");
const QString kLocalMLXModel = QStringLiteral("plivet.local.mlxModel");
const QString kLocalMLXMirror = QStringLiteral("plivet.local.mlxMirror");

// load() compares the stored id with this one exactly; other model ids pass through unchanged.
const QString kRetiredMLXModel = QStringLiteral("mlx-community/Qwen3-4B-Instruct-4bit");
const QString kCurrentMLXModel = QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit");

std::unique_ptr<LLMSettingsStore>& sharedSlot()
{
    static std::unique_ptr<LLMSettingsStore> slot;
    return slot;
}

// A stored text replaces the default only when it is a non-empty string.
void readText(const QString& key, QString& field)
{
    const auto stored = Defaults::shared().string(key);
    if (stored && !stored->isEmpty()) field = *stored;
}

// The backend's own words may help the user; the key itself is never part of them.
bool writeSecret(const QString& item, const QString& value, QString* error, AppLanguage lang)
{
    QString detail;
    if (SecretStore::shared().write(item, value, &detail)) return true;
    if (error) *error = L10n::t(QStringLiteral("llm.keySaveFailed"), {detail}, lang);
    return false;
}

}  // namespace

// Loading in the initialiser sets the member directly, so construction emits no settingsChanged().
LLMSettingsStore::LLMSettingsStore(QObject* parent) : QObject(parent), m_settings(load()) {}

LLMSettingsStore& LLMSettingsStore::shared()
{
    auto& slot = sharedSlot();
    if (!slot) slot = std::make_unique<LLMSettingsStore>();
    return *slot;
}

// The new store is built, and so loaded, before the old one is destroyed. References from an
// earlier shared() dangle afterwards, and connections to the old store are gone.
void LLMSettingsStore::resetShared() { sharedSlot() = std::make_unique<LLMSettingsStore>(); }

QString LLMSettingsStore::activeKeyItem() { return QStringLiteral("plivet.llm.apiKey"); }

QString LLMSettingsStore::providerKeyItem(const QString& presetId) { return activeKeyItem() + QLatin1Char('.') + presetId; }

QString LLMSettingsStore::readKey(const QString& item)
{
    const auto stored = SecretStore::shared().read(item);
    if (!stored) return {};
    // Trimming comes before the test and the return, so a key stored with a trailing newline comes
    // back without it.
    const QString key = Text::trimmedWhitespaceAndNewlines(*stored);
    return LLMSettings::isPlaceholder(key) ? QString() : key;
}

LLMSettings LLMSettingsStore::load()
{
    LLMSettings s;
    readText(kBaseURL, s.baseURL);
    readText(kModel, s.model);
    s.usesCustomEndpoint = Defaults::shared().boolean(kCustomEndpoint).value_or(false);
    readText(kLocalBaseURL, s.localBaseURL);
    readText(kLocalChatModel, s.localChatModel);
    readText(kLocalEmbedModel, s.localEmbedModel);
    readText(kLocalChatRuntime, s.localChatRuntime);
    readText(kLocalMLXModel, s.localMLXModel);
    readText(kLocalMLXMirror, s.localMLXMirror);

    s.apiKey = readKey(activeKeyItem());
    // Needs s.baseURL, so it must stay after the reads above. Without an active key, a Groq base
    // falls back to the key kept under "plivet.llm.apiKey.groq".
    if (s.apiKey.isEmpty() && s.isGroqBase()) s.apiKey = readKey(providerKeyItem(QStringLiteral("groq")));

    // Moved on at load only; the next save stores the new id.
    if (s.localMLXModel == kRetiredMLXModel) s.localMLXModel = kCurrentMLXModel;
    return s;
}

void LLMSettingsStore::setSettings(const LLMSettings& settings)
{
    // Equal settings cause no signal, so a listener that writes back the same value does not start
    // a loop.
    if (m_settings == settings) return;
    // Assigned before the signal, so that slots calling settings() see the new value.
    m_settings = settings;
    Q_EMIT settingsChanged();
}

bool LLMSettingsStore::save(const LLMSettings& settings, QString* error, AppLanguage lang)
{
    LLMSettings copy = settings;
    // Only the published copy loses the placeholder; the caller's settings stay as they are.
    if (copy.isPlaceholderKey()) copy.apiKey.clear();
    setSettings(copy);

    Defaults& defaults = Defaults::shared();
    defaults.setString(kBaseURL, copy.baseURL);
    defaults.setString(kModel, copy.model);
    defaults.setBool(kCustomEndpoint, copy.usesCustomEndpoint);
    defaults.setString(kLocalBaseURL, copy.localBaseURL);
    defaults.setString(kLocalChatModel, copy.localChatModel);
    defaults.setString(kLocalEmbedModel, copy.localEmbedModel);
    // ensureRuntimeDefault() looks for this same key, so a save from elsewhere also settles the
    // runtime choice.
    defaults.setString(kLocalChatRuntime, copy.localChatRuntime);
    defaults.setString(kLocalMLXModel, copy.localMLXModel);
    defaults.setString(kLocalMLXMirror, copy.localMLXMirror);

    // An empty or placeholder key never erases or replaces a stored one.
    if (copy.isPlaceholderKey()) return true;
    const QString vendor = LLMProviderPreset::providerId(copy);
    const bool active = writeSecret(activeKeyItem(), copy.apiKey, error, lang);
    // Attempted even when the first write failed. The error pointer is passed on only after a
    // success, so that the text of the first failure is not overwritten.
    const bool perVendor = writeSecret(providerKeyItem(vendor), copy.apiKey, active ? error : nullptr, lang);
    return active && perVendor;
}

bool LLMSettingsStore::saveCloudConfig(const LLMSettings& settings, QString* error, AppLanguage lang)
{
    // Starts from the published settings, so local values in the argument are ignored.
    LLMSettings merged = m_settings;
    merged.baseURL = settings.baseURL;
    merged.apiKey = settings.apiKey;
    merged.model = settings.model;
    merged.usesCustomEndpoint = settings.usesCustomEndpoint;
    return save(merged, error, lang);
}

QString LLMSettingsStore::key(const QString& providerId) const { return readKey(providerKeyItem(providerId)); }

bool LLMSettingsStore::stash(const QString& key, const QString& providerId, QString* error, AppLanguage lang)
{
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(key);
    // Nothing to store is reported as success, and a key stored earlier for this vendor remains.
    if (LLMSettings::isPlaceholder(trimmed)) return true;
    return writeSecret(providerKeyItem(providerId), trimmed, error, lang);
}
