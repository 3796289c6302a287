/*
 * Saves and loads the dreams, settings and trigger state of one workspace as three JSON files. The
 * save functions turn their value into a JSON object and go through one write helper, which asks
 * the workspace gate first, makes the folder, and passes on a test of whether the bytes already on
 * disk still decode. The load functions read under the same size limit and fall back to an empty
 * list or to defaults, so a caller cannot tell a missing file from a damaged one by the result;
 * the dreams loader reports the damage separately.
 */
#include "dreams/DreamStore.h"

#include "dreams/DreamFileBox.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileDamage.h"
#include "foundation/Json.h"
#include "foundation/WorkspaceGate.h"
#include "tagging/WorkspaceStoreFile.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace DreamStore {

namespace {

// Far above 16 dreams; a larger file is not read and counts as undecodable.
constexpr qint64 kMaxFileBytes = 32ll * 1024 * 1024;

QString path(const QString& root, const char* name)
{
    return WorkspaceStoreFile::hiddenPath(root, QString::fromLatin1(name));
}

// Two failures fold into one empty result: bytes that are no JSON object, and an object that
// T::fromJson refuses.
template <class T>
std::optional<T> decodeObject(const QByteArray& bytes)
{
    const auto object = Json::parseObject(bytes);
    if (!object) return std::nullopt;
    return T::fromJson(*object);
}

// `decodes` judges the file already at `target`, not the new object. It has to accept what the
// matching load function accepts, or a file that still loads would be moved aside.
void write(const QString& root, const QString& target, const Json::Object& object,
           const std::function<bool(const QByteArray&)>& decodes)
{
    // A folder the user has not agreed to is not written into at all; a failure to make the
    // folder makes the write below fail on its own.
    if (!WorkspaceGate::shared().mayWrite(root)) return;
    WorkspaceStoreFile::makeHiddenFolder(root);
    WorkspaceStoreFile::writeKeepingUnreadable(target, Json::write(object, Json::Format::Pretty, Json::Keys::Sorted),
                                               decodes, kMaxFileBytes);
}

}  // namespace

QString dreamsPath(const QString& root) { return path(root, "dreams.json"); }
QString configPath(const QString& root) { return path(root, "dream-config.json"); }
QString statePath(const QString& root) { return path(root, "dream-state.json"); }

void saveDreams(const QList<DreamRecord>& dreams, const QString& root)
{
    DreamFileBox box;
    // The list order decides what is dropped: of 20 dreams, positions 0 to 15 are kept, while a
    // list of 5 is kept whole.
    box.dreams = dreams.mid(0, DreamFileBox::kMaxDreams);
    write(root, dreamsPath(root), box.toJson(),
          [](const QByteArray& bytes) { return DreamFileBox::decodeDreams(bytes).has_value(); });
}

void saveState(const DreamStateFile& state, const QString& root)
{
    write(root, statePath(root), state.toJson(),
          [](const QByteArray& bytes) { return decodeObject<DreamStateFile>(bytes).has_value(); });
}

void saveConfig(const DreamConfig& config, const QString& root)
{
    write(root, configPath(root), config.toJson(),
          [](const QByteArray& bytes) { return decodeObject<DreamConfig>(bytes).has_value(); });
}

QList<DreamRecord> loadDreams(const QString& root)
{
    const QString file = dreamsPath(root);
    const auto bytes = AtomicFile::read(file, kMaxFileBytes);
    const auto reading = bytes ? DreamFileBox::readDreams(*bytes) : std::nullopt;
    const QString shown = QDir::toNativeSeparators(file);
    if (!reading) {
        // An empty reading also covers a file that was never written, which is normal; only one
        // that exists is reported.
        if (QFileInfo::exists(file))
            FileDamageReports::shared().report({QStringLiteral("dream.unreadableFile"), {shown}});
        return {};
    }
    if (reading->unreadable > 0)
        FileDamageReports::shared().report({QStringLiteral("dream.unreadablePart"),
                                            {shown, QString::number(reading->unreadable), QString::number(reading->total)}});
    return reading->dreams;
}

DreamConfig loadConfig(const QString& root)
{
    const auto bytes = AtomicFile::read(configPath(root), kMaxFileBytes);
    if (!bytes) return {};
    return decodeObject<DreamConfig>(*bytes).value_or(DreamConfig());
}

DreamStateFile loadState(const QString& root)
{
    const auto bytes = AtomicFile::read(statePath(root), kMaxFileBytes);
    if (!bytes) return {};
    return decodeObject<DreamStateFile>(*bytes).value_or(DreamStateFile());
}

}  // namespace DreamStore
