/*
 * Runs model downloads against a local fake hub inside a temporary home, then checks the requests
 * made, the files left on disk and the state the store reports. A test typically registers a JSON
 * listing and the files behind it, prepares the model folder if needed, and calls the fixture's
 * download(), which hands the hub's address to the store and waits for downloadEnded. The outcome
 * is then read from lastError(), downloadingFile() and downloadProgress(), and from the folder's
 * contents. Hub and store live for one whole test, so a test that wants different answers for the
 * same model resets the server before registering new routes.
 */
#include "engines/MLXModelStore.h"

#include "foundation/Defaults.h"
#include "l10n/LanguageStore.h"

#include "FakeModelServer.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using Response = FakeModelServer::Response;

// The slash separates owner and name. On disk the pair becomes one folder,
// mlx-community--Tiny-4bit, while in the hub's addresses the slash stays.
const QString kId = QStringLiteral("mlx-community/Tiny-4bit");

// Builds one file entry of a listing. A size that isn't given is left out of the JSON rather than
// sent as 0, which lets a test list a file of unknown size. When both sizes are given they may
// differ on purpose, to show which one the store counts.
QJsonObject fileEntry(const QString& path, std::optional<qint64> size, std::optional<qint64> lfsSize = std::nullopt)
{
    QJsonObject entry{{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("path"), path},
                      {QStringLiteral("oid"), QStringLiteral("abc")}};
    if (size) entry.insert(QStringLiteral("size"), *size);
    if (lfsSize) entry.insert(QStringLiteral("lfs"), QJsonObject{{QStringLiteral("size"), *lfsSize}});
    return entry;
}

// Only the type tells this entry from a file's, so the store has to look at it before treating the
// path as something to fetch.
QJsonObject folderEntry(const QString& path)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("directory")}, {QStringLiteral("path"), path},
                       {QStringLiteral("size"), 0}};
}

// The marker text for a file that can't be opened keeps a missing file from comparing equal to an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders first, as QFile won't. A failed ASSERT leaves only this helper, not
// the calling test, and it needs the void return type to compile.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Every file under `root`, relative to it.
QStringList filesUnder(const QString& root)
{
    // Folders are listed with a trailing slash, so an empty one shows up too. A link is listed by
    // its bare name and not entered, which keeps the walk inside the root and makes a replaced
    // link visible. Hidden and system entries are included so that a leftover temporary file can't
    // go unnoticed.
    QStringList out;
    QDir dir(root);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        if (info.isDir() && !info.isSymLink()) {
            for (const QString& inner : filesUnder(info.filePath())) out.append(info.fileName() + QLatin1Char('/') + inner);
            out.append(info.fileName() + QLatin1Char('/'));
        } else {
            out.append(info.fileName());
        }
    }
    // The expected lists must be in this order too. It goes by character code, so README.md comes
    // before config.json, and keep/ before keep/inner.txt.
    out.sort();
    return out;
}

// A fake model hub: a listing per model and the files it serves.
class FakeHub {
public:
    // Any status other than 200 ignores the entries and answers with a small error body. The id
    // has to arrive percent-encoded, as it is put into the route unchanged.
    void list(const QString& encodedId, const QJsonArray& entries, int status = 200)
    {
        server.on("GET", QStringLiteral("/api/models/") + encodedId + QStringLiteral("/tree/main"),
                  status == 200 ? Response::json(entries) : Response::text("{\"error\":\"nope\"}", status));
    }
    void serve(const QString& encodedId, const QString& encodedPath, Response response)
    {
        // Both parts are used as given, so the caller encodes them the way the store is expected
        // to ask for them.
        server.on("GET", QLatin1Char('/') + encodedId + QStringLiteral("/resolve/main/") + encodedPath, std::move(response));
    }
    void serve(const QString& encodedId, const QString& encodedPath, const QByteArray& bytes)
    {
        serve(encodedId, encodedPath, Response::text(bytes, 200, "application/octet-stream"));
    }
    // Gives the file paths in the order they were asked for, repeats included, and leaves out the
    // listing requests. Tests use it to tell a file that was skipped from one fetched again with
    // the same result.
    QStringList fetched() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            if (r.path.contains(QLatin1String("/resolve/main/"))) out.append(r.path.section(QStringLiteral("/resolve/main/"), 1));
        return out;
    }
    // Blanks in front and slashes with a line break behind are deliberate: the runs can only reach
    // the routes above if the store tidies the address before appending to it.
    QString mirror() const { return QStringLiteral("  ") + server.url(QStringLiteral("//\n")); }

    FakeModelServer server;
};

