#pragma once

#include "agent/AgentAction.h"
#include "l10n/AppLanguage.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Clock;
class FileLauncher;
class NotificationCenter;
class SavePanel;

// Carries out one agent action that the user allowed on its card and answers with one text that
// becomes the assistant's turn; failures are answers too, nothing throws. Refuses to open or
// reveal executable types (known by name, by content or by an execute permission bit) and
// anything in system folders, and scripts that match a dangerous pattern; scripts run with a
// fixed environment, a deadline and an output cap. Main thread; scripts and their checks run on a
// worker thread.
class AgentExecutor {
public:
    // What the desktop provides; every part must outlive the executor.
    struct Parts {
        FileLauncher* files = nullptr;
        SavePanel* savePanel = nullptr;
        NotificationCenter* notifications = nullptr;
        const Clock* clock = nullptr;              // the system clock when none
        std::function<AppLanguage()> language;     // LanguageStore::shared() when none
    };

    explicit AgentExecutor(Parts parts);

    // The base of relative targets and the folder scripts run in (the workspace root); the home
    // folder when none. Set before every run.
    static std::optional<QString> workingDirectory();
    static void setWorkingDirectory(std::optional<QString> folder);

    static const QStringList& executableExtensions();
    static const QStringList& forbiddenPrefixes();
    // (label, ICU pattern), matched case-insensitively against the whole script.
    static const QList<QPair<QString, QString>>& blockedPatterns();

    QCoro::Task<QString> run(AgentAction action);

    // The target as a local path: a leading "~" is the home folder, an absolute path stays, and
    // anything else is taken inside the working directory. Dots are left alone.
    static QString resolvedURL(const QString& target);
    // The refusal text, or none when the path may be opened.
    static std::optional<QString> guardOpen(const QString& path, AppLanguage lang);

    QString open(const QString& target);
    QCoro::Task<QString> reveal(QString target);
    QString createDocument(const AgentAction& action);
    static QString sanitizedStem(const QString& title);

    QCoro::Task<QString> runScript(AgentAction action);
    // The label of the first dangerous pattern the script matches, or of the first whose search
    // could not finish; none when it is clean. Any thread.
    static std::optional<QString> blockedLabel(const QString& script);
    static QCoro::Task<QString> runShell(QString script, std::optional<QString> cwd, double timeout, AppLanguage lang);

    QCoro::Task<QString> notify(AgentAction action);
    // "today at HH:mm", "tomorrow at HH:mm" or "MM-dd HH:mm", in the time zone of `now`.
    static QString describe(const QDateTime& date, const QDateTime& now, AppLanguage lang);

private:
    AppLanguage language() const;
    QDateTime now() const;

    Parts m_parts;
};
