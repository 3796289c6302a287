#include "platform/ApertiumTagger.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringView>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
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

void appendEscaped(QString& out, QStringView text)
{
    for (const QChar c : text) {
        if (isReserved(c)) out += QLatin1Char('\\');
        out += c;
    }
}

// The text as the programs can be given it, in as many UTF-16 units: a null character, which ends
// a text in the stream, becomes a blank, and a lone surrogate, which has no UTF-8 form, the
// replacement character.
QString sendable(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c.unicode() == 0) {
            out[i] = QLatin1Char(' ');
        } else if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

// Runs of the text between white space, with their UTF-16 ranges.
QList<std::pair<qsizetype, qsizetype>> chunksOf(const QString& text)
{
    QList<std::pair<qsizetype, qsizetype>> chunks;
    const auto blank = [](QChar c) { return c.isSpace(); };
    for (qsizetype i = 0; i < text.size();) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < text.size() && !blank(text[j])) ++j;
        chunks.append({i, j - i});
        i = j;
    }
    return chunks;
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

// The class of one reading: "*word" for a word the dictionary lacks, else a lemma and its tags
// ("report<n><sg>"), or the readings of a contraction ("de<pr>+el<det>"), whose first decides.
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
// the text's last visible character: a program whose input ends flushes what it holds with a
// null character too.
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

enum class Outcome { answered, died, timedOut };

// One long-lived child process. We write into it through a socket (a write after it died fails
// there instead of raising SIGPIPE) and read its answers, each ended by a null character, from a
// pipe.
class Child {
public:
    bool start(const QString& folder, const char* program, const std::vector<QByteArray>& args)
    {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            for (int fd : {in[0], in[1], out[0], out[1]})
                if (fd >= 0) ::close(fd);
            return false;
        }
        const pid_t pid = spawn(folder, program, args, in[1], out[1]);
        ::close(in[1]);
        ::close(out[1]);
        m_in = in[0];
        m_out = out[0];
        m_pid = pid;
        if (pid <= 0) {
            stop();
            return false;
        }
        ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
        return true;
    }

    bool running() const { return m_in >= 0; }

    void stop()
    {
        for (int* fd : {&m_in, &m_out}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        const pid_t p = m_pid.exchange(-1);
        if (p <= 0) return;
        ::kill(p, SIGKILL);
        while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {}
    }

    // At exit, from another thread than the one that may be using the child.
    void kill() const
    {
        if (const pid_t p = m_pid.load(); p > 0) ::kill(p, SIGKILL);
    }

    // Writes `bytes` and reads `count` answers, both at once, so that neither side's pipe can fill
    // up while the other waits.
    Outcome exchange(const QByteArray& bytes, qsizetype count, Clock::time_point until, QList<QByteArray>& answers)
    {
        answers.clear();
        QByteArray pending;
        qsizetype written = 0;
        std::array<char, 65536> buffer;
        while (answers.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return Outcome::timedOut;
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_in, POLLOUT, 0}};
            const nfds_t polled = written < bytes.size() ? 2 : 1;
            const int ready = ::poll(fds, polled, static_cast<int>(std::min<long long>(left, 60 * 1000)));
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Outcome::died;
            }
            if (polled == 2 && (fds[1].revents & (POLLERR | POLLHUP))) return Outcome::died;
            if (polled == 2 && (fds[1].revents & POLLOUT)) {
                const ssize_t n = ::send(m_in, bytes.constData() + written, static_cast<size_t>(bytes.size() - written),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) written += n;
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Outcome::died;
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(m_out, buffer.data(), buffer.size());
            if (n == 0) return Outcome::died;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return Outcome::died;
            }
            qsizetype from = 0;
            for (qsizetype i = 0; i < n; ++i) {
                if (buffer[static_cast<std::size_t>(i)] != '\0') continue;
                pending.append(buffer.data() + from, i - from);
                answers.append(std::exchange(pending, QByteArray()));
                from = i + 1;
            }
            pending.append(buffer.data() + from, n - from);
        }
        // All answers before all of the text was written: the child is not the one we spoke to.
        return written == bytes.size() ? Outcome::answered : Outcome::died;
    }

    // After a short answer: whether the child keeps its output open, rather than closing it (or
    // flushing what it holds) because its input ended.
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
            if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return false;  // output nobody asked for, or its end
        }
    }

