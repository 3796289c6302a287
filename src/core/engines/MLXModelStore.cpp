/*
 * Keeps downloaded models in one folder each and fetches missing files from a hub or mirror.
 * download() cancels the previous run and starts run(), which wraps fetchAll: check the id, read
 * the listing, then fetch the files one after another, each into a temporary file that is renamed
 * into place. fetchAll reports trouble by throwing, and run() turns that into the published error
 * text. The setters signal only real changes. The folder queries are static and look at the disk
 * on each call.
 */
#include "engines/MLXModelStore.h"

#include "engines/DecodingError.h"
#include "engines/LLMSettings.h"
#include "engines/ModelHttp.h"
#include "engines/ModelHttpStreaming.h"
#include "engines/Outcome.h"
#include "foundation/FileError.h"
#include "foundation/Json.h"
#include "foundation/Text.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <exception>
#include <limits>

namespace {

constexpr int kListingTimeoutMs = 30000;
constexpr int kFileTimeoutMs = 600000;

// One entry of the hub's listing; fetchAll keeps those whose type is "file".
struct TreeItem {
    QString path;
    QString type;
    std::optional<qint64> expectedSize;  // "lfs" → "size", else "size"
};

std::optional<qint64> optionalSize(const QJsonObject& object)
{
    const QJsonValue size = object.value(QStringLiteral("size"));
    // A missing or null size means unknown; a size of any other kind that is not an integer fails
    // the listing.
    if (size.isUndefined() || size.isNull()) return std::nullopt;
    const auto value = Json::integer(size);
    if (!value) throw DecodingError(QStringLiteral("A \"size\" of the listing is not an integer."));
    return value;
}

// A JSON array of {"path", "type", "size"?, "lfs"?: {"size"?}}; one entry of another shape
// fails the whole listing.
QList<TreeItem> decodeListing(const QByteArray& bytes)
{
    const auto array = Json::parseArray(bytes);
    if (!array) throw DecodingError(QStringLiteral("The listing is not a JSON array."));
    QList<TreeItem> items;
    for (const QJsonValue& value : *array) {
        if (!value.isObject()) throw DecodingError(QStringLiteral("An entry of the listing is not an object."));
        const QJsonObject object = value.toObject();
        const auto path = Json::string(object, QStringLiteral("path"));
        const auto type = Json::string(object, QStringLiteral("type"));
        if (!path || !type) throw DecodingError(QStringLiteral("An entry of the listing lacks \"path\" or \"type\"."));
        TreeItem item{*path, *type, optionalSize(object)};
        const QJsonValue lfs = object.value(QStringLiteral("lfs"));
        if (lfs.isObject()) {
            // The size under "lfs" wins over the entry's own: "size" 130 with an "lfs" size of
            // 5000 gives 5000. An "lfs" without a size leaves the first value.
            if (const auto lfsSize = optionalSize(lfs.toObject())) item.expectedSize = lfsSize;
        } else if (!lfs.isUndefined() && !lfs.isNull()) {
            throw DecodingError(QStringLiteral("An \"lfs\" of the listing is not an object."));
        }
        items.append(item);
    }
    return items;
}

// A listed path that names a file directly in the model folder: not empty, not "." or "..",
// no separator of either kind, no NUL. Anything else could reach outside the folder.
bool isPlainFileName(const QString& path)
{
    if (path.isEmpty() || path == QLatin1String(".") || path == QLatin1String("..")) return false;
    return !path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')) && !path.contains(QChar(0));
}

// A regular file, not a link to one elsewhere.
bool isRegularFile(const QFileInfo& info) { return info.exists() && info.isFile() && !info.isSymLink(); }

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
    // limit to give.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QString encodedModelPath(const QString& id)
{
    // Encoded part by part so that the slash between owner and name survives: "owner/my model"
    // becomes "owner/my%20model".
    QStringList parts;
    for (const QString& segment : id.split(QLatin1Char('/'))) parts.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return parts.join(QLatin1Char('/'));
}

// Its extension, as the file system shows it: the text after the last "." that does not
// start the name.
bool hasSafetensorsExtension(const QString& name)
{
    // "model.safetensors" matches; ".safetensors" has its dot at 0 and does not, nor does
    // "model.safetensors.index.json", whose extension is "json". Case counts.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String("safetensors");
}

}  // namespace

