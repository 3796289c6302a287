/*
 * Turns one agent action into an effect on the desktop and a text answer. run() picks the branch
 * by kind: a path goes through resolvedURL(), guardOpen() and an existence test before the file
 * launcher gets it, and a script goes through blockedLabel() before runShell() starts it.
 * Documents are written where the save panel says, and reminders get their time from AgentReminder
 * before they reach the notification center. The working directory is one process-wide value that
 * path resolution and script runs share. Pattern checks and scripts occupy threads of a separate
 * pool while the coroutines await them.
 */
#include "agent/AgentExecutor.h"

#include "agent/AgentReminder.h"
#include "agent/FileLauncher.h"
#include "agent/SavePanel.h"
#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"
#include "extract/DocumentExtractor.h"
#include "extract/TextFileReader.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"
#include "platform/NotificationCenter.h"
#include "platform/ToolRunner.h"
#include "vault/LocalCalendar.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUuid>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

// The deadline runScript() passes on, and also what runShell() falls back to when its timeout is
// not a finite number.
constexpr double kScriptTimeoutSeconds = 15.0;
// Counted in graphemes after decoding, whereas the cap below counts raw bytes while the script
// runs. Output can therefore be shortened here without being reported as truncated.
constexpr qsizetype kOutputCharacters = 2000;
constexpr qint64 kOutputCapBytes = 64 * 1024;
// ICU's time limit, in steps of its match engine (each roughly a millisecond): far above what any
// real script needs, low enough that a search made to backtrack without end ends soon.
constexpr int kPatternTimeLimit = 2000;

// A local static, so the value exists before its first use whatever the order of static
// initialization. It is handed out by reference for both reading and writing, and no lock guards
// it, so it belongs to the main thread.
std::optional<QString>& workingDirectoryValue()
{
    static std::optional<QString> folder;
    return folder;
}

// A script may hold its thread until the deadline. With a pool of its own, that wait takes no
// thread from the global pool that other concurrent work uses.
Q_GLOBAL_STATIC(QThreadPool, scriptPool)

struct BlockedPattern {
    QString label;
    IcuRegex regex;
};

// Compiled once, on first use. blockedLabel() calls this from worker threads, which works because
// C++ makes the initialization of a local static thread-safe and the list stays constant
// afterwards. The order of blockedPatterns() is kept, since it decides which label is reported.
const QList<BlockedPattern>& compiledPatterns()
{
    static const QList<BlockedPattern> compiled = [] {
        QList<BlockedPattern> out;
        for (const auto& [label, source] : AgentExecutor::blockedPatterns())
            out.append({label, IcuRegex(source, IcuRegex::CaseInsensitive)});
        return out;
    }();
    return compiled;
}

// The path with symbolic links resolved and "." and ".." removed; a part that does not exist is
// kept as written below the deepest folder that does.
QString resolvingSymlinks(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A relative path is only cleaned: resolving it would depend on the current directory of the
    // process.
    if (!clean.startsWith(QLatin1Char('/'))) return clean;
    QString existing = clean;
    QStringList rest;
    while (true) {
        // canonicalFilePath() is empty for a path that does not exist, so the loop moves trailing
        // parts into `rest` until a folder resolves. With /home/a/link pointing to /data and no
        // new.txt in it, /home/a/link/new.txt gives rest = [new.txt], then /data, and the result
        // is /data/new.txt.
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            if (rest.isEmpty()) return canonical;
            return QDir::cleanPath(canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
        }
        if (existing == QLatin1String("/")) return clean;
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        rest.prepend(existing.mid(slash + 1));
        // The parent of "/x" is "/" and not the empty string; without this case the walk would
        // never reach the root test that ends it.
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Looks only at the last path component, so a dot in a folder name does not count. "a.tar.GZ"
// gives "gz", ".sh" gives "sh", and a name without a dot or ending in one gives an empty string.
QString lowercasedExtension(const QString& path)
{
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : Text::lowercased(name.mid(dot + 1));
}

bool mentionsDesktop(const QString& text)
{
    static const QStringList words{QStringLiteral("桌面"), QStringLiteral("desktop"), QStringLiteral("デスクトップ"),
                                   QStringLiteral("escritorio"), QStringLiteral("bureau"),
                                   QStringLiteral("schreibtisch")};
    // The text is lowercased before the search, so new words in the list must be lowercase too.
    const QString lowered = Text::lowercased(text);
    return std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return lowered.contains(w); });
}