private:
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

        const QByteArray path =
            folder.isEmpty() ? QByteArray(program) : (folder + QLatin1Char('/') + QLatin1String(program)).toLocal8Bit();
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

    int m_in = -1;
    int m_out = -1;
    std::atomic<pid_t> m_pid{-1};
};

// What the analyser made of each run of a text between blanks, for all of a language's taggers.
// The analysis of a run does not depend on its neighbours once the runs are analysed apart, so a
// run met before is not analysed again.
class Analyses {
public:
    std::optional<QString> find(const QString& chunk)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_byChunk.constFind(chunk);
        if (it == m_byChunk.cend()) return std::nullopt;
        return *it;
    }

    void keep(const QString& chunk, const QString& analysis)
    {
        if (chunk.size() > kLongestKept) return;
        const std::lock_guard lock(m_mutex);
        if (m_byChunk.size() >= kMostKept) m_byChunk.clear();
        m_byChunk.insert(chunk, analysis);
    }

private:
    static constexpr qsizetype kLongestKept = 64;
    static constexpr qsizetype kMostKept = 50000;
    std::mutex m_mutex;
    QHash<QString, QString> m_byChunk;
};

// One of the two programs, kept running and fed one request after another. A worker that dies is
// started again and given the same request; one that fails twice in a row without an answer
// between, or cannot be started, is given up, and so is its language.
class Worker {
public:
    Worker(const char* program, std::vector<QByteArray> args) : m_program(program), m_args(std::move(args)) {}

    // The `count` answers to `bytes` that `complete` accepts; nothing when the worker gave none in
    // time, died twice, or gave an answer that falls short while it lives on (that request alone
    // goes without).
    std::optional<QList<QByteArray>> ask(const QByteArray& bytes, qsizetype count, Clock::time_point until,
                                         const QString& programFolder,
                                         const std::function<bool(const QList<QByteArray>&)>& complete)
    {
        const std::lock_guard lock(m_mutex);
        if (m_givenUp || g_exiting) return std::nullopt;
        for (;;) {
            if (!m_child.running()) {
                ++m_starts;
                if (!m_child.start(programFolder, m_program, m_args)) {
                    m_givenUp = true;
                    return std::nullopt;
                }
                registerExit();
            }
            QList<QByteArray> answers;
            const Outcome outcome = m_child.exchange(bytes, count, until, answers);
            if (outcome == Outcome::answered) {
                if (complete(answers)) {
                    m_failures = 0;
                    return answers;
                }
                if (m_child.stillRunning()) return std::nullopt;
            }
            m_child.stop();
            if (g_exiting) return std::nullopt;
            if (++m_failures >= 2) m_givenUp = true;
            // A request that did not get its answer in time is not sent again.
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

    // For good: a caller that still holds the worker gets no answer from it.
    void retire()
    {
        const std::lock_guard lock(m_mutex);
        m_givenUp = true;
        m_child.stop();
    }

    // At exit: a worker in use is only killed, the thread using it sees it die.
    void endAtExit()
    {
        if (m_mutex.try_lock()) {
            m_child.stop();
            m_mutex.unlock();
            return;
        }
        m_child.kill();
    }

private:
    static void registerExit();

    const char* const m_program;
    const std::vector<QByteArray> m_args;
    std::mutex m_mutex;
    Child m_child;
    int m_failures = 0;  // deaths and missed deadlines since the last answer
    bool m_givenUp = false;
    int m_starts = 0;
};

void registerWorker(Worker* worker);
void unregisterWorker(Worker* worker);
void wakeSweeper();

// Workers of one program for one language. The first is made for the language's first text and
// lives as long as the program; while every worker is busy, the next request gets a further one,
// up to `most`, and a further one ends when it has had nothing to do for the idle life.
class Pool {
public:
    Pool(const char* program, std::vector<QByteArray> args, std::size_t most)
        : m_program(program), m_args(std::move(args)), m_most(most)
    {
    }

    // The worker's answers, as Worker::ask has them; nothing, too, once the pool is given up.
    std::optional<QList<QByteArray>> ask(const QByteArray& bytes, qsizetype count, Clock::time_point until,
                                         const QString& programFolder,
                                         const std::function<bool(const QList<QByteArray>&)>& complete)
    {
        Member* member = acquire();
        if (!member) return std::nullopt;
        auto answers = member->worker->ask(bytes, count, until, programFolder, complete);
        const bool givenUp = member->worker->givenUp();
        bool further = false;
        {
            const std::lock_guard lock(m_mutex);
            member->busy = false;
            member->since = Clock::now();
            further = member != m_members.front().get();
            // A program that fails twice in a row fails for every worker.
            m_givenUp = m_givenUp || givenUp;
        }
        m_idle.notify_all();
        if (further) wakeSweeper();
        return answers;
    }

    bool givenUp()
    {
        const std::lock_guard lock(m_mutex);
        return m_givenUp;
    }

    // Programs started so far, workers now.
    std::pair<int, int> counts()
    {
        const std::lock_guard lock(m_mutex);
        int started = m_retiredStarts;
        for (const auto& m : m_members) started += m->worker->starts();
        return {started, static_cast<int>(m_members.size())};
    }

    void retire()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_givenUp = true;
            for (const auto& m : m_members) m->worker->retire();
        }
        m_idle.notify_all();
    }

