#include "platform/TextRecognizer.h"

#include "foundation/Shortcuts.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSet>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace TextRecognizer {

namespace {

enum class Script { latin, han, japanese, hangul, cyrillic, arabic, thai, greek, devanagari };

struct Pack {
    const char* name;
    const char* identifier;
    Script script;
};

// Every pack the recognizer knows, in the order of `supportedLanguages`.
constexpr Pack kPacks[] = {
    {"eng", "en-US", Script::latin},      {"chi_sim", "zh-Hans", Script::han},  {"chi_tra", "zh-Hant", Script::han},
    {"jpn", "ja-JP", Script::japanese},   {"kor", "ko-KR", Script::hangul},     {"spa", "es-ES", Script::latin},
    {"por", "pt-BR", Script::latin},      {"fra", "fr-FR", Script::latin},      {"deu", "de-DE", Script::latin},
    {"ita", "it-IT", Script::latin},      {"rus", "ru-RU", Script::cyrillic},   {"ukr", "uk-UA", Script::cyrillic},
    {"pol", "pl-PL", Script::latin},      {"nld", "nl-NL", Script::latin},      {"tur", "tr-TR", Script::latin},
    {"ara", "ar-SA", Script::arabic},     {"tha", "th-TH", Script::thai},       {"vie", "vi-VN", Script::latin},
    {"ind", "id-ID", Script::latin},      {"hin", "hi-IN", Script::devanagari}, {"ces", "cs-CZ", Script::latin},
    {"swe", "sv-SE", Script::latin},      {"nor", "nb-NO", Script::latin},      {"dan", "da-DK", Script::latin},
    {"fin", "fi-FI", Script::latin},      {"ell", "el-GR", Script::greek},      {"hun", "hu-HU", Script::latin},
    {"ron", "ro-RO", Script::latin},      {"slk", "sk-SK", Script::latin},      {"hrv", "hr-HR", Script::latin},
};

// A reading at least this confident (Tesseract's mean word confidence, 0-100) is not second-guessed
// by packs of other scripts. Readings by a wrong pack of a similar script stay below it.
constexpr int kConfidentReading = 85;
// Lines, and whole readings, below this confidence are noise: textures and edges of photographs
// read as letters.
constexpr float kMinLineConfidence = 50.0F;
constexpr int kMinReadingConfidence = 50;

const Pack* packNamed(const QString& name)
{
    for (const Pack& pack : kPacks)
        if (name == QLatin1String(pack.name)) return &pack;
    return nullptr;
}

struct DataDirectory {
    QString path;
    QSet<QString> packs;  // installed "<name>.traineddata", by name
};

// The folder of the language packs: TESSDATA_PREFIX when it holds packs, else the usual places.
const DataDirectory& dataDirectory()
{
    static const DataDirectory directory = [] {
        QStringList places;
        const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
        if (!prefix.isEmpty()) places << prefix << QDir(prefix).filePath(QStringLiteral("tessdata"));
        places << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
               << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
        for (const QString& place : places) {
            const QStringList files = QDir(place).entryList({QStringLiteral("*.traineddata")}, QDir::Files | QDir::Readable);
            if (files.isEmpty()) continue;
            DataDirectory found;
            found.path = QDir(place).absolutePath() + QLatin1Char('/');
            for (const QString& file : files) found.packs.insert(file.chopped(static_cast<qsizetype>(qstrlen(".traineddata"))));
            return found;
        }
        return DataDirectory{};
    }();
    return directory;
}

bool isInstalled(const char* pack) { return dataDirectory().packs.contains(QLatin1String(pack)); }

// Loading a pack writes Tesseract's process-wide settings (the debug file among them), so loads
// take turns; recognition itself runs in parallel.
std::mutex& loadMutex()
{
    static std::mutex mutex;
    return mutex;
}

bool initialize(tesseract::TessBaseAPI& api, const QByteArray& packs, tesseract::OcrEngineMode mode)
{
    // Leptonica reports odd boxes in photographs on standard error; they are not faults here.
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    // Progress and diagnostics ("Detected 12 diacritics", "Estimating resolution …") go nowhere.
    static const std::vector<std::string> names{"debug_file"};
    static const std::vector<std::string> values{"/dev/null"};
    const QByteArray path = QFile::encodeName(dataDirectory().path);
    std::lock_guard lock(loadMutex());
    return api.Init(path.constData(), packs.constData(), mode, nullptr, 0, &names, &values, false) == 0;
}

// Loaded engines, kept for the next recognition with the same packs and mode: loading the language
// data costs far more than most readings. An engine serves one caller at a time, so there are at
// most as many per pack set as readings ran at once. A thread gets back the engine it gave back
// last where it can: an engine's memory then stays with the thread that allocates it when the
// engine is cleared, and threads do not queue for each other's allocator.
//
// An engine no reading has asked for in `idleLife` is unloaded by a thread of the shelf's own:
// after a folder of photographs every pack has been loaded once per reading that ran at the same
// time, well over a gigabyte, which a program left open would otherwise hold for good. The shelf
// itself is never freed, and nothing is unloaded once the program has begun to exit: Tesseract's
// own globals may be gone by then.
class EngineShelf {
public:
    using Clock = std::chrono::steady_clock;

