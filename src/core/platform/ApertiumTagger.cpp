#include "platform/ApertiumTagger.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringView>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Tag = WordTagger::Tag;
using Clock = std::chrono::steady_clock;

// Where each language's analyser and tagger data live, best first: a language pair's package
// holds the data of both its languages.
struct Data {
    const char* package;
    const char* stem;
};

std::vector<Data> dataOf(const QString& language)
{
    if (language == QLatin1String("en")) return {{"apertium-eng-spa", "eng-spa"}};
    if (language == QLatin1String("es"))
        return {{"apertium-eng-spa", "spa-eng"}, {"apertium-es-pt", "es-pt"}, {"apertium-fr-es", "es-fr"}};
    if (language == QLatin1String("pt")) return {{"apertium-es-pt", "pt-es"}};
    if (language == QLatin1String("fr")) return {{"apertium-fr-es", "fr-es"}};
    return {};
}

struct Files {
    QString analyser;  // the morphological transducer
    QString tagger;    // the tagger's model
};

std::optional<Files> filesOf(const QString& dataFolder, const QString& language)
{
    for (const Data& d : dataOf(language)) {
        const QString base = QStringLiteral("%1/%2/%3").arg(dataFolder, QLatin1String(d.package), QLatin1String(d.stem));
        Files f{base + QStringLiteral(".automorf.bin"), base + QStringLiteral(".prob")};
        if (QFileInfo(f.analyser).isFile() && QFileInfo(f.tagger).isFile()) return f;
    }
    return std::nullopt;
}

// The stream format reserves these characters; escaped, they stay text.
bool isReserved(QChar c)
{
    switch (c.unicode()) {
    case '\\': case '^': case '$': case '/': case '[': case ']': case '{': case '}': case '@': case '<': case '>':
        return true;
    default: return false;
    }
}

QByteArray request(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 16 + 1);
    for (const QChar c : text) {
        if (c.unicode() == 0) {
            escaped += QLatin1Char(' ');  // the null character ends a text
            continue;
        }
        if (isReserved(c)) escaped += QLatin1Char('\\');
        escaped += c;
    }
    // The analyser drops a full stop that the null character follows at once.
    escaped += QLatin1Char(' ');
    QByteArray bytes = escaped.toUtf8();
    bytes.append('\0');
    return bytes;
}

Tag classOf(QStringView name)
{
    if (name == u"n" || name == u"np") return Tag::noun;
    if (name.startsWith(u"vb") || name == u"vaux") return Tag::verb;
    if (name == u"adj") return Tag::adjective;
    if (name == u"adv" || name == u"preadv") return Tag::adverb;
    if (name == u"prn" || name == u"rel") return Tag::pronoun;
    if (name == u"det" || name == u"predet") return Tag::determiner;
    if (name == u"pr" || name == u"post") return Tag::preposition;
    if (name == u"num") return Tag::number;
    if (name.startsWith(u"cnj")) return Tag::conjunction;
    if (name == u"ij") return Tag::interjection;
    if (name == u"gen") return Tag::particle;
    return Tag::otherWord;  // punctuation and the rest
}