// Types the desktop hands to an interpreter or runs itself rather than showing them: programs,
// scripts, installers and launchers. A file is asked about by its name and by its bytes, so that a
// renamed program or a script without an extension is known too.
bool desktopRunsType(const QMimeType& type)
{
    static const QStringList runnable{
        QStringLiteral("application/x-executable"),    QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),     QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-perl"),          QStringLiteral("application/x-python"),
        QStringLiteral("text/x-python"),               QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),          QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-desktop"),       QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msi"),           QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"), QStringLiteral("application/x-appimage")};
    // inherits() also accepts types derived from a listed one, so a subtype needs no entry of its
    // own.
    return std::any_of(runnable.cbegin(), runnable.cend(), [&](const QString& name) { return type.inherits(name); });
}

// One bit for owner, group or others is enough to count as executable, even if the current user
// could not run the file.
constexpr QFileDevice::Permissions kExecuteBits{QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther};

// A program (ELF) or a script that names its interpreter ("#!"), whatever the database makes of it.
bool startsLikeAProgram(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened counts as no program here; the name, type and permission tests
    // stand on their own.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4);
    // The literal is split because a hex escape takes every hex digit that follows: "\x7fELF"
    // would read the E as part of the number.
    return head.startsWith("\x7f" "ELF") || head.startsWith("#!");
}

// Whether the desktop would run the file instead of showing it: it is marked executable, or its
// type by name or by content is one of the runnable ones. Folders are shown, whatever their
// permission bits. `type` receives the runnable type when that was the reason.
bool desktopWouldRun(const QString& path, QMimeType* type)
{
    const QFileInfo info(path);
    if (info.isDir()) return false;
    const QMimeDatabase types;
    *type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The name alone is asked first. This needs no reading, and it also works for a path that does
    // not exist yet.
    if (desktopRunsType(*type)) return true;
    // Only regular files are read: a pipe would hold the guard up.
    if (!info.isFile()) {
        *type = QMimeType();
        // Pipes, sockets and devices are judged by their permission bits alone, and a missing file
        // is not runnable. The type is cleared above because it was not the reason, and
        // guardOpen() would otherwise take a suffix from it.
        return info.exists() && (info.permissions() & kExecuteBits);
    }
    *type = types.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (desktopRunsType(*type)) return true;
    *type = QMimeType();
    // These two reasons have no type to report, so `type` is already empty when they answer true.
    return (info.permissions() & kExecuteBits) || startsLikeAProgram(path);
}

// The script on a worker thread. (Built outside the coroutine: temporaries inside a co_await
// expression are not safe with every compiler this builds with.)
QFuture<ToolRunner::ScriptRun> startShell(const QString& script, const std::optional<QString>& cwd, double seconds)
{
    ToolRunner::ScriptOptions options;
    // A folder that is set but empty counts as none, the same rule as in resolvedURL().
    options.workingDirectory = cwd && !cwd->isEmpty() ? *cwd : QDir::homePath();
    // A fixed list instead of the application's own variables, so what a script finds on its PATH
    // does not depend on how the application was started.
    options.environment = QStringList{QStringLiteral("PATH=/usr/bin:/bin:/usr/sbin:/sbin"),
                                      QStringLiteral("HOME=") + QDir::homePath(), QStringLiteral("LANG=en_US.UTF-8")};
    // Seconds become whole milliseconds, 15.0 giving 15000. runShell() has limited the value
    // before, which keeps the rounding within range.
    options.deadline = std::chrono::milliseconds(std::llround(seconds * 1000));
    options.outputCap = kOutputCapBytes;
    // The lambda holds copies of the script and the options, because it may run after this
    // function has returned.
    return QtConcurrent::run(scriptPool(), [script, options] { return ToolRunner::runScript(script, options); });
}

}  // namespace

AgentExecutor::AgentExecutor(Parts parts) : m_parts(std::move(parts))
{
    // These three are used later without a null test. Q_ASSERT checks them in debug builds only,
    // so the caller has to guarantee them; the clock and the language function may be missing.
    Q_ASSERT(m_parts.files && m_parts.savePanel && m_parts.notifications);
}

std::optional<QString> AgentExecutor::workingDirectory() { return workingDirectoryValue(); }

void AgentExecutor::setWorkingDirectory(std::optional<QString> folder) { workingDirectoryValue() = std::move(folder); }

