#pragma once

#include "l10n/AppLanguage.h"
#include "l10n/RelaunchOffer.h"

#include <QObject>
#include <QString>

#include <memory>

// The user's choice of interface language for the whole process: one of the nine languages or
// the system's. The choice of this run is fixed when the store is created; a new choice is kept
// as pending for the next start, the per-application "AppleLanguages" list is updated, and a
// relaunch is offered. Lives on the main thread; settings go through Defaults::shared().
class LanguageStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppLanguage language READ language CONSTANT)
    Q_PROPERTY(bool isSystemDefault READ isSystemDefault CONSTANT)
    Q_PROPERTY(bool pendingMenuSyncNotice READ pendingMenuSyncNotice WRITE setPendingMenuSyncNotice NOTIFY
                   pendingMenuSyncNoticeChanged)

public:
    static constexpr const char* kChoiceKey = "appLanguage";
    static constexpr const char* kLegacyChoiceKey = "plivet.language";
    static constexpr const char* kPendingKey = "appLanguagePending";
    static constexpr const char* kAppleLanguagesKey = "AppleLanguages";
    static constexpr const char* kSystemChoice = "system";

    // Applies a pending choice and settles the choice of this run.
    explicit LanguageStore(QObject* parent = nullptr);
    static LanguageStore& shared();

    // The interface language of this run (the detected one when following the system).
    AppLanguage language() const { return m_language; }
    bool isSystemDefault() const { return m_isSystemDefault; }

    // Raised at creation when the menus of this run are not yet in the chosen language's list;
    // the main window clears it when it shows its notice.
    bool pendingMenuSyncNotice() const { return m_pendingMenuSyncNotice; }
    void setPendingMenuSyncNotice(bool value);

    // Record a choice for the next start and offer a relaunch; choosing what this run already
    // shows does nothing.
    void setLanguage(AppLanguage lang);
    void useSystemLanguage();

    // "Follow system (<native name of the detected language>)" in this run's language; detects anew
    // on every call.
    QString systemEntryTitle() const;
    // systemEntryTitle() when following the system, else the native name of `language`.
    QString currentLanguageTitle() const;

    // Starts a new instance of the program and quits this one; false when the program's own
    // executable cannot be found (the pending choice then applies at the next start).
    static bool relaunchApp();

    // Who asks the relaunch question; without one, a new choice just waits for the next start.
    void setRelaunchOffer(std::shared_ptr<RelaunchOffer> offer) { m_offer = std::move(offer); }

Q_SIGNALS:
    void pendingMenuSyncNoticeChanged(bool value);

private:
    void persist();
    void syncAppleLanguages();
    void promptRelaunchChoice();

    AppLanguage m_language = AppLanguage::en;
    bool m_isSystemDefault = true;
    bool m_pendingMenuSyncNotice = false;
    std::shared_ptr<RelaunchOffer> m_offer;
};