// --- Errors ------------------------------------------------------------------------------------

MLXModelStore::MLXError MLXModelStore::MLXError::badModelID(QString id) { return MLXError(Kind::badModelID, std::move(id)); }

MLXModelStore::MLXError MLXModelStore::MLXError::mirrorHTTP(int status, QString detail)
{
    return MLXError(Kind::mirrorHTTP, std::move(detail), status);
}

MLXModelStore::MLXError MLXModelStore::MLXError::emptyRepo(QString id) { return MLXError(Kind::emptyRepo, std::move(id)); }

MLXModelStore::MLXError MLXModelStore::MLXError::repoNotFound(QString id) { return MLXError(Kind::repoNotFound, std::move(id)); }

QString MLXModelStore::MLXError::localizedDescription(AppLanguage lang) const
{
    // Three of the kinds share this general text and fill in an untranslated detail, such as "HTTP
    // 503 · owner/name".
    const QString error = QStringLiteral("settings.mlx.error");
    switch (m_kind) {
    case Kind::badModelID: return L10n::t(error, {QStringLiteral("model id: ") + m_text}, lang);
    case Kind::mirrorHTTP:
        return L10n::t(error, {QStringLiteral("HTTP ") + QString::number(m_status) + QStringLiteral(" \u00B7 ") + m_text}, lang);
    case Kind::emptyRepo: return L10n::t(error, {QStringLiteral("empty repo: ") + m_text}, lang);
    case Kind::repoNotFound: return L10n::t(QStringLiteral("settings.mlx.repoNotFound"), {m_text}, lang);
    }
    return {};
}

// --- Folders -----------------------------------------------------------------------------------

MLXModelStore::MLXModelStore(QObject* parent) : QObject(parent) {}

MLXModelStore::~MLXModelStore()
{
    if (m_downloadTask) m_downloadTask->cancel();
}

MLXModelStore& MLXModelStore::shared()
{
    // Never released; it belongs to the main thread even when a worker asks first.
    static MLXModelStore* store = [] {
        // Without an application object the store stays on the thread that created it.
        auto* s = new MLXModelStore();
        if (QCoreApplication* app = QCoreApplication::instance()) s->moveToThread(app->thread());
        return s;
    }();
    return *store;
}

QString MLXModelStore::modelsRoot()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The home folder stands in when the system names no data folder.
    if (data.isEmpty()) data = QDir::homePath();
    const QString root = data + QStringLiteral("/Plivet/MLXModels");
    QDir().mkpath(root);
    return root;
}

bool MLXModelStore::isValidModelID(const QString& trimmedId)
{
    // Empty parts are kept by the split, so "", "owner/" and "/name" are refused below. These
    // rules keep the folder built from the id inside the models folder.
    const QStringList parts = trimmedId.split(QLatin1Char('/'));
    if (parts.size() > 2) return false;  // one plain name ("gpt2") or "owner/name"
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QLatin1Char('\\')) || part.contains(QChar(0)))
            return false;
    return true;
}

QString MLXModelStore::folderName(const QString& id)
{
    // Trimmed here as well, so " owner/name " and "owner/name" lead to the same folder,
    // "owner--name".
    return Text::trimmedWhitespaceAndNewlines(id).replace(QLatin1Char('/'), QStringLiteral("--"));
}

std::optional<QString> MLXModelStore::modelFolder(const QString& id)
{
    if (!isValidModelID(Text::trimmedWhitespaceAndNewlines(id))) return std::nullopt;
    return modelsRoot() + QLatin1Char('/') + folderName(id);
}