// Entries are lowercase and without the dot, because guardOpen() compares them with the result of
// lowercasedExtension().
const QStringList& AgentExecutor::executableExtensions()
{
    // "desktop" and "appimage" are what launchers and self-contained programs are here.
    static const QStringList extensions{
        QStringLiteral("command"), QStringLiteral("scpt"), QStringLiteral("scptd"), QStringLiteral("app"),
        QStringLiteral("action"),  QStringLiteral("workflow"), QStringLiteral("sh"), QStringLiteral("bash"),
        QStringLiteral("zsh"),     QStringLiteral("run"),  QStringLiteral("exe"), QStringLiteral("bat"),
        QStringLiteral("com"),     QStringLiteral("msi"),  QStringLiteral("ps1"), QStringLiteral("desktop"),
        QStringLiteral("appimage")};
    return extensions;
}

// guardOpen() looks for these anywhere in the resolved path, not just at its start, so
// /home/a/bin/tool is refused because of "/bin/". The slashes on both sides keep a folder such as
// /usrdata from matching "/usr/".
const QStringList& AgentExecutor::forbiddenPrefixes()
{
    static const QStringList prefixes{QStringLiteral("/System/"), QStringLiteral("/Library/"),
                                      QStringLiteral("/private/"), QStringLiteral("/etc/"),
                                      QStringLiteral("/bin/"),     QStringLiteral("/sbin/"),
                                      QStringLiteral("/usr/"),     QStringLiteral("/var/"),
                                      QStringLiteral("/dev/")};
    return prefixes;
}

const QList<QPair<QString, QString>>& AgentExecutor::blockedPatterns()
{
    // The order matters to the user, since the first match supplies the label: "sudo curl x | sh"
    // is reported under sudo and not under the download rule. [^\n]* keeps the parts of a match on
    // one line. The labels go into the refusal text as they stand.
    static const QList<QPair<QString, QString>> patterns{
        {QStringLiteral("递归删除根目录或家目录"),
         QStringLiteral(R"(rm\s+(-[a-zA-Z]*\s+)*(-r|-rf|-fr)\b[^\n]*(\s+(/|~|/Users|/System|/Library|/Applications)\s*)($|;|&&|\|))")},
        {QStringLiteral("sudo 提权"), QStringLiteral(R"(\bsudo\b)")},
        {QStringLiteral("下载并直接执行"),
         QStringLiteral(R"((curl|wget)[^\n]*\|\s*(sudo\s+)?(sh|bash|zsh|python|ruby|perl)\b)")},
        {QStringLiteral("监听端口 / 反弹 shell"), QStringLiteral(R"(\bnc\b[^\n]*-[a-z]*l|/dev/tcp/|\bbash\s+-i\b)")},
        {QStringLiteral("磁盘写入 / 格式化"),
         QStringLiteral(R"(\bdd\b[^\n]*of=/dev/|\bmkfs\b|\bnewfs\b|\bdiskutil\s+(erase|reformat))")},
        {QStringLiteral("fork 炸弹"), QStringLiteral(R"(:\s*\(\s*\)\s*\{[^}]*\|\s*:\s*&\s*\})")},
        {QStringLiteral("关机 / 重启"), QStringLiteral(R"(\b(shutdown|reboot|halt)\b)")},
        {QStringLiteral("全盘权限改写"), QStringLiteral(R"(chmod\s+(-R\s+)?777\s+(/|~))")},
        {QStringLiteral("篡改系统目录"),
         QStringLiteral(R"(>\s*/etc/|>\s*/System/|>\s*/usr/|\brm\s+[^\n]*\s(/System|/usr|/bin|/sbin|/etc))")},
    };
    return patterns;
}

// Each action asks once, before its first co_await, and keeps the value, so an answer stays in one
// language even if the setting changes while a script runs.
AppLanguage AgentExecutor::language() const
{
    return m_parts.language ? m_parts.language() : LanguageStore::shared().language();
}

QDateTime AgentExecutor::now() const { return (m_parts.clock ? *m_parts.clock : Clock::system()).now(); }

// The action is taken by value so that it lives in the coroutine frame; a reference could dangle
// once the caller's object is gone and a branch is still suspended. Opening files and creating
// documents run to the end without suspending.
QCoro::Task<QString> AgentExecutor::run(AgentAction action)
{
    switch (action.kind) {
    case AgentActionKind::openFile: co_return open(action.target);
    case AgentActionKind::revealFile: co_return co_await reveal(action.target);
    case AgentActionKind::createDocument: co_return createDocument(action);
    case AgentActionKind::runScript: co_return co_await runScript(std::move(action));
    case AgentActionKind::notify: co_return co_await notify(std::move(action));
    }
    // Reached only by a value outside the listed kinds, which yields an empty answer.
    co_return QString();
}