// The class of one reading: "*word" for a word the dictionary lacks, else a lemma with tags,
// "jump<vblex><pri># over" for a fixed expression, "de<pr>+el<det>" for a contraction, whose
// first part decides.
void readAnalysis(QStringView analysis, ApertiumTagger::Unit& unit)
{
    if (analysis.startsWith(QLatin1Char('*'))) {
        unit.known = false;
        unit.tag = Tag::noun;
        return;
    }
    for (qsizetype i = 0; i < analysis.size(); ++i) {
        if (analysis[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (analysis[i] != QLatin1Char('<')) continue;
        const qsizetype end = analysis.indexOf(QLatin1Char('>'), i + 1);
        if (end < 0) break;
        unit.tag = classOf(analysis.sliced(i + 1, end - i - 1));
        return;
    }
    unit.tag = Tag::otherWord;
}

// Units of the tagger's answer, placed on the text that was sent. Blanks between units come back
// as they were sent; a unit whose surface is not where the count of blanks puts it is looked for
// a little further on, and left out when it is not found. Nothing when the answer stops before
// the text's last visible character: the tagger also ends a text with a null character when its
// input ends because the analyser died.
std::optional<QList<ApertiumTagger::Unit>> unitsOf(const QString& text, const QString& answer)
{
    QList<ApertiumTagger::Unit> units;
    qsizetype pos = 0;      // where the next character of the answer is in the text
    qsizetype lastEnd = 0;  // end of the last placed unit
    const qsizetype n = answer.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = answer[i];
        if (c == QLatin1Char('\\')) {
            i += 2;
            ++pos;
            continue;
        }
        if (c != QLatin1Char('^')) {
            ++i;
            ++pos;
            continue;
        }
        QString surface;
        qsizetype j = i + 1;
        for (; j < n && answer[j] != QLatin1Char('/') && answer[j] != QLatin1Char('$'); ++j) {
            if (answer[j] == QLatin1Char('\\') && j + 1 < n) ++j;
            surface += answer[j];
        }
        const qsizetype analysisStart = j + 1;
        for (; j < n && answer[j] != QLatin1Char('$'); ++j)
            if (answer[j] == QLatin1Char('\\')) ++j;
        const qsizetype analysisEnd = std::min(j, n);
        i = j + 1;
        if (surface.isEmpty()) continue;
        qsizetype start = pos;
        if (QStringView(text).mid(pos, surface.size()) != surface) {
            start = text.indexOf(surface, lastEnd);
            if (start < 0 || start > pos + 64) {
                pos += surface.size();
                continue;
            }
        }
        ApertiumTagger::Unit unit;
        unit.start = start;
        unit.length = surface.size();
        if (analysisStart < analysisEnd) {
            QStringView analysis = QStringView(answer).sliced(analysisStart, analysisEnd - analysisStart);
            readAnalysis(analysis, unit);
        }
        units.append(unit);
        pos = lastEnd = start + surface.size();
    }
    qsizetype last = text.size() - 1;
    while (last >= 0 && (text[last].isSpace() || text[last].unicode() == 0)) --last;
    if (pos <= last) return std::nullopt;
    return units;
}

std::atomic<bool> g_exiting{false};

// One analyser piped into one tagger. We write texts into the analyser through a socket (a write
// after the pipeline died fails there instead of raising SIGPIPE) and read the tagger's answers
// from a pipe.
class Pipeline {
public:
    explicit Pipeline(Files files) : m_files(std::move(files)) {}

    std::optional<QList<ApertiumTagger::Unit>> ask(const QString& text, const ApertiumTagger::Settings& settings)
    {
        const std::lock_guard lock(m_mutex);
        if (m_givenUp || g_exiting) return std::nullopt;
        const QByteArray bytes = request(text);
        for (;;) {
            if (m_in < 0 && !start(settings)) {
                m_givenUp = true;
                return std::nullopt;
            }
            QByteArray answer;
            Outcome outcome = exchange(bytes, settings.deadline, answer);
            if (outcome == Outcome::answered) {
                if (auto units = unitsOf(text, QString::fromUtf8(answer))) {
                    m_failures = 0;
                    return units;
                }
                // A short answer from a pipeline that lives on is this text's alone: the word
                // lists serve it, and the pipeline the next.
                if (stillRunning()) return std::nullopt;
                outcome = Outcome::died;
            }
            stop();
            if (g_exiting) return std::nullopt;
            if (++m_failures >= 2) m_givenUp = true;
            // A pipeline that died is started again and given the same text; one that did not
            // answer in time is not given it again.
            if (m_givenUp || outcome == Outcome::timedOut) return std::nullopt;
        }
    }

    bool givenUp()
    {
        const std::lock_guard lock(m_mutex);
        return m_givenUp;
    }

    int starts()
    {
        const std::lock_guard lock(m_mutex);
        return m_starts;
    }

    // For good: a caller that still holds the pipeline gets no answer from it.
    void retire()
    {
        const std::lock_guard lock(m_mutex);
        m_givenUp = true;
        stop();
    }

    // At exit: a pipeline in use is only killed, the thread using it sees it die.
    void endAtExit()
    {
        if (m_mutex.try_lock()) {
            stop();
            m_mutex.unlock();
            return;
        }
        for (const pid_t pid : {m_analyser.load(), m_tagger.load()})
            if (pid > 0) ::kill(pid, SIGKILL);
    }

private:
    enum class Outcome { answered, died, timedOut };

    static pid_t spawn(const QString& folder, const char* program, const std::vector<QByteArray>& args, int in, int out)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (posix_spawn_file_actions_init(&actions) != 0) return -1;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // Default signal handling and no blocked signals, whatever this process has set.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        const QByteArray path = folder.isEmpty() ? QByteArray(program) : (folder + QLatin1Char('/') + QLatin1String(program)).toLocal8Bit();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.constData()));
        for (const QByteArray& a : args) argv.push_back(const_cast<char*>(a.constData()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        const int rc = folder.isEmpty() ? posix_spawnp(&pid, path.constData(), &actions, &attributes, argv.data(), environ)
                                        : posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        return rc == 0 ? pid : -1;
    }

    bool start(const ApertiumTagger::Settings& settings)
    {
        int toAnalyser[2] = {-1, -1};
        int between[2] = {-1, -1};
        int fromTagger[2] = {-1, -1};
        const auto closeAll = [&] {
            for (int* pair : {toAnalyser, between, fromTagger})
                for (int i = 0; i < 2; ++i)
                    if (pair[i] >= 0) ::close(pair[i]);
        };
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toAnalyser) != 0 || ::pipe2(between, O_CLOEXEC) != 0 ||
            ::pipe2(fromTagger, O_CLOEXEC) != 0) {
            closeAll();
            return false;
        }
        ++m_starts;
        const pid_t analyser = spawn(settings.programFolder, "lt-proc", {"-z", m_files.analyser.toLocal8Bit()},
                                     toAnalyser[1], between[1]);
        const pid_t tagger =
            analyser > 0 ? spawn(settings.programFolder, "apertium-tagger", {"-g", "-p", "-z", m_files.tagger.toLocal8Bit()},
                                 between[0], fromTagger[1])
                         : -1;
        m_in = toAnalyser[0];
        m_out = fromTagger[0];
        toAnalyser[0] = fromTagger[0] = -1;
        closeAll();
        m_analyser = analyser;
        m_tagger = tagger;
        if (analyser <= 0 || tagger <= 0) {
            stop();
            return false;
        }
        ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
        registerExit();
        return true;
    }

    void stop()
    {
        for (int* fd : {&m_in, &m_out}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        for (std::atomic<pid_t>* pid : {&m_analyser, &m_tagger}) {
            const pid_t p = pid->exchange(-1);
            if (p <= 0) continue;
            ::kill(p, SIGKILL);
            while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }

    // Writes the text and reads until the tagger's null character, both at once, so that neither
    // side's pipe can fill up while the other waits.
    Outcome exchange(const QByteArray& bytes, std::chrono::milliseconds deadline, QByteArray& answer)
    {
        const auto until = Clock::now() + deadline;
        qsizetype written = 0;
        std::array<char, 65536> buffer;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return Outcome::timedOut;
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_in, POLLOUT, 0}};
            const nfds_t count = written < bytes.size() ? 2 : 1;
            const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left, 1000 * 60)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Outcome::died;
            }
            if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP))) return Outcome::died;
            if (count == 2 && (fds[1].revents & POLLOUT)) {
                const ssize_t n = ::send(m_in, bytes.constData() + written, static_cast<size_t>(bytes.size() - written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) written += n;
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Outcome::died;
            }
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(m_out, buffer.data(), buffer.size());
                if (n == 0) return Outcome::died;
                if (n < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                    return Outcome::died;
                }
                const qsizetype before = answer.size();
                answer.append(buffer.data(), n);
                const qsizetype end = answer.indexOf('\0', before);
                if (end >= 0) {
                    answer.truncate(end);
                    return written == bytes.size() ? Outcome::answered : Outcome::died;
                }
            }
        }
    }

    // After an answer: whether the tagger keeps its output open, rather than closing it (or
    // flushing what it holds) because the analyser before it died.
    bool stillRunning()
    {
        const auto until = Clock::now() + std::chrono::milliseconds(100);
        std::array<char, 4096> buffer;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return true;
            pollfd fd{m_out, POLLIN, 0};
            const int ready = ::poll(&fd, 1, static_cast<int>(left));
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            if (fd.revents & (POLLHUP | POLLERR)) return false;
            const ssize_t n = ::read(m_out, buffer.data(), buffer.size());
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
            if (n > 0) return false;  // output nobody asked for: the tagger's input ended
        }
    }

    static void registerExit();

    Files m_files;
    std::mutex m_mutex;
    int m_in = -1;
    int m_out = -1;
    std::atomic<pid_t> m_analyser{-1};
    std::atomic<pid_t> m_tagger{-1};
    int m_failures = 0;  // deaths and missed deadlines since the last answer
    bool m_givenUp = false;
    int m_starts = 0;
};