    struct Lease {
        std::unique_ptr<tesseract::TessBaseAPI> api;
        std::string key;
        tesseract::OcrEngineMode mode;
    };

    static EngineShelf& shared()
    {
        static EngineShelf* shelf = new EngineShelf;
        return *shelf;
    }

    // A ready engine, or none when the packs do not load. While another caller loads an engine of
    // the same packs, this one waits for that load to end or for an engine to come back, whichever
    // is first: loads take turns (loadMutex), and callers that start together would otherwise
    // each queue for a load of their own (a tenth of a second each) where an engine comes back
    // after one reading.
    std::optional<Lease> take(const QByteArray& packs, tesseract::OcrEngineMode mode)
    {
        Lease lease{nullptr, packs.toStdString() + '#' + std::to_string(int(mode)), mode};
        const bool reuse = Shortcuts::on(Shortcuts::engineReuse);
        if (reuse) {
            std::unique_lock lock(m_mutex);
            for (;;) {
                auto& idle = m_idle[lease.key];
                if (!idle.empty()) {
                    const auto mine = std::find_if(idle.rbegin(), idle.rend(),
                                                   [](const Idle& e) { return e.lastUser == std::this_thread::get_id(); });
                    auto chosen = mine != idle.rend() ? std::prev(mine.base()) : std::prev(idle.end());
                    lease.api = std::move(chosen->api);
                    idle.erase(chosen);
                    return lease;
                }
                if (m_loading[lease.key] == 0) break;
                m_changed.wait(lock);
            }
            ++m_loading[lease.key];
        }
        // However the load ends, the callers waiting for it look again.
        const auto ended = [this, reuse, key = lease.key](void*) {
            if (!reuse) return;
            std::lock_guard lock(m_mutex);
            --m_loading[key];
            m_changed.notify_all();
        };
        const std::unique_ptr<void, decltype(ended)> loading(this, ended);
        lease.api = std::make_unique<tesseract::TessBaseAPI>();
        if (!initialize(*lease.api, packs, mode)) return std::nullopt;
        return lease;
    }

    // The engine back, its image and results dropped and nothing learnt from this page kept,
    // so the next reading is the one a fresh engine would give.
    void give(Lease lease)
    {
        lease.api->Clear();
        // Only the older engine adapts to what it has read.
        if (lease.mode != tesseract::OEM_LSTM_ONLY) lease.api->ClearAdaptiveClassifier();
        if (!Shortcuts::on(Shortcuts::engineReuse)) return;
        std::lock_guard lock(m_mutex);
        m_idle[lease.key].push_back({std::move(lease.api), std::this_thread::get_id(), Clock::now()});
        m_changed.notify_all();
        if (!m_sweeping) startSweeping();
        m_sweep.notify_all();
    }

    void setIdleLife(std::chrono::milliseconds life)
    {
        std::lock_guard lock(m_mutex);
        m_idleLife = life;
        m_sweep.notify_all();
    }

    int idleCount()
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (const auto& [key, idle] : m_idle) n += int(idle.size());
        return n;
    }

private:
    struct Idle {
        std::unique_ptr<tesseract::TessBaseAPI> api;
        std::thread::id lastUser;
        Clock::time_point since;  // given back
    };

    // Under m_mutex.
    void startSweeping()
    {
        m_sweeping = true;
        // Registered now, after Tesseract is loaded, so it runs before Tesseract's globals go.
        if (std::atexit([] { shared().stopSweeping(); }) != 0) return;
        try {
            std::thread([this] { sweep(); }).detach();
        } catch (const std::system_error&) {
            // no thread to spare: the engines stay loaded
        }
    }

    void stopSweeping()
    {
        std::unique_lock lock(m_mutex);
        m_exiting = true;
        m_sweep.notify_all();
        m_unloaded.wait(lock, [this] { return !m_unloading; });
    }