// Each test gets its own home folder, hub and store, so neither files nor a last error carry over
// from one test to the next.
class MLXModelStoreTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // The failure texts are compared word for word in English. The check below stops the test
        // early if the language setting has not taken effect.
        Defaults::shared().setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        ASSERT_EQ(LanguageStore::shared().language(), AppLanguage::en);
    }

    // Starts a download and waits for the run to end.
    void download(const QString& id)
    {
        // The spy must exist before the call, because a run can end inside download() itself, as
        // with a refused id. Waiting then would be for a second signal that doesn't come, hence
        // the check for an already recorded one.
        QSignalSpy ended(&store, &MLXModelStore::downloadEnded);
        store.download(id, hub.mirror());
        if (ended.isEmpty()) {
            ASSERT_TRUE(ended.wait(20000));
        }
    }

    // Only for ids that modelFolder() accepts: it gives no value for the others, and this
    // dereferences without looking.
    QString folder(const QString& id = kId) const { return *MLXModelStore::modelFolder(id); }

    // Declared before the store, so it is destroyed after it, and the server outlives whatever the
    // store still has open.
    FakeHub hub;
    MLXModelStore store;
};

TEST_F(MLXModelStoreTest, Folders)
{
    const QString root = MLXModelStore::modelsRoot();
    EXPECT_EQ(root, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Plivet/MLXModels"));
    EXPECT_TRUE(root.startsWith(home.path()));
    // This test doesn't create the root itself, yet the folder has to exist once modelsRoot() has
    // been called.
    EXPECT_TRUE(QFileInfo(root).isDir());
    // Outer white space is trimmed and the slash becomes two dashes; letter case and single dashes
    // stay as they are.
    EXPECT_EQ(MLXModelStore::folderName(QStringLiteral(" mlx-community/Qwen3-4B-Instruct-2507-4bit\n")),
              QStringLiteral("mlx-community--Qwen3-4B-Instruct-2507-4bit"));
    EXPECT_EQ(MLXModelStore::modelFolder(QStringLiteral(" a/b ")), root + QStringLiteral("/a--b"));

    EXPECT_EQ(MLXModelStore::modelFolder(QStringLiteral("gpt2\n")), root + QStringLiteral("/gpt2"));  // one plain name
    // An id is one name or owner/name. Rejected are an empty part on either side of a slash, "."
    // or ".." as a part, a second slash, and a backslash anywhere. The result is then an empty
    // optional, which is what EXPECT_FALSE tests here.
    for (const QString& bad : {QStringLiteral(""), QStringLiteral("."), QStringLiteral("a\\b"), QStringLiteral("../x"), QStringLiteral("a/.."),
                               QStringLiteral("./b"), QStringLiteral("a/b/c"), QStringLiteral("a//b"), QStringLiteral("a\\b/c"),
                               QStringLiteral("/abs"), QStringLiteral("a/")})
        EXPECT_FALSE(MLXModelStore::modelFolder(bad)) << bad.toStdString();
}

// Usage counts only files directly in the model folder: 2 bytes of config.json, not the 1000 bytes
// in sub, then 2 + 40 = 42 once the weights are there. A .safetensors file is what makes the model
// present; config.json alone doesn't. Here part 2 of 2 is enough, so presence doesn't mean that
// the set is complete.
TEST_F(MLXModelStoreTest, PresenceAndDiskUsage)
{
    EXPECT_FALSE(MLXModelStore::isDownloaded(kId));
    EXPECT_EQ(MLXModelStore::diskUsage(kId), 0);
    writeFile(folder() + QStringLiteral("/config.json"), "{}");
    writeFile(folder() + QStringLiteral("/sub/inner.bin"), QByteArray(1000, 'x'));
    EXPECT_FALSE(MLXModelStore::isDownloaded(kId));
    EXPECT_EQ(MLXModelStore::diskUsage(kId), 2);
    writeFile(folder() + QStringLiteral("/model-00002-of-00002.safetensors"), QByteArray(40, 'w'));
    EXPECT_TRUE(MLXModelStore::isDownloaded(kId));
    EXPECT_EQ(MLXModelStore::diskUsage(kId), 42);
    // An id without a valid folder counts as not downloaded instead of being looked up outside the
    // root.
    EXPECT_FALSE(MLXModelStore::isDownloaded(QStringLiteral("../../etc")));
}

TEST_F(MLXModelStoreTest, DownloadsTheListedFiles)
{
    const QByteArray weights(3000, 'w');
    // The weights carry two sizes, 42 plain and 3000 under lfs, and the progress values below only
    // work out with the second. README.md has no size at all.
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral("config.json"), 2), folderEntry(QStringLiteral("sub")),
                             fileEntry(QStringLiteral("model.safetensors"), 42, weights.size()),
                             fileEntry(QStringLiteral("sub/extra.bin"), 1000), fileEntry(QStringLiteral("README.md"), std::nullopt)});
    hub.serve(kId, QStringLiteral("config.json"), QByteArray("{}"));
    hub.serve(kId, QStringLiteral("model.safetensors"), weights);
    hub.serve(kId, QStringLiteral("README.md"), QByteArray("readme"));

    QList<std::optional<double>> progress;
    QStringList files;
    // Both handlers read the store while the signal is being delivered, so the new value must be
    // set before the signal goes out.
    QObject::connect(&store, &MLXModelStore::downloadProgressChanged, [&] { progress.append(store.downloadProgress()); });
    QObject::connect(&store, &MLXModelStore::downloadingFileChanged, [&] { files.append(store.downloadingFile()); });
    download(kId);

    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(store.downloadProgress(), std::nullopt);
    EXPECT_EQ(store.downloadingFile(), QString());
    EXPECT_EQ(filesUnder(folder()), (QStringList{QStringLiteral("README.md"), QStringLiteral("config.json"),
                                                 QStringLiteral("model.safetensors")}));
    EXPECT_EQ(readAll(folder() + QStringLiteral("/model.safetensors")), weights);
    // Files are fetched one after another in listing order. The folder and the file inside it
    // cause no request.
    EXPECT_EQ(hub.fetched(), (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors"),
                                          QStringLiteral("README.md")}));
    EXPECT_TRUE(MLXModelStore::isDownloaded(kId));

    // The file in a sub-folder is never fetched, but its size keeps the progress below 1.
    const double total = 2 + 3000 + 1000;
    ASSERT_EQ(progress.size(), 4);
    EXPECT_DOUBLE_EQ(*progress[0], 2 / total);
    EXPECT_DOUBLE_EQ(*progress[1], 3002 / total);
    // README.md has no listed size and so isn't part of the total, but its 6 received bytes still
    // count: 3002 + 6 = 3008 of 4002.
    EXPECT_DOUBLE_EQ(*progress[2], 3008 / total);
    // The end of the run clears the progress rather than setting it to 1. On success the file name
    // is cleared as well, which is the empty last item of files.
    EXPECT_EQ(progress[3], std::nullopt);
    EXPECT_EQ(files, (QStringList{QStringLiteral("config.json"), QStringLiteral("model.safetensors"),
                                  QStringLiteral("README.md"), QString()}));
}