void registerPipeline(Pipeline* pipeline);
void unregisterPipeline(Pipeline* pipeline);
void wakeSweeper();

// The pipelines of one language. The first is made at the language's first text and lives as long
// as the program; while every pipeline is busy with a text, the next text gets a further one, up to
// a few, and a further one ends when it has had no text for the idle life.
class Language {
public:
    Language(Files files, std::size_t most) : m_files(std::move(files)), m_most(most) {}

    std::optional<QList<ApertiumTagger::Unit>> ask(const QString& text, const ApertiumTagger::Settings& settings)
    {
        Member* member = acquire();
        if (!member) return std::nullopt;
        auto units = member->pipeline->ask(text, settings);
        const bool givenUp = member->pipeline->givenUp();
        bool further = false;
        {
            const std::lock_guard lock(m_mutex);
            member->busy = false;
            member->since = Clock::now();
            further = member != m_members.front().get();
            // Data or programs that fail twice in a row fail for every pipeline.
            m_givenUp = m_givenUp || givenUp;
        }
        m_idle.notify_all();
        if (further) wakeSweeper();
        return units;
    }

    bool givenUp()
    {
        const std::lock_guard lock(m_mutex);
        return m_givenUp;
    }

    // Starts so far, pipelines now.
    std::pair<int, int> counts()
    {
        const std::lock_guard lock(m_mutex);
        int started = m_retiredStarts;
        for (const auto& m : m_members) started += m->pipeline->starts();
        return {started, static_cast<int>(m_members.size())};
    }