    // Ends the further workers idle for `life`; when the next one is due.
    std::optional<Clock::time_point> sweep(Clock::time_point now, std::chrono::milliseconds life)
    {
        std::vector<Worker*> expired;
        std::optional<Clock::time_point> next;
        {
            const std::lock_guard lock(m_mutex);
            for (auto m = m_members.begin() + (m_members.empty() ? 0 : 1); m != m_members.end();) {
                const Clock::time_point due = (*m)->since + life;
                if ((*m)->busy) {
                    ++m;
                } else if (due <= now) {
                    expired.push_back((*m)->worker);
                    m_retiredStarts += (*m)->worker->starts();
                    m = m_members.erase(m);
                } else {
                    next = std::min(next.value_or(due), due);
                    ++m;
                }
            }
        }
        for (Worker* w : expired) {
            unregisterWorker(w);
            w->retire();
            delete w;
        }
        return next;
    }

private:
    struct Member {
        Worker* worker;
        bool busy;
        Clock::time_point since;  // the end of its last request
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
                auto* worker = new Worker(m_program, m_args);
                registerWorker(worker);
                m_members.push_back(std::make_unique<Member>(Member{worker, true, Clock::now()}));
                return m_members.back().get();
            }
            m_idle.wait(lock);
        }
    }

    const char* const m_program;
    const std::vector<QByteArray> m_args;
    const std::size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<std::unique_ptr<Member>> m_members;
    int m_retiredStarts = 0;
    bool m_givenUp = false;
};

// One language: its analysers (lt-proc) and taggers (apertium-tagger). The runs of a text between
// blanks that no text has brought before go to an analyser, each ended by a null character, in
// one request; their analyses, put together with the text's blanks, go to a tagger, which answers
// with the one analysis it chose for each word. Runs are analysed apart, so no expression is found
// across a blank. Analysers are fewer than taggers: after the first texts, most runs are known.
class Language {
    static constexpr QStringView kEnd = u" | ";

public:
    explicit Language(const Files& files)
        : m_analysers("lt-proc", {"-z", files.analyser.toLocal8Bit()},
                      static_cast<std::size_t>(std::clamp(QThread::idealThreadCount() / 2, 1, 4))),
          m_taggers("apertium-tagger", {"-g", "-p", "-z", files.tagger.toLocal8Bit()},
                    static_cast<std::size_t>(std::clamp(QThread::idealThreadCount(), 1, 8)))
    {
    }

    std::optional<QList<ApertiumTagger::Unit>> ask(const QString& original, const ApertiumTagger::Settings& settings)
    {
        const Clock::time_point until = Clock::now() + settings.deadline;
        const QString text = sendable(original);
        const auto chunks = chunksOf(text);
        QList<QString> analysed(chunks.size());
        QStringList fresh;  // runs to analyse, each once
        QHash<QString, qsizetype> freshIndex;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const QString chunk = text.mid(chunks[i].first, chunks[i].second);
            if (auto a = m_known.find(chunk)) {
                analysed[i] = std::move(*a);
            } else if (!freshIndex.contains(chunk)) {
                freshIndex.insert(chunk, fresh.size());
                fresh.append(chunk);
            }
        }