QString AgentExecutor::resolvedURL(const QString& target)
{
    QString path = target;
    // Only "~" alone or "~/" stands for the home folder. "~bob/x" is not expanded and becomes a
    // name inside the working directory.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) path = QDir::homePath() + path.mid(1);
    if (path.startsWith(QLatin1Char('/'))) return path;
    const std::optional<QString> base = workingDirectory();
    const QString folder = base && !base->isEmpty() ? *base : QDir::homePath();
    // With the folder /w, "notes/a.md" becomes /w/notes/a.md. The slash test avoids a doubled
    // separator for a folder such as "/".
    return folder.endsWith(QLatin1Char('/')) ? folder + path : folder + QLatin1Char('/') + path;
}

std::optional<QString> AgentExecutor::guardOpen(const QString& path, AppLanguage lang)
{
    // Does not require the path to exist, so callers can ask before their existence test. The
    // checks run from cheap to costly: names, then folders, then the file's type and first bytes.
    const QString resolved = resolvingSymlinks(path);
    // The link's own name as well as its target's: a "notes.txt" that points at a script is one.
    for (const QString& candidate : {path, resolved}) {
        // Applies to folders as well: a directory named "Tool.app" is refused here, although
        // desktopWouldRun() lets directories pass.
        const QString extension = lowercasedExtension(candidate);
        if (!extension.isEmpty() && executableExtensions().contains(extension))
            return L10n::t(QStringLiteral("agent.rejectExecutable"), {lastComponent(candidate), extension}, lang);
    }
    for (const QString& prefix : forbiddenPrefixes())
        if (resolved.contains(prefix)) return L10n::t(QStringLiteral("agent.rejectSystemDir"), {resolved}, lang);
    // What the desktop's default handler would run: anything marked executable, and programs and
    // scripts known by their type. Named by the file's extension, else by its type's.
    QMimeType type;
    if (desktopWouldRun(resolved, &type)) {
        const QString extension = lowercasedExtension(resolved);
        // The type's suffix stands in when the name has no extension. It can be empty too, namely
        // when an execute bit or the first bytes were the reason.
        return L10n::t(QStringLiteral("agent.rejectExecutable"),
                       {lastComponent(resolved), extension.isEmpty() ? type.preferredSuffix() : extension}, lang);
    }
    return std::nullopt;
}

QString AgentExecutor::open(const QString& target)
{
    const AppLanguage lang = language();
    const QString path = resolvedURL(target);
    // The guard comes before the existence test, so a refused path gets the refusal whether or not
    // the file is there.
    if (const std::optional<QString> refusal = guardOpen(path, lang)) return *refusal;
    if (!QFileInfo::exists(path)) return L10n::t(QStringLiteral("agent.fileNotFound"), {path}, lang);
    return L10n::t(m_parts.files->open(path) ? QStringLiteral("agent.opened") : QStringLiteral("agent.openFailed"),
                   {path}, lang);
}

// Same steps as open(), but the target is taken by value because the coroutine may suspend. The
// answer is the "revealed" text as soon as the launcher's task ends, with no result examined.
QCoro::Task<QString> AgentExecutor::reveal(QString target)
{
    const AppLanguage lang = language();
    const QString path = resolvedURL(target);
    if (const std::optional<QString> refusal = guardOpen(path, lang)) co_return *refusal;
    if (!QFileInfo::exists(path)) co_return L10n::t(QStringLiteral("agent.fileNotFound"), {path}, lang);
    co_await m_parts.files->reveal(path);
    co_return L10n::t(QStringLiteral("agent.revealed"), {path}, lang);
}