    void retire()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_givenUp = true;
            for (const auto& m : m_members) m->pipeline->retire();
        }
        m_idle.notify_all();
    }

    // Ends the further pipelines idle for `life`; when the next one is due.
    std::optional<Clock::time_point> sweep(Clock::time_point now, std::chrono::milliseconds life)
    {
        std::vector<Pipeline*> expired;
        std::optional<Clock::time_point> next;
        {
            const std::lock_guard lock(m_mutex);
            for (auto m = m_members.begin() + (m_members.empty() ? 0 : 1); m != m_members.end();) {
                const Clock::time_point due = (*m)->since + life;
                if ((*m)->busy) {
                    ++m;
                } else if (due <= now) {
                    expired.push_back((*m)->pipeline);
                    m = m_members.erase(m);
                } else {
                    next = std::min(next.value_or(due), due);
                    ++m;
                }
            }
            for (Pipeline* p : expired) m_retiredStarts += p->starts();
        }
        for (Pipeline* p : expired) {
            unregisterPipeline(p);
            p->retire();
            delete p;
        }
        return next;
    }

private:
    struct Member {
        Pipeline* pipeline;
        bool busy;
        Clock::time_point since;  // the end of its last text
    };

    Member* acquire()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_givenUp) return nullptr;
            for (const auto& m : m_members) {
                if (m->busy) continue;
                m->busy = true;
                return m.get();
            }
            if (m_members.size() < m_most) {
                auto* pipeline = new Pipeline(m_files);
                registerPipeline(pipeline);
                m_members.push_back(std::make_unique<Member>(Member{pipeline, true, Clock::now()}));
                return m_members.back().get();
            }
            m_idle.wait(lock);
        }
    }

    const Files m_files;
    const std::size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<std::unique_ptr<Member>> m_members;
    int m_retiredStarts = 0;
    bool m_givenUp = false;
};