        QList<QString> made;
        QSet<qsizetype> unusable;  // of `fresh`
        if (!fresh.isEmpty()) {
            // Each run is followed by a mark of its own before the null character: at the null
            // character the analyser drops a full stop right before it, and the words of an
            // expression it has begun ("l'une" may begin "l'une et l'autre").
            QString request;
            for (const QString& chunk : fresh) {
                appendEscaped(request, chunk);
                request += kEnd;
                request += QChar(0);
            }
            const auto answers = m_analysers.ask(request.toUtf8(), fresh.size(), until, settings.programFolder,
                                                 [](const QList<QByteArray>&) { return true; });
            if (!answers) return std::nullopt;
            for (qsizetype k = 0; k < fresh.size(); ++k) {
                QString a = QString::fromUtf8(answers->at(k));
                const bool ended = a.endsWith(kEnd);
                if (ended) a.chop(kEnd.size());
                // A run the analyser did not account for reaches the tagger as blanks: its words
                // keep the word lists' classes.
                if (!ended || !unitsOf(fresh[k], a)) {
                    a.clear();
                    appendEscaped(a, fresh[k]);
                    unusable.insert(k);
                }
                made.append(std::move(a));
            }
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                if (analysed[i].isNull()) analysed[i] = made[freshIndex.value(text.mid(chunks[i].first, chunks[i].second))];
            }
        }

        QString stream;
        stream.reserve(text.size() * 4);
        qsizetype at = 0;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            stream += QStringView(text).sliced(at, chunks[i].first - at);
            stream += analysed[i];
            at = chunks[i].first + chunks[i].second;
        }
        stream += QStringLiteral(" ");
        stream += QChar(0);

        std::optional<QList<ApertiumTagger::Unit>> units;
        m_taggers.ask(stream.toUtf8(), 1, until, settings.programFolder, [&](const QList<QByteArray>& answers) {
            units = unitsOf(text, QString::fromUtf8(answers.front()));
            return units.has_value();
        });
        if (units)
            for (qsizetype k = 0; k < fresh.size(); ++k)
                if (!unusable.contains(k)) m_known.keep(fresh[k], made[k]);
        return units;
    }

    bool givenUp() { return m_analysers.givenUp() || m_taggers.givenUp(); }

    // Programs started so far, taggers now.
    std::pair<int, int> counts()
    {
        const auto analysers = m_analysers.counts();
        const auto taggers = m_taggers.counts();
        return {analysers.first + taggers.first, taggers.second};
    }

    void retire()
    {
        m_analysers.retire();
        m_taggers.retire();
    }

    std::optional<Clock::time_point> sweep(Clock::time_point now, std::chrono::milliseconds life)
    {
        const auto a = m_analysers.sweep(now, life);
        const auto t = m_taggers.sweep(now, life);
        if (a && t) return std::min(*a, *t);
        return a ? a : t;
    }

private:
    Pool m_analysers;
    Pool m_taggers;
    Analyses m_known;
};

struct Registry {
    std::mutex mutex;
    ApertiumTagger::Settings settings;
    // Languages live as long as the program (threads may still be in one while it exits); a new
    // configuration retires the old ones, which stay allocated but stopped. The workers are here
    // for the exit.
    std::map<QString, Language*> languages;
    std::map<QString, bool> missing;  // languages without data in this configuration
    std::vector<Worker*> workers;
    std::vector<Language*> all;
    std::condition_variable sweep;  // a further tagger finished a text, or the program exits
    bool sweeping = false;
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

void registerWorker(Worker* worker)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.workers.push_back(worker);
}

void unregisterWorker(Worker* worker)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.workers.erase(std::remove(r.workers.begin(), r.workers.end(), worker), r.workers.end());
}

void Worker::registerExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            g_exiting = true;
            Registry& r = registry();
            if (!r.mutex.try_lock()) return;
            r.sweep.notify_all();
            for (Worker* w : r.workers) w->endAtExit();
            r.mutex.unlock();
        });
    });
}

// One thread, made with the first further tagger, ends the idle further taggers.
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
            return;  // no thread to spare: the further taggers stay
        }
    }
    r.sweep.notify_all();
}

// The language, made on first use; null when it has no data.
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
    auto* l = new Language(*files);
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

int ApertiumTagger::taggers(const QString& language)
{
    Language* l = languageOf(language, nullptr);
    return l ? l->counts().second : 0;
}
