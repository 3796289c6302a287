#include "l10n/LanguageStore.h"

#include "foundation/Defaults.h"
#include "l10n/L10n.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <optional>

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

LanguageStore::LanguageStore(QObject* parent) : QObject(parent)
{
    Defaults& defaults = Defaults::shared();
    const QString system = key(kSystemChoice);

    std::optional<QString> stored = defaults.string(key(kChoiceKey));
    if (!stored) {
        stored = defaults.string(key(kLegacyChoiceKey));
        if (stored) defaults.setString(key(kChoiceKey), *stored);
    }

    if (const auto pending = defaults.string(key(kPendingKey))) {
        defaults.remove(key(kPendingKey));
        if (*pending == system) {
            m_isSystemDefault = true;
            m_language = AppLanguages::detect();
            persist();
        } else if (const auto lang = AppLanguages::fromRawValue(*pending)) {
            m_isSystemDefault = false;
            m_language = *lang;
            persist();
        } else {
            // An unknown pending value: follow the system for this run only; the stored choice
            // stays and applies again at the next start.
            m_isSystemDefault = true;
            m_language = AppLanguages::detect();
        }
    } else if (const auto lang = stored ? AppLanguages::fromRawValue(*stored) : std::nullopt) {
        m_isSystemDefault = false;
        m_language = *lang;
    } else {
        m_isSystemDefault = true;
        m_language = AppLanguages::detect();
    }

    const std::optional<QStringList> wanted =
        m_isSystemDefault ? std::nullopt : std::optional<QStringList>(QStringList{AppLanguages::localeIdentifier(m_language)});
    const std::optional<QStringList> before = defaults.stringList(key(kAppleLanguagesKey));
    syncAppleLanguages();
    // The menus of this run were localised from the list found at start; they match when both say
    // the same (or both say nothing).
    const bool menusMatch = wanted ? before == wanted : !before.has_value();
    m_pendingMenuSyncNotice = !menusMatch;
}

LanguageStore& LanguageStore::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static LanguageStore* store = [] {
        auto* s = new LanguageStore;
        if (QCoreApplication* app = QCoreApplication::instance()) s->moveToThread(app->thread());
        return s;
    }();
    return *store;
}

void LanguageStore::setPendingMenuSyncNotice(bool value)
{
    if (m_pendingMenuSyncNotice == value) return;
    m_pendingMenuSyncNotice = value;
    Q_EMIT pendingMenuSyncNoticeChanged(value);
}

void LanguageStore::setLanguage(AppLanguage lang)
{
    if (m_isSystemDefault ? lang == AppLanguages::detect() : lang == m_language) return;
    Defaults& defaults = Defaults::shared();
    defaults.setString(key(kPendingKey), AppLanguages::rawValue(lang));
    defaults.setStringList(key(kAppleLanguagesKey), {AppLanguages::localeIdentifier(lang)});
    promptRelaunchChoice();
}

void LanguageStore::useSystemLanguage()
{
    if (m_isSystemDefault) return;
    Defaults& defaults = Defaults::shared();
    defaults.setString(key(kPendingKey), key(kSystemChoice));
    defaults.remove(key(kAppleLanguagesKey));
    promptRelaunchChoice();
}

QString LanguageStore::systemEntryTitle() const
{
    return L10n::t(QStringLiteral("lang.systemWith"), {AppLanguages::nativeName(AppLanguages::detect())}, m_language);
}

QString LanguageStore::currentLanguageTitle() const
{
    return m_isSystemDefault ? systemEntryTitle() : AppLanguages::nativeName(m_language);
}

bool LanguageStore::relaunchApp()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) return false;
    // Quit whether or not the new instance could start: the pending choice then applies at the
    // next manual start.
    QProcess::startDetached(program, {});
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

void LanguageStore::persist()
{
    Defaults::shared().setString(key(kChoiceKey),
                                 m_isSystemDefault ? key(kSystemChoice) : AppLanguages::rawValue(m_language));
}

void LanguageStore::syncAppleLanguages()
{
    Defaults& defaults = Defaults::shared();
    if (m_isSystemDefault)
        defaults.remove(key(kAppleLanguagesKey));
    else
        defaults.setStringList(key(kAppleLanguagesKey), {AppLanguages::localeIdentifier(m_language)});
}

void LanguageStore::promptRelaunchChoice()
{
    if (!m_offer) return;
    // In the language of the running interface, not the new one.
    const RelaunchOffer::Texts texts{
        L10n::t(QStringLiteral("lang.relaunchTitle"), m_language),
        L10n::t(QStringLiteral("lang.relaunchBody"), m_language),
        L10n::t(QStringLiteral("lang.relaunchNow"), m_language),
        L10n::t(QStringLiteral("lang.relaunchLater"), m_language),
    };
    if (m_offer->offerRelaunch(texts)) relaunchApp();
}