struct Registry {
    std::mutex mutex;
    ApertiumTagger::Settings settings;
    // Languages live as long as the program (threads may still be in one while it exits); a new
    // configuration retires the old ones, which stay allocated but stopped.
    std::map<QString, Language*> languages;
    std::map<QString, bool> missing;  // languages without data in this configuration
    std::vector<Pipeline*> pipelines;
    std::vector<Language*> all;
    std::condition_variable sweep;  // a further pipeline finished a text, or the program exits
    bool sweeping = false;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

void registerPipeline(Pipeline* pipeline)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.pipelines.push_back(pipeline);
}

void unregisterPipeline(Pipeline* pipeline)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.pipelines.erase(std::remove(r.pipelines.begin(), r.pipelines.end(), pipeline), r.pipelines.end());
}

void Pipeline::registerExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            g_exiting = true;
            Registry& r = registry();
            if (!r.mutex.try_lock()) return;
            r.sweep.notify_all();
            for (Pipeline* p : r.pipelines) p->endAtExit();
            r.mutex.unlock();
        });
    });
}

// One thread, made with the first further pipeline, ends the idle further pipelines.
void sweepIdle()
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    while (!g_exiting) {
        const std::vector<Language*> languages = r.all;
        const auto life = r.settings.idleLife;
        lock.unlock();
        std::optional<Clock::time_point> next;
        for (Language* l : languages) {
            if (const auto due = l->sweep(Clock::now(), life)) next = std::min(next.value_or(*due), *due);
        }
        lock.lock();
        if (g_exiting) break;
        if (next) r.sweep.wait_until(lock, *next);
        else r.sweep.wait(lock);
    }
}

void wakeSweeper()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (!r.sweeping) {
        try {
            std::thread(sweepIdle).detach();
            r.sweeping = true;
        } catch (const std::system_error&) {
            return;  // no thread to spare: the further pipelines stay
        }
    }
    r.sweep.notify_all();
}

// The language's pipelines, made on first use; null when it has no data.
Language* languageOf(const QString& language, ApertiumTagger::Settings* settings)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (settings) *settings = r.settings;
    if (const auto it = r.languages.find(language); it != r.languages.end()) return it->second;
    if (r.missing.count(language)) return nullptr;
    const auto files = filesOf(r.settings.dataFolder, language);
    if (!files) {
        r.missing[language] = true;
        return nullptr;
    }
    // Each pipeline is two processes, busy one after the other on a text.
    const auto most = static_cast<std::size_t>(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    auto* l = new Language(*files, most);
    r.languages[language] = l;
    r.all.push_back(l);
    return l;
}

}  // namespace

void ApertiumTagger::configure(const Settings& settings)
{
    Registry& r = registry();
    std::map<QString, Language*> retired;
    {
        const std::lock_guard lock(r.mutex);
        r.settings = settings;
        retired.swap(r.languages);
        r.missing.clear();
    }
    for (auto& [name, l] : retired) l->retire();
}

ApertiumTagger::Settings ApertiumTagger::settings()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.settings;
}

bool ApertiumTagger::serves(const QString& language)
{
    Language* l = languageOf(language, nullptr);
    return l && !l->givenUp();
}

std::optional<QList<ApertiumTagger::Unit>> ApertiumTagger::units(const QString& text, const QString& language)
{
    Settings settings;
    Language* l = languageOf(language, &settings);
    if (!l) return std::nullopt;
    return l->ask(text, settings);
}

int ApertiumTagger::starts(const QString& language)
{
    Language* l = languageOf(language, nullptr);
    return l ? l->counts().first : 0;
}

int ApertiumTagger::pipelines(const QString& language)
{
    Language* l = languageOf(language, nullptr);
    return l ? l->counts().second : 0;
}
