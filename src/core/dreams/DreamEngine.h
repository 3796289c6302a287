#pragma once

#include "dreams/DreamConfig.h"
#include "dreams/DreamContext.h"
#include "dreams/DreamRecord.h"
#include "dreams/DreamStateFile.h"
#include "dreams/DreamTrigger.h"
#include "l10n/AppLanguage.h"
#include "vault/TagStat.h"
#include "vault/VaultFile.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The dreams of the open workspace: the list, the one unread dream on the canvas, the settings
// and the trigger state, read from and written to the dream files under `root`. It has no timer
// and watches nothing: the host sets the root and reloads, asks for automatic weaves when the
// file list changes, and the toolbar, menu and dream views call its actions. Main thread only.
//
// A weave continues in a task on the main thread; while it waits for the embeddings or the
// model, everything else may happen. Its dream goes to the front of the list of that moment,
// but only when the root is still the one it started under: a weave whose workspace went away
// is dropped without a word, so one workspace's tags never land among another's dreams.
class DreamEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<DreamRecord> dreams READ dreams WRITE setDreams NOTIFY dreamsChanged)
    Q_PROPERTY(std::optional<DreamRecord> latest READ latest WRITE setLatest NOTIFY latestChanged)
    Q_PROPERTY(DreamConfig config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(bool weaving READ weaving WRITE setWeaving NOTIFY weavingChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<QString> lastMessage READ lastMessage WRITE setLastMessage NOTIFY lastMessageChanged)

public:
    // Defaults in memory, the default workspace as root; reads nothing.
    explicit DreamEngine(DreamContext context = DreamContext::system(), QObject* parent = nullptr);
    ~DreamEngine() override;
    // The one engine of the process, on the system clock and random source.
    static DreamEngine& shared();

    // Every dream of the workspace, newest first.
    QList<DreamRecord> dreams() const { return m_dreams; }
    void setDreams(const QList<DreamRecord>& value);
    // The unread dream shown on the canvas and in the reader.
    std::optional<DreamRecord> latest() const { return m_latest; }
    void setLatest(const std::optional<DreamRecord>& value);
    // The settings the dream panel edits; saveConfig() clamps and stores them.
    DreamConfig config() const { return m_config; }
    void setConfig(const DreamConfig& value);
    // A weave task is running.
    bool weaving() const { return m_weaving; }
    void setWeaving(bool value);
    // The last failure and the last confirmation, for display.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString>& value);
    std::optional<QString> lastMessage() const { return m_lastMessage; }
    void setLastMessage(const std::optional<QString>& value);

    // The workspace whose ".plivet" holds the dream files; set by the host before reload().
    QString root() const { return m_root; }
    void setRoot(const QString& root);

    // Reads the three dream files of the root. Weaving and the two texts keep their values.
    void reload();
    // Clamps the settings, stores them and confirms.
    void saveConfig();
    // Starts a weave and returns at once. Automatic triggers first check their conditions
    // (enabled, no unread dream for the quiet window, cool-down over, enough growth); a manual
    // one always weaves, also while another weave runs.
    void weave(DreamTrigger trigger, const QList<TagStat>& tags, const QList<VaultFile>& files);
    // One check of the two automatic triggers. Every check that weaves nothing records the
    // current number of distinct tags, so the threshold measures growth since the last check.
    void maybeAutoWeave(const QList<TagStat>& tags, const QList<VaultFile>& files);
    // Marks the unread dream read; the next unread one, if any, becomes latest.
    void popLatest();
    // Writes the unread dream as Markdown under "dreams" at a free name, then pops it. A failed
    // write leaves everything as it was and shows the failure.
    void archiveLatest();

    // The time on the engine's clock: the instant its cool-down and quiet window are read at.
    QDateTime now() const;
    // Seconds before the next automatic dream may start; 0 without a readable last dream time.
    double cooldownRemaining(const QDateTime& now) const;
    // Whether the local time of day of `date` lies in the quiet window (the whole day when start
    // equals end; the window may wrap past midnight).
    bool inQuietHours(const QDateTime& date) const;

    // "HH:mm" to minutes after midnight, clamped into the day; 0 for anything unreadable.
    static int parseHm(const QString& text);
    // A stored time written with a space for "T" or without a zone (taken as UTC).
    static std::optional<QDateTime> parseLoose(const QString& text);
    // The number of distinct tag names, ignoring case.
    static int uniqueTagCount(const QList<TagStat>& tags);

Q_SIGNALS:
    void dreamsChanged();
    void latestChanged();
    void configChanged();
    void weavingChanged(bool weaving);
    void lastErrorChanged();
    void lastMessageChanged();

private:
    QCoro::Task<void> runWeave(QList<TagStat> tags, QList<VaultFile> files, DreamTrigger trigger, AppLanguage lang);
    // Stores a woven dream: front of the list, latest, state, files, message.
    void store(const DreamRecord& record, const QList<TagStat>& tags);
    void persist();
    void saveState();
    std::optional<DreamRecord> firstUnread() const;
    qint64 growth(const QList<TagStat>& tags) const;

    DreamContext m_context;
    QList<DreamRecord> m_dreams;
    std::optional<DreamRecord> m_latest;
    DreamConfig m_config;
    bool m_weaving = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_lastMessage;
    QString m_root;
    DreamStateFile m_state;
};