TEST_F(MLXModelStoreTest, SkipsFilesPresentWithTheirExactSize)
{
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral("same.json"), 4), fileEntry(QStringLiteral("other.json"), 4),
                             fileEntry(QStringLiteral("nosize.json"), std::nullopt)});
    hub.serve(kId, QStringLiteral("same.json"), QByteArray("NEW!"));
    hub.serve(kId, QStringLiteral("other.json"), QByteArray("NEW!"));
    hub.serve(kId, QStringLiteral("nosize.json"), QByteArray("NEW!"));
    // The three cases: "old!" has the listed 4 bytes and is kept although the hub's content
    // differs, as only the size is compared; "older" has 5 and is fetched again; nosize.json has
    // nothing to compare with and is fetched whatever is on disk.
    writeFile(folder() + QStringLiteral("/same.json"), "old!");
    writeFile(folder() + QStringLiteral("/other.json"), "older");
    writeFile(folder() + QStringLiteral("/nosize.json"), "old!");
    download(kId);
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(hub.fetched(), (QStringList{QStringLiteral("other.json"), QStringLiteral("nosize.json")}));
    EXPECT_EQ(readAll(folder() + QStringLiteral("/same.json")), QByteArray("old!"));
    EXPECT_EQ(readAll(folder() + QStringLiteral("/other.json")), QByteArray("NEW!"));
    EXPECT_EQ(readAll(folder() + QStringLiteral("/nosize.json")), QByteArray("NEW!"));
}