QString AgentExecutor::createDocument(const AgentAction& action)
{
    const AppLanguage lang = language();
    SavePanel::Request request;
    request.title = L10n::t(QStringLiteral("agent.saveDocTitle"), lang);
    // Only a suggestion: the location the panel returns is used as it is, whatever its name or
    // extension.
    request.suggestedName = sanitizedStem(action.title) + QStringLiteral(".md");
    // Title and target are searched together, since the wish for the desktop may stand in either.
    // Without an existing desktop folder, startFolder keeps its default.
    if (mentionsDesktop(action.title + action.target)) {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) request.startFolder = desktop;
    }
    const std::optional<QString> chosen = m_parts.savePanel->chooseLocation(request);
    // No choice and an empty choice both mean cancelled, and nothing has been written at that
    // point.
    if (!chosen || chosen->isEmpty()) return L10n::t(QStringLiteral("agent.saveCancelled"), lang);

    // A document without a body gets its full title as content, not the shortened stem used for
    // the file name.
    const QString& content = action.body.isEmpty() ? action.title : action.body;
    QString error;
    if (!AtomicFile::write(*chosen, content.toUtf8(), &error, false))
        return L10n::t(QStringLiteral("agent.writeFailed"), {error}, lang);
    return L10n::t(QStringLiteral("agent.savedTo"), {*chosen}, lang);
}

QString AgentExecutor::sanitizedStem(const QString& title)
{
    // Longer phrases must come first. If "桌面" were removed before "放在桌面上", the title "周报放在桌面上"
    // would leave "周报放在上" instead of "周报".
    static const QStringList phrases{QStringLiteral("放在桌面上"), QStringLiteral("放到桌面上"),
                                     QStringLiteral("保存到桌面上"), QStringLiteral("生成在桌面上"),
                                     QStringLiteral("放在桌面"),   QStringLiteral("放到桌面"),
                                     QStringLiteral("保存到桌面"), QStringLiteral("生成在桌面"),
                                     QStringLiteral("桌面"),       QStringLiteral("desktop")};
    QString stem = title;
    for (const QString& phrase : phrases) stem.remove(phrase, Qt::CaseInsensitive);
    // A slash would split the name into folders, so it and the colon are replaced by look-alikes:
    // "a/b:c" becomes "a·b：c".
    stem.replace(QLatin1Char('/'), QStringLiteral("·"));
    stem.replace(QLatin1Char(':'), QStringLiteral("："));
    stem = Text::trimmedWhitespaceAndNewlines(stem);
    // Single characters that may be left at either end once a phrase is gone; "周报的" becomes "周报".
    // Inside the title they stay.
    static const QString fillers = QStringLiteral("的了和");
    qsizetype start = 0;
    qsizetype end = stem.size();
    while (start < end && fillers.contains(stem[start])) ++start;
    while (end > start && fillers.contains(stem[end - 1])) --end;
    stem = stem.mid(start, end - start);
    // A title made only of removed words, such as "桌面", ends up here and still gets a usable name.
    return stem.isEmpty() ? QStringLiteral("AI 助手文档") : stem;
}

std::optional<QString> AgentExecutor::blockedLabel(const QString& script)
{
    // The time limit holds for each search separately, so the longest possible check grows with
    // the number of patterns.
    for (const BlockedPattern& pattern : compiledPatterns()) {
        if (!pattern.regex.isValid()) continue;
        // A search ICU gave up on proves nothing clean: it refuses like a match.
        const IcuRegex::Search search = pattern.regex.search(script, kPatternTimeLimit);
        if (search.failed || search.match) return pattern.label;
    }
    return std::nullopt;
}

QCoro::Task<QString> AgentExecutor::runScript(AgentAction action)
{
    const AppLanguage lang = language();
    // A script without a body has its command in the title.
    const QString script = action.body.isEmpty() ? action.title : action.body;
    // The search can take noticeable time on a long script, so it runs on the pool and not on the
    // main thread. The script starts only after the answer is in, and a label ends the action
    // before that.
    QFuture<std::optional<QString>> check = QtConcurrent::run(scriptPool(), &AgentExecutor::blockedLabel, script);
    const std::optional<QString> label = co_await check;
    if (label) co_return L10n::t(QStringLiteral("agent.rejectedDanger"), {*label, script}, lang);
    co_return co_await runShell(script, workingDirectory(), kScriptTimeoutSeconds, lang);
}

