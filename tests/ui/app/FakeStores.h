#pragma once

#include "app/DreamEngineSeam.h"
#include "l10n/RelaunchOffer.h"
#include "l10n/SystemLanguageSource.h"
#include "vault/FolderOpener.h"

#include <QList>
#include <QString>

#include <memory>

// A dream engine that records what the shell asks of it.
class FakeDreams : public DreamEngineSeam {
public:
    bool weaving() const override { return m_weaving; }
    void setRoot(const QString& root) override { roots.append(root); }
    void reload() override { ++reloads; }
    void weaveManually(const QList<TagStat>& tags, const QList<VaultFile>& files) override
    {
        ++weaves;
        lastTags = tags;
        lastFiles = files;
    }

    void setWeaving(bool value)
    {
        if (m_weaving == value) return;
        m_weaving = value;
        Q_EMIT weavingChanged(value);
    }

    QStringList roots;
    int reloads = 0;
    int weaves = 0;
    QList<TagStat> lastTags;
    QList<VaultFile> lastFiles;

private:
    bool m_weaving = false;
};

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

class RecordingFolderOpener : public FolderOpener {
public:
    void openFolder(const QString& path) override { opened.append(path); }
    QStringList opened;
};

// System language preferences scripted by a test, installed for the lifetime of the object.
class ScriptedSystemLanguages : public SystemLanguageSource {
public:
    explicit ScriptedSystemLanguages(QStringList preferred) : m_preferred(std::move(preferred)) {}
    std::optional<QStringList> globalAppleLanguages() const override { return std::nullopt; }
    QStringList preferredLanguages() const override { return m_preferred; }

private:
    QStringList m_preferred;
};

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