// All runs here use one store, so each also shows that the text of the run before is replaced.
TEST_F(MLXModelStoreTest, FailureTexts)
{
    struct Case {
        int listingStatus;
        QString text;
    };
    const QString notFound = QStringLiteral(
        "Repository mlx-community/Tiny-4bit not found: check the id spelling (case-sensitive), or pick another model under "
        "mlx-community");
    // 401 gives the same text as 404: for the user both mean that no such repository can be
    // reached under this id. Other statuses are reported by number with the id.
    const Case cases[] = {{404, notFound}, {401, notFound}, {500, QStringLiteral("MLX error: HTTP 500 \u00B7 mlx-community/Tiny-4bit")}};
    for (const Case& c : cases) {
        hub.server.reset();
        hub.list(kId, {}, c.listingStatus);
        download(kId);
        EXPECT_EQ(store.lastError(), c.text) << c.listingStatus;
        EXPECT_EQ(store.downloadProgress(), std::nullopt);
    }

    hub.server.reset();
    // A listing that holds only folders leaves nothing to fetch and counts as empty.
    hub.list(kId, QJsonArray{folderEntry(QStringLiteral("a")), folderEntry(QStringLiteral("b"))});
    download(kId);
    EXPECT_EQ(store.lastError(), QStringLiteral("MLX error: empty repo: mlx-community/Tiny-4bit"));

    hub.server.reset();
    // The run stops at the first file that fails. The error names that file, downloadingFile()
    // keeps pointing at it, and never.json is not reached. What was already complete stays, so a
    // later run can skip it by size.
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral("ok.json"), 2), fileEntry(QStringLiteral("model.safetensors"), 9),
                             fileEntry(QStringLiteral("never.json"), 2)});
    hub.serve(kId, QStringLiteral("ok.json"), QByteArray("{}"));
    hub.serve(kId, QStringLiteral("model.safetensors"), Response::text("denied", 403));
    download(kId);
    EXPECT_EQ(store.lastError(), QStringLiteral("MLX error: HTTP 403 \u00B7 mlx-community/Tiny-4bit/model.safetensors"));
    EXPECT_EQ(store.downloadingFile(), QStringLiteral("model.safetensors"));
    EXPECT_EQ(store.downloadProgress(), std::nullopt);
    EXPECT_EQ(filesUnder(folder()), QStringList{QStringLiteral("ok.json")});  // kept; no temporary file left

    // A listing of another shape.
    hub.server.reset();
    // This entry has no path. Only the presence of some text is checked, not its wording.
    hub.list(kId, QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("file")}}});
    download(kId);
    EXPECT_TRUE(store.lastError().has_value());
    EXPECT_FALSE(store.lastError()->isEmpty());

    // A new run clears the last failure.
    hub.server.reset();
    // ok.json is still on disk from the run that failed with 403 and has the listed 2 bytes. The
    // run therefore succeeds although no route serves the file.
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral("ok.json"), 2)});
    download(kId);
    EXPECT_EQ(store.lastError(), std::nullopt);
}