    void sweep()
    {
        std::unique_lock lock(m_mutex);
        while (!m_exiting) {
            const Clock::time_point now = Clock::now();
            std::vector<std::unique_ptr<tesseract::TessBaseAPI>> expired;
            std::optional<Clock::time_point> next;
            for (auto& [key, idle] : m_idle) {
                for (auto e = idle.begin(); e != idle.end();) {
                    const Clock::time_point due = e->since + m_idleLife;
                    if (due <= now) {
                        expired.push_back(std::move(e->api));
                        e = idle.erase(e);
                    } else {
                        next = std::min(next.value_or(due), due);
                        ++e;
                    }
                }
            }
            if (expired.empty()) {
                if (next) m_sweep.wait_until(lock, *next);
                else m_sweep.wait(lock);
                continue;
            }
            m_unloading = true;
            lock.unlock();
            expired.clear();
            // The engines' memory goes back to the system, not only to the allocator's free lists.
            malloc_trim(0);
            lock.lock();
            m_unloading = false;
            m_unloaded.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;   // an engine came back or a load ended
    std::condition_variable m_sweep;     // for the sweeping thread: an engine came back, or exit
    std::condition_variable m_unloaded;  // the sweeping thread has finished unloading
    std::map<std::string, std::vector<Idle>> m_idle;
    std::map<std::string, int> m_loading;  // loads under way, by key
    std::chrono::milliseconds m_idleLife{std::chrono::seconds(30)};
    bool m_sweeping = false;
    bool m_unloading = false;
    bool m_exiting = false;
};

// Hands the engine back however the reading ends.
class Engine {
public:
    Engine(const QByteArray& packs, tesseract::OcrEngineMode mode) : m_lease(EngineShelf::shared().take(packs, mode)) {}
    ~Engine()
    {
        if (m_lease) EngineShelf::shared().give(std::move(*m_lease));
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    explicit operator bool() const { return m_lease.has_value(); }
    tesseract::TessBaseAPI* operator->() const { return m_lease->api.get(); }

private:
    std::optional<EngineShelf::Lease> m_lease;
};

// One thread for the OpenMP regions this thread enters: with no active parallel levels allowed,
// every region runs on the calling thread alone. The runtime comes with Tesseract, so its entry
// point is looked up rather than linked.
void keepNumericRuntimeToThisThread()
{
    thread_local bool done = false;
    if (done) return;
    done = true;
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
}

QImage grayscale(const QImage& image)
{
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_Grayscale8);
    // Transparent areas are paper, not ink.
    QImage canvas(image.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, image);
    painter.end();
    return canvas.convertToFormat(QImage::Format_Grayscale8);
}

struct Candidate {
    QByteArray packs;  // "eng" or "eng+fra"
    Script script;
};

struct Reading {
    QString text;
    int confidence = 0;
    bool foundLines = false;  // before the unsure ones were left out
};

Reading read(const QImage& gray, const Candidate& candidate)
{
    const Engine api(candidate.packs, tesseract::OEM_LSTM_ONLY);
    if (!api) return {};
    const bool asBlock = candidate.script == Script::hangul || candidate.script == Script::japanese;
    api->SetPageSegMode(asBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    if (api->Recognize(nullptr) != 0) return {};
    Reading reading;
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!utf8) continue;
            const QString line = Text::trimmedWhitespaceAndNewlines(QString::fromUtf8(utf8.get()));
            if (line.isEmpty()) continue;
            reading.foundLines = true;
            if (it->Confidence(tesseract::RIL_TEXTLINE) < kMinLineConfidence) continue;
            lines.append(line);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();  // before the engine goes back
    reading.confidence = lines.isEmpty() ? 0 : api->MeanTextConf();
    if (reading.confidence >= kMinReadingConfidence) reading.text = lines.join(QLatin1Char('\n'));
    return reading;
}

std::optional<Script> scriptNamed(const char* name)
{
    const QLatin1String n(name);
    if (n == QLatin1String("Latin")) return Script::latin;
    if (n == QLatin1String("Han")) return Script::han;
    if (n == QLatin1String("Japanese") || n == QLatin1String("Hiragana") || n == QLatin1String("Katakana"))
        return Script::japanese;
    if (n == QLatin1String("Korean") || n == QLatin1String("Hangul")) return Script::hangul;
    if (n == QLatin1String("Cyrillic")) return Script::cyrillic;
    if (n == QLatin1String("Arabic")) return Script::arabic;
    if (n == QLatin1String("Thai")) return Script::thai;
    if (n == QLatin1String("Greek")) return Script::greek;
    if (n == QLatin1String("Devanagari")) return Script::devanagari;
    return std::nullopt;
}

// The script the detector sees in the image; nothing when it is not installed or finds too few
// characters to say.
std::optional<Script> detectScript(const QImage& gray)
{
    if (!isInstalled("osd")) return std::nullopt;
    const Engine api("osd", tesseract::OEM_TESSERACT_ONLY);
    if (!api) return std::nullopt;
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, static_cast<int>(gray.bytesPerLine()));
    int degrees = 0;
    float orientationConfidence = 0;
    float scriptConfidence = 0;
    const char* name = nullptr;
    if (!api->DetectOrientationScript(&degrees, &orientationConfidence, &name, &scriptConfidence) || !name)
        return std::nullopt;
    return scriptNamed(name);
}

// The allowed packs as candidates in order of preference. Packs of an alphabetic script share one
// candidate, since Tesseract reads them together well; each CJK pack is a candidate of its own.
QList<Candidate> candidatesFor(const QStringList& languages)
{
    QStringList names;
    for (const QString& language : languages) {
        const QString pack = packFor(language);
        if (!pack.isEmpty() && isInstalled(pack.toLatin1().constData()) && !names.contains(pack)) names.append(pack);
    }
    if (languages.isEmpty())
        for (const Pack& pack : kPacks)
            if (isInstalled(pack.name)) names.append(QLatin1String(pack.name));

    QList<Candidate> candidates;
    for (const QString& name : names) {
        const Pack* pack = packNamed(name);
        const bool shared = pack->script == Script::latin || pack->script == Script::cyrillic;
        auto joined = std::find_if(candidates.begin(), candidates.end(),
                                   [&](const Candidate& c) { return shared && c.script == pack->script; });
        if (joined != candidates.end()) joined->packs += '+' + name.toLatin1();
        else candidates.append({name.toLatin1(), pack->script});
    }
    return candidates;
}

}  // namespace