QCoro::Task<QString> AgentExecutor::runShell(QString script, std::optional<QString> cwd, double timeout, AppLanguage lang)
{
    // NaN and infinity become the default, negative values become 0, and one year is the upper
    // bound. std::clamp alone would let NaN through, and rounding that to milliseconds has no
    // defined result.
    const double seconds = std::isfinite(timeout) ? std::clamp(timeout, 0.0, 86400.0 * 365) : kScriptTimeoutSeconds;
    QFuture<ToolRunner::ScriptRun> running = startShell(script, cwd, seconds);
    const ToolRunner::ScriptRun result = co_await running;
    // Without a process there is no exit status, so this answer carries only the reason.
    if (!result.started) co_return QStringLiteral("无法启动脚本：") + result.startError;

    // A cut at the cap may split a character; without its start the rest still decodes.
    const QByteArray bytes =
        result.truncated ? TextFileReader::utf8Prefix({result.output, true}) : result.output;
    // Bytes that do not decode as UTF-8 give an empty output, while the status line is still
    // reported. Cutting by graphemes keeps a combined character whole.
    const QString output =
        Text::graphemePrefix(DocumentExtractor::decodeUtf8(bytes).value_or(QString()), kOutputCharacters);

    // The status comes first, then the notes on the same line, then the output below. A script
    // that was stopped at the deadline after filling the buffer gets both notes.
    QString line = L10n::t(QStringLiteral("agent.exitCode"), {QString::number(result.status)}, lang);
    if (result.timedOut)
        line += L10n::t(QStringLiteral("agent.timedOut"), {QString::number(static_cast<qint64>(seconds))}, lang);
    if (result.truncated)
        line += L10n::t(QStringLiteral("agent.outputTruncated"), {QString::number(kOutputCapBytes / 1024)}, lang);
    co_return line + QLatin1Char('\n') + output;
}

QCoro::Task<QString> AgentExecutor::notify(AgentAction action)
{
    const AppLanguage lang = language();
    // Asked before the text is read, so without permission no request is built and the answer says
    // why.
    if (!co_await m_parts.notifications->isAuthorized())
        co_return L10n::t(QStringLiteral("agent.notifyNotAuthorized"), lang);

    const QString& text = action.title;
    // Taken once, after the wait above, so that the matchers, the delay and the wording of the
    // answer all count from the same instant.
    const QDateTime current = now();
    // The relative form must be tried first: in "3時間後" matchAbsolute() would take "3時" for three
    // o'clock, while matchRelative() reads three hours.
    std::optional<AgentReminder::Plan> plan = AgentReminder::matchRelative(text, current);
    if (!plan) plan = AgentReminder::matchAbsolute(text, current);

    NotificationCenter::Request request;
    request.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    request.title = L10n::t(QStringLiteral("agent.notifyTitle"), lang);
    // Text without a usable time is no error: it is posted as it stands, with the request's
    // default delay.
    if (!plan) {
        request.body = text;
        if (const std::optional<QString> error = co_await m_parts.notifications->add(request))
            co_return L10n::t(QStringLiteral("agent.notifyFailed"), {*error}, lang);
        co_return L10n::t(QStringLiteral("agent.notifySent"), {text}, lang);
    }
    // The message is empty when the text held nothing but the time.
    request.body = plan->message.isEmpty() ? L10n::t(QStringLiteral("agent.notifyBodyDefault"), lang) : plan->message;
    // At least one second: an absolute time can lie only a few milliseconds ahead, for example 300
    // ms, which becomes 1.0.
    request.delaySeconds = std::max(1.0, static_cast<double>(current.msecsTo(plan->fireDate)) / 1000.0);
    // Copied before the request is moved away, because the answer below still needs it.
    const QString body = request.body;
    if (const std::optional<QString> error = co_await m_parts.notifications->add(std::move(request)))
        co_return L10n::t(QStringLiteral("agent.notifyFailed"), {*error}, lang);
    co_return L10n::t(QStringLiteral("agent.reminderScheduled"), {describe(plan->fireDate, current, lang), body}, lang);
}

QString AgentExecutor::describe(const QDateTime& date, const QDateTime& now, AppLanguage lang)
{
    const QTimeZone zone = now.timeZone();
    const QDateTime local = date.toTimeZone(zone);
    // The C locale keeps the digits and the layout the same for every user setting; only the
    // surrounding words are translated.
    const QLocale posix = QLocale::c();
    const QString time = posix.toString(local, QStringLiteral("HH:mm"));
    const QDate today = LocalCalendar::localDate(now, zone);
    // Calendar days are compared, not spans of 24 hours: at 23:50, a reminder for 00:10 is
    // described as tomorrow.
    if (local.date() == today) return L10n::t(QStringLiteral("agent.reminderToday"), {time}, lang);
    if (local.date() == today.addDays(1)) return L10n::t(QStringLiteral("agent.reminderTomorrow"), {time}, lang);
    return posix.toString(local, QStringLiteral("MM-dd HH:mm"));
}