TEST_F(MLXModelStoreTest, HostileModelIdsTouchNothing)
{
    // The whole home is compared, not just the models folder, because these ids would lead out of
    // it if they were joined to the root.
    const QStringList before = filesUnder(home.path());
    for (const QString& id : {QStringLiteral("../../outside"), QStringLiteral("a/../../b"), QStringLiteral("owner\\..\\x/y"),
                              QStringLiteral("a/b/c"), QStringLiteral("..")}) {
        download(id);
        EXPECT_EQ(store.lastError(), QStringLiteral("MLX error: model id: ") + id) << id.toStdString();
    }
    EXPECT_EQ(filesUnder(home.path()), before);
    // The id is checked before the listing is asked for, so the hub sees no request at all.
    EXPECT_EQ(hub.server.requestCount(), 0);
}

TEST_F(MLXModelStoreTest, IdsAndPathsAreEncodedInAddresses)
{
    // The blank, # and ? must be encoded in addresses: a bare # would start a fragment and a bare
    // ? a query, cutting the path short. The slash between owner and name is not encoded, and on
    // disk the file keeps its plain name.
    const QString id = QStringLiteral("org/na me#1");
    hub.list(QStringLiteral("org/na%20me%231"), QJsonArray{fileEntry(QStringLiteral("a b?.json"), 2)});
    hub.serve(QStringLiteral("org/na%20me%231"), QStringLiteral("a%20b%3F.json"), QByteArray("{}"));
    download(id);
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(readAll(folder(id) + QStringLiteral("/a b?.json")), QByteArray("{}"));

    // A model of the hub's own, named without an owner.
    hub.list(QStringLiteral("gpt2"), QJsonArray{fileEntry(QStringLiteral("model.safetensors"), 3)});
    hub.serve(QStringLiteral("gpt2"), QStringLiteral("model.safetensors"), QByteArray("w16"));
    download(QStringLiteral("gpt2"));
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_TRUE(MLXModelStore::isDownloaded(QStringLiteral("gpt2")));
}

