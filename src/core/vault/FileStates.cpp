#include "vault/FileStates.h"

#include "foundation/AtomicFile.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QFile>
#include <QMutex>

#include <algorithm>

#include <sys/stat.h>

namespace FileStates {

namespace {

constexpr int kVersion = 1;

struct Noted {
    qint64 id = 0;
    QStringList tags;
};

struct RootStates {
    std::shared_ptr<const Table> table;
    bool loaded = false;
    std::optional<ScanMemo::FileIdentity> fileIdentity;  // of the state file, as last read or written
    std::shared_ptr<const Table> written;                // what was last read or written there
    QHash<QString, Noted> noted;                         // by stored path
};

struct Kept {
    QMutex mutex;
    QHash<QString, RootStates> roots;
    QHash<QString, State> writes;  // our own writes into stored files, by absolute path
};

Kept& kept()
{
    static Kept k;
    return k;
}

// 64-bit numbers are written as decimal text: a JSON number is a double.
QString number(qint64 n) { return QString::number(n); }
QString number(quint64 n) { return QString::number(n); }
std::optional<qint64> signedOf(const QJsonValue& v)
{
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
std::optional<quint64> unsignedOf(const QJsonValue& v)
{
    bool ok = false;
    const quint64 n = v.toString().toULongLong(&ok);
    return ok ? std::optional<quint64>(n) : std::nullopt;
}

std::optional<ScanMemo::FileIdentity> identityFrom(const QJsonObject& o)
{
    const auto device = unsignedOf(o.value(QLatin1String("device")));
    const auto inode = unsignedOf(o.value(QLatin1String("inode")));
    const auto size = signedOf(o.value(QLatin1String("size")));
    const auto modified = signedOf(o.value(QLatin1String("mtime_ns")));
    const auto changed = signedOf(o.value(QLatin1String("ctime_ns")));
    if (!device || !inode || !size || !modified || !changed) return std::nullopt;
    return ScanMemo::FileIdentity{*device, *inode, *size, *modified, *changed};
}

// The table in memory, reading the file when it changed since it was read or written.
std::shared_ptr<const Table> currentLocked(RootStates& r, const QString& root)
{
    const std::optional<ScanMemo::FileIdentity> now = ScanMemo::identityOf(path(root));
    if (r.loaded && r.fileIdentity == now) return r.table;
    std::optional<Table> read;
    if (now) {
        if (const std::optional<QByteArray> bytes = AtomicFile::read(path(root))) read = decoded(*bytes);
    }
    auto table = std::make_shared<const Table>(read ? std::move(*read) : Table());
    r.table = table;
    r.written = table;
    r.fileIdentity = now;
    r.loaded = true;
    return table;
}

QJsonObject stateObject(const State& s)
{
    QJsonObject o;
    o.insert(QLatin1String("id"), double(s.id));
    if (s.identity) {
        o.insert(QLatin1String("device"), number(s.identity->device));
        o.insert(QLatin1String("inode"), number(s.identity->inode));
        o.insert(QLatin1String("size"), number(s.identity->size));
        o.insert(QLatin1String("mtime_ns"), number(s.identity->modifiedNs));
        o.insert(QLatin1String("ctime_ns"), number(s.identity->changedNs));
        o.insert(QLatin1String("read_at_ns"), number(s.readAtNs));
    }
    if (!s.digest.isEmpty()) o.insert(QLatin1String("digest"), s.digest);
    if (s.found) o.insert(QLatin1String("found"), QJsonArray::fromStringList(*s.found));
    if (s.edited) o.insert(QLatin1String("edited"), true);
    return o;
}

}  // namespace

QString path(const QString& root) { return VaultPaths::join(root, QStringLiteral(".plivet/identities.json")); }

QByteArray encoded(const Table& table)
{
    // The document QJsonDocument gives of {"files": {path: state}, "version": 1}, written a file
    // at a time: as one QJsonObject the states of a large workspace take several times the bytes.
    // Its keys come in the order QJsonObject::insert keeps: QString's.
    QList<Table::const_iterator> order;
    order.reserve(table.size());
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) order.append(it);
    std::sort(order.begin(), order.end(), [](const Table::const_iterator& a, const Table::const_iterator& b) { return a.key() < b.key(); });
    QByteArray out;
    out.reserve(table.size() * 340 + 32);
    out.append("{\"files\":{");
    for (const Table::const_iterator& it : std::as_const(order)) {
        if (it != order.constFirst()) out.append(',');
        // The key as the writer escapes it: a one-string array without its brackets.
        const QByteArray key = QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact);
        out.append(QByteArrayView(key).sliced(1, key.size() - 2)).append(':');
        out.append(QJsonDocument(stateObject(it.value())).toJson(QJsonDocument::Compact));
    }
    out.append("},\"version\":").append(QByteArray::number(kVersion)).append('}');
    return out;
}

std::optional<Table> decoded(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject top = doc.object();
    if (top.value(QLatin1String("version")).toInt() != kVersion) return std::nullopt;
    const QJsonObject files = top.value(QLatin1String("files")).toObject();
    Table out;
    out.reserve(files.size());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject o = it.value().toObject();
        State s;
        s.id = qint64(o.value(QLatin1String("id")).toDouble());
        if (s.id <= 0) continue;
        s.identity = identityFrom(o);
        if (s.identity) s.readAtNs = signedOf(o.value(QLatin1String("read_at_ns"))).value_or(0);
        // A digest that is not one is no knowledge of the bytes.
        const QString digest = o.value(QLatin1String("digest")).toString();
        if (digest.size() == 64 && VaultScanner::hexDigitsLowered(digest) == digest) s.digest = digest;
        if (const QJsonValue found = o.value(QLatin1String("found")); found.isArray()) {
            QStringList tags;
            for (const QJsonValue& t : found.toArray())
                if (t.isString()) tags.append(t.toString());
            s.found = tags;
        }
        s.edited = o.value(QLatin1String("edited")).toBool();
        out.insert(it.key(), std::move(s));
    }
    return out;
}