QStringList supportedLanguages()
{
    QStringList identifiers;
    for (const Pack& pack : kPacks)
        if (isInstalled(pack.name)) identifiers.append(QLatin1String(pack.identifier));
    return identifiers;
}

QString packFor(const QString& languageIdentifier)
{
    const QString id = languageIdentifier.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const Pack& pack : kPacks)
        if (id == QString::fromLatin1(pack.identifier).toLower()) return QLatin1String(pack.name);
    const QStringList parts = id.split(QLatin1Char('-'));
    const QString language = parts.first();
    if (language == QLatin1String("zh")) {
        const bool traditional = parts.contains(QLatin1String("hant")) || parts.contains(QLatin1String("tw")) ||
                                 parts.contains(QLatin1String("hk")) || parts.contains(QLatin1String("mo"));
        return QLatin1String(traditional ? "chi_tra" : "chi_sim");
    }
    if (language == QLatin1String("no") || language == QLatin1String("nn")) return QStringLiteral("nor");
    for (const Pack& pack : kPacks)
        if (QString::fromLatin1(pack.identifier).section(QLatin1Char('-'), 0, 0) == language) return QLatin1String(pack.name);
    return {};
}

QString recognize(const QImage& image, const QStringList& languages)
{
    if (image.isNull() || image.width() < 2 || image.height() < 2) return {};
    QList<Candidate> candidates = candidatesFor(languages);
    if (candidates.isEmpty()) return {};
    keepNumericRuntimeToThisThread();
    const QImage gray = grayscale(image);
    if (candidates.size() == 1) return read(gray, candidates.first()).text;

    // The detected script's packs first; without a script, the Latin packs, which are quickest.
    const std::optional<Script> script = detectScript(gray);
    const Script lead = script.value_or(Script::latin);
    std::stable_partition(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.script == lead; });

    Reading best = read(gray, candidates.first());
    // The page layout does not depend on the pack: no line for one means no text at all.
    if (!best.foundLines) return {};
    Script bestScript = candidates.first().script;
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates[i];
        // Simplified and Traditional Chinese look alike to the detector; only their readings tell.
        const bool sameFamily = candidate.script == bestScript && candidate.script == Script::han;
        const bool detected = script && candidate.script == *script;
        if (!sameFamily && !detected && best.confidence >= kConfidentReading) continue;
        Reading reading = read(gray, candidate);
        if (reading.confidence > best.confidence) {
            best = std::move(reading);
            bestScript = candidate.script;
        }
    }
    return best.text;
}

void setIdleEngineLife(std::chrono::milliseconds life) { EngineShelf::shared().setIdleLife(life); }

int idleEngines() { return EngineShelf::shared().idleCount(); }

}  // namespace TextRecognizer