// A hostile listing: names that climb out, absolute names, and a link or folder in a file's
// place. Nothing outside the model folder is written or removed, and no folder is replaced.
TEST_F(MLXModelStoreTest, HostileListingStaysInsideTheModelFolder)
{
    const QString outside = home.file(QStringLiteral("outside.txt"));
    writeFile(outside, "precious");
    const QString sibling = MLXModelStore::modelsRoot() + QStringLiteral("/victim--model");
    writeFile(sibling + QStringLiteral("/model.safetensors"), "sibling");
    writeFile(folder() + QStringLiteral("/keep/inner.txt"), "inner");
    QDir().mkpath(folder());
    // Writing through this link would change outside.txt, which is why its content is checked
    // after the run.
    ASSERT_TRUE(QFile::link(outside, folder() + QStringLiteral("/link.json")));

    // good.json comes after the bad names to show that those are passed over without ending the
    // run. link.json has to be last, because it does end the run.
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral(".."), 1), fileEntry(QStringLiteral("."), 1),
                             fileEntry(QStringLiteral("../victim--model/model.safetensors"), 1),
                             fileEntry(QStringLiteral("/etc/passwd"), 1), fileEntry(QStringLiteral("..\\outside.txt"), 1),
                             fileEntry(QString(), 1), fileEntry(QStringLiteral("good.json"), 2),
                             fileEntry(QStringLiteral("link.json"), 1)});
    Response evil = Response::text("EVIL");
    // Paths without a route of their own are answered with "EVIL" instead of an error. If the
    // store did ask for one of the bad names, it would get content to write, and the checks below
    // would show it.
    hub.server.setFallback(evil);
    hub.serve(kId, QStringLiteral("good.json"), QByteArray("{}"));
    download(kId);

    // The link is neither followed nor replaced: its file stops the run.
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_EQ(store.downloadingFile(), QStringLiteral("link.json"));
    // link.json is requested before it is refused, so the refusal belongs to the storing step, not
    // to the choice of files.
    EXPECT_EQ(hub.fetched(), (QStringList{QStringLiteral("good.json"), QStringLiteral("link.json")}));
    EXPECT_EQ(readAll(outside), QByteArray("precious"));
    EXPECT_TRUE(QFileInfo(folder() + QStringLiteral("/link.json")).isSymLink());
    EXPECT_EQ(readAll(sibling + QStringLiteral("/model.safetensors")), QByteArray("sibling"));
    EXPECT_EQ(filesUnder(folder()), (QStringList{QStringLiteral("good.json"), QStringLiteral("keep/"),
                                                 QStringLiteral("keep/inner.txt"), QStringLiteral("link.json")}));

    // A folder in a file's place is not replaced either.
    hub.server.reset();
    // Listed and served size agree at 4 bytes, so the folder of that name is the only thing in the
    // way.
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral("keep"), 4)});
    hub.serve(kId, QStringLiteral("keep"), QByteArray("file"));
    download(kId);
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_EQ(readAll(folder() + QStringLiteral("/keep/inner.txt")), QByteArray("inner"));
    EXPECT_FALSE(filesUnder(folder()).join(QLatin1Char(' ')).contains(QLatin1String(".download")));
}

TEST_F(MLXModelStoreTest, Cancel)
{
    hub.list(kId, QJsonArray{fileEntry(QStringLiteral("first.json"), 2), fileEntry(QStringLiteral("slow.safetensors"), 4)});
    hub.serve(kId, QStringLiteral("first.json"), QByteArray("{}"));
    Response slow = Response::text("slow");
    // Long enough for the cancel to arrive while the file is still pending, but well below the 20
    // s wait.
    slow.delayMs = 5000;
    hub.serve(kId, QStringLiteral("slow.safetensors"), slow);

    QSignalSpy ended(&store, &MLXModelStore::downloadEnded);
    // The cancel is queued, so it runs from the event loop after the store has finished emitting
    // the signal, not in the middle of its own step.
    QObject::connect(&store, &MLXModelStore::downloadingFileChanged, &store, [this] {
        if (store.downloadingFile() == QLatin1String("slow.safetensors")) QMetaObject::invokeMethod(&store, [this] {
            store.cancelDownload();
        }, Qt::QueuedConnection);
    });
    store.download(kId, hub.mirror());
    ASSERT_TRUE(ended.wait(20000));
    // A cancel still ends with downloadEnded but is not a failure: there is no error text. The
    // name of the interrupted file stays, finished files are kept, and no partial file is left
    // behind.
    EXPECT_EQ(store.downloadProgress(), std::nullopt);
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(store.downloadingFile(), QStringLiteral("slow.safetensors"));
    EXPECT_EQ(filesUnder(folder()), QStringList{QStringLiteral("first.json")});

    // A blank id only stops the running download.
    ended.clear();
    // Clearing the spy first makes the count below cover only these two calls.
    store.download(kId, hub.mirror());
    store.download(QStringLiteral(" \n "), hub.mirror());
    // No event loop runs between the calls and this check, so the stopped run must signal its end
    // inside the second call. One signal, not two, shows that the blank id started no run of its
    // own.
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(store.lastError(), std::nullopt);
}

}  // namespace