std::shared_ptr<const Table> current(const QString& root)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    return currentLocked(k.roots[root], root);
}

void adopt(const QString& root, std::shared_ptr<const Table> table)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    RootStates& r = k.roots[root];
    // Read first, so the file's identity is known and our table is not taken for a stale reading.
    currentLocked(r, root);
    r.table = std::move(table);
}

std::optional<State> of(const Table& table, const QString& rel, qint64 id, const QString& absolutePath)
{
    std::optional<State> out;
    if (const auto at = table.constFind(rel); at != table.constEnd() && at->id == id) out = *at;
    std::optional<State> write;
    {
        Kept& k = kept();
        QMutexLocker lock(&k.mutex);
        if (const auto at = k.writes.constFind(absolutePath); at != k.writes.constEnd()) write = *at;
    }
    if (write && (!out || write->readAtNs > out->readAtNs)) {
        if (!out) out = State{id, {}, 0, {}, {}, false};
        out->identity = write->identity;
        out->readAtNs = write->readAtNs;
        out->digest = write->digest;
    }
    return out;
}

bool unchanged(const std::optional<State>& state, const std::optional<ScanMemo::FileIdentity>& now)
{
    if (!state || !state->identity || !now || state->digest.isEmpty()) return false;
    return *state->identity == *now && ScanMemo::settledBefore(*state->identity, state->readAtNs);
}

std::optional<ScanMemo::FileIdentity> identityOf(const QString& path, const std::optional<ScanMemo::FileIdentity>& own, bool folder)
{
    if (!folder || !own) return own;
    ScanMemo::FileIdentity out = *own;
    out.size = 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        struct stat st {};
        if (::lstat(QFile::encodeName(it.next()).constData(), &st) != 0) return std::nullopt;
        out.size += qint64(st.st_size);
        out.modifiedNs = std::max(out.modifiedNs, qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec);
        out.changedNs = std::max(out.changedNs, qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec);
    }
    return out;
}

void wroteInto(const QString& absolutePath)
{
    const qint64 readAt = ScanMemo::nowNs();
    bool regular = false;
    const std::optional<ScanMemo::FileIdentity> before = ScanMemo::identityOf(absolutePath, &regular);
    const std::optional<QString> digest = regular ? VaultScanner::sha256File(absolutePath) : std::nullopt;
    const std::optional<ScanMemo::FileIdentity> after = ScanMemo::identityOf(absolutePath);
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    // Changed again while it was read: nothing sure is known, and the next scan reads it.
    if (!before || !digest || before != after) {
        k.writes.remove(absolutePath);
        return;
    }
    k.writes.insert(absolutePath, State{0, before, readAt, digest->toLower(), {}, false});
}

void forgetWrites(const QStringList& absolutePaths, qint64 beforeNs)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    if (k.writes.isEmpty()) return;
    for (const QString& p : absolutePaths) {
        const auto at = k.writes.find(p);
        if (at != k.writes.end() && at->readAtNs < beforeNs) k.writes.erase(at);
    }
}

QSet<QString> editedFiles(const QString& root)
{
    const std::shared_ptr<const Table> table = current(root);
    QSet<QString> out;
    for (auto it = table->constBegin(); it != table->constEnd(); ++it)
        if (it->edited) out.insert(VaultPaths::join(root, it.key()));
    return out;
}

void noteFound(const QString& root, const QString& rel, qint64 id, const QStringList& tags)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    k.roots[root].noted.insert(rel, Noted{id, tags});
}

bool persist(const QString& root, const QList<VaultFile>& files, QString* error)
{
    const std::shared_ptr<const Table> table = current(root);
    QHash<QString, Noted> noted;
    {
        Kept& k = kept();
        QMutexLocker lock(&k.mutex);
        noted = k.roots[root].noted;
    }
    auto out = std::make_shared<Table>();
    out->reserve(files.size());
    for (const VaultFile& f : files) {
        std::optional<State> s = of(*table, f.filePath, f.id, f.physicalURL);
        if (const auto at = noted.constFind(f.filePath); at != noted.constEnd() && at->id == f.id) {
            if (!s) s = State{f.id, {}, 0, {}, {}, false};
            s->found = at->tags;
        }
        if (s) out->insert(f.filePath, std::move(*s));
    }
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    RootStates& r = k.roots[root];
    for (const VaultFile& f : files) {
        if (const auto at = r.noted.constFind(f.filePath); at != r.noted.constEnd() && at->id == f.id) r.noted.erase(at);
    }
    // A scan that ended meanwhile made newer states than those this write was made from.
    const auto take = [&] {
        if (r.table == table) r.table = out;
    };
    if (r.loaded && r.written && *r.written == *out && r.fileIdentity == ScanMemo::identityOf(path(root))) {
        take();
        return true;
    }
    if (out->isEmpty() && !ScanMemo::identityOf(path(root))) {
        take();
        return true;
    }
    if (!AtomicFile::write(path(root), encoded(*out), error)) return false;
    take();
    r.written = out;
    r.fileIdentity = ScanMemo::identityOf(path(root));
    r.loaded = true;
    return true;
}

}  // namespace FileStates