bool MLXModelStore::isDownloaded(const QString& id)
{
    const auto folder = modelFolder(id);
    if (!folder) return false;
    // Only names are read here, and a file still in transfer does not count: its temporary name
    // lacks the extension.
    const QStringList names =
        QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (hasSafetensorsExtension(name)) return true;
    return false;
}

qint64 MLXModelStore::diskUsage(const QString& id)
{
    const auto folder = modelFolder(id);
    if (!folder) return 0;
    qint64 total = 0;
    // Sub-folders are not entered and links are not counted. Hidden files are, which includes a
    // download in progress.
    const QFileInfoList entries =
        QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (isRegularFile(entry)) total = saturatingAdd(total, entry.size());
    return total;
}

// --- Published state ---------------------------------------------------------------------------

void MLXModelStore::setDownloadProgress(std::optional<double> value)
{
    if (m_downloadProgress == value) return;
    m_downloadProgress = value;
    Q_EMIT downloadProgressChanged();
}

void MLXModelStore::setDownloadingFile(const QString& value)
{
    if (m_downloadingFile == value) return;
    m_downloadingFile = value;
    Q_EMIT downloadingFileChanged();
}

void MLXModelStore::setLastError(const std::optional<QString>& value)
{
    if (m_lastError == value) return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

// --- Downloads ---------------------------------------------------------------------------------

void MLXModelStore::download(const QString& id, const QString& mirror)
{
    // The old run is cancelled before the id is looked at, so a blank id still stops it.
    if (m_downloadTask) m_downloadTask->cancel();
    const QString trimmed = Text::trimmedWhitespaceAndNewlines(id);
    if (trimmed.isEmpty()) return;
    const CancelToken cancel;
    m_downloadTask = cancel;
    // Runs on by itself; the token is the handle that stops it.
    run(trimmed, mirror, cancel);
}

void MLXModelStore::cancelDownload()
{
    if (m_downloadTask) m_downloadTask->cancel();
    m_downloadTask.reset();
    // Cleared at once, without waiting for the run to notice the cancel.
    setDownloadProgress(std::nullopt);
}

QCoro::Task<void> MLXModelStore::run(QString id, QString mirror, CancelToken cancel)
{
    std::exception_ptr failure;
    try {
        co_await fetchAll(id, mirror, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        bool cancelled = false;
        // Rethrown only to learn its type: a cancel is no error to show, while anything else
        // becomes the last error.
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
            cancelled = true;
        } catch (...) {
        }
        setDownloadProgress(std::nullopt);
        // Described in the language set at this moment; the stored text does not follow a later
        // change of language.
        if (!cancelled) setLastError(Errors::describe(failure, LanguageStore::shared().language()));
    }
    Q_EMIT downloadEnded();
}

QCoro::Task<void> MLXModelStore::fetchAll(QString id, QString mirror, CancelToken cancel)
{
    setLastError(std::nullopt);
    // The id becomes a folder name and part of two addresses: refuse anything but a name or
    // owner/name before the first folder is made.
    if (!isValidModelID(id)) throw MLXError::badModelID(id);
    // The id has just passed the check that modelFolder repeats, so there is a folder to
    // dereference.
    const QString folder = *modelFolder(id);
    if (!QDir().mkpath(folder)) throw FileError(QStringLiteral("The folder \u201C%1\u201D could not be created.").arg(folder));

    // Outer slashes are dropped because the paths joined on below bring their own.
    QString base = Text::trimmedWhitespaceAndNewlines(mirror);
    while (base.startsWith(QLatin1Char('/'))) base.remove(0, 1);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString encodedId = encodedModelPath(id);

    const auto listingUrl = ModelHttp::endpointURL(base + QStringLiteral("/api/models/") + encodedId + QStringLiteral("/tree/main"));
    if (!listingUrl) throw MLXError::badModelID(id);
    const ModelHttp::Reply listing =
        co_await ModelHttp::send(QNetworkRequest(*listingUrl), "GET", QByteArray(), kListingTimeoutMs, cancel);
    if (!listing.isSuccess()) {
        // 401 is reported as a missing repository along with 404; any other failure keeps its
        // status number.
        if (listing.status == 401 || listing.status == 404) throw MLXError::repoNotFound(id);
        throw MLXError::mirrorHTTP(listing.status, id);
    }

    QList<TreeItem> files;
    for (const TreeItem& item : decodeListing(listing.body))
        if (item.type == QLatin1String("file")) files.append(item);
    // Folder entries do not count, so a listing of folders alone is an empty repository too.
    if (files.isEmpty()) throw MLXError::emptyRepo(id);

    // Entries that are never fetched (in sub-folders) still count, so the progress stays
    // below 1 until the run ends.
    qint64 total = 0;
    // An entry without a size adds nothing to the total.
    for (const TreeItem& item : files) total = saturatingAdd(total, item.expectedSize.value_or(0));
    qint64 done = 0;

    for (const TreeItem& item : files) {
        // Files already present are passed over without a network call, so the loop itself has to
        // look for a cancel.
        cancel.throwIfCancelled();
        if (!isPlainFileName(item.path)) continue;
        const QString target = folder + QLatin1Char('/') + item.path;
        const QFileInfo existing(target);
        // Size is the only test of a finished file. One with no listed size cannot be tested and
        // is fetched again.
        if (item.expectedSize && isRegularFile(existing) && existing.size() == *item.expectedSize) {
            done = saturatingAdd(done, *item.expectedSize);
            continue;
        }
        setDownloadingFile(item.path);
        const auto fileUrl = ModelHttp::endpointURL(base + QLatin1Char('/') + encodedId + QStringLiteral("/resolve/main/") +
                                    QString::fromLatin1(QUrl::toPercentEncoding(item.path)));
        if (!fileUrl) continue;

        // Fetched beside its target, so the final move is a rename within the folder.
        QTemporaryFile temp(folder + QStringLiteral("/.download-XXXXXX"));
        // Until setAutoRemove(false) below, leaving this scope deletes the temporary file, so a
        // failed or cancelled transfer leaves no partial file.
        if (!temp.open()) throw FileError(temp.errorString());
        const int status = co_await ModelHttp::download(QNetworkRequest(*fileUrl), temp, kFileTimeoutMs, cancel);
        if (status < 200 || status > 299) throw MLXError::mirrorHTTP(status, id + QLatin1Char('/') + item.path);
        // Flushed explicitly so that a write error, such as a full disk, surfaces before the file
        // takes its final name.
        if (!temp.flush()) throw FileError(temp.errorString());
        temp.close();

        // Only a regular file is replaced; a folder or a link in its place stays, and the move
        // below then fails.
        if (isRegularFile(QFileInfo(target))) QFile::remove(target);
        // The rename does not overwrite, which is why an old file had to be removed first.
        if (!temp.rename(target))
            throw FileError(QStringLiteral("\u201C%1\u201D could not be moved into place: %2").arg(item.path, temp.errorString()));
        // The object now goes by the final name and would delete the finished file when it leaves
        // scope.
        temp.setAutoRemove(false);

        const QFileInfo moved(target);
        // Counts the bytes really on disk, which may differ from the listed size; hence the cap at
        // 1 below.
        done = saturatingAdd(done, moved.exists() ? moved.size() : 0);
        // With no listed sizes the total is 0 and no progress is published. With a total of 10, 4
        // already present and 3 just fetched, it becomes 0.7.
        if (total >= 1) setDownloadProgress(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
    }
    setDownloadProgress(std::nullopt);
    // Reached only on success; after a failure the name of the file stays published.
    setDownloadingFile(QString());
}
