/*
 * Test doubles for the relaunch question, the folder opener and the system's language source,
 * which record calls or give scripted answers without a dialog or the real system settings. The
 * language source is shared state, so a guard object installs it and its destructor takes it out
 * again.
 */
#pragma once

#include "l10n/RelaunchOffer.h"
#include "l10n/SystemLanguageSource.h"
#include "vault/FolderOpener.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// Answers the relaunch question with "later" and remembers that it was asked.
class RecordingRelaunchOffer : public RelaunchOffer {
public:
    bool offerRelaunch(const Texts& texts) override
    {
        asked.append(texts);
        return false;
    }
    QList<Texts> asked;
};

// Notes each path in the order asked and opens nothing.
class RecordingFolderOpener : public FolderOpener {
public:
    void openFolder(const QString& path) override { opened.append(path); }
    QStringList opened;
};

// System language preferences scripted by a test, installed for the lifetime of the object.
class ScriptedSystemLanguages : public SystemLanguageSource {
public:
    explicit ScriptedSystemLanguages(QStringList preferred) : m_preferred(std::move(preferred)) {}
    // No global list is reported, so a test scripts the preferred list alone.
    std::optional<QStringList> globalAppleLanguages() const override { return std::nullopt; }
    QStringList preferredLanguages() const override { return m_preferred; }

private:
    QStringList m_preferred;
};

// Guards do not nest: the destructor sets the shared source to null and does not bring back an
// earlier one.
class SystemLanguagesInstalled {
public:
    explicit SystemLanguagesInstalled(QStringList preferred)
    {
        SystemLanguageSource::setShared(std::make_shared<ScriptedSystemLanguages>(std::move(preferred)));
    }
    ~SystemLanguagesInstalled() { SystemLanguageSource::setShared(nullptr); }
    SystemLanguagesInstalled(const SystemLanguagesInstalled&) = delete;
    SystemLanguagesInstalled& operator=(const SystemLanguagesInstalled&) = delete;
};
