/*
 * Gathers the tensors of a model folder into one table by name. With an index, its weight map
 * picks the files to open and the tensors taken from each; without one, every weights file in the
 * folder is read whole. Both ways go through add(), which fills the table and then keeps the file,
 * since the tensors point into its memory. Lookups read only that table.
 */
#include "engines/lm/LmWeights.h"

#include "engines/lm/LmError.h"
#include "engines/lm/LmFolder.h"
#include "engines/lm/SafetensorsFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kIndex = QStringLiteral("model.safetensors.index.json");
constexpr qint64 kMaxIndexBytes = 64 * 1024 * 1024;

}  // namespace

// Defined here because destroying m_files needs the complete SafetensorsFile, which the header
// only declares.
LmWeights::~LmWeights() = default;

std::unique_ptr<LmWeights> LmWeights::open(const QString& folder)
{
    std::unique_ptr<LmWeights> weights(new LmWeights);
    if (const auto index = LmFolder::read(folder, kIndex, kMaxIndexBytes)) {
        const QJsonDocument doc = QJsonDocument::fromJson(*index);
        const QJsonValue map = doc.object().value(QLatin1String("weight_map"));
        if (!map.isObject()) throw LmError(kIndex + QStringLiteral(": no \"weight_map\" object"));
        QHash<QString, QString> weightMap;
        QStringList shards;
        const QJsonObject object = map.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString shard = it.value().toString();
            // A value that is not a string reads as empty and fails the suffix test, so it ends
            // here too.
            if (!shard.endsWith(QLatin1String(".safetensors")) || !LmFolder::file(folder, shard))
                throw LmError(kIndex + QStringLiteral(": \"%1\" lies in \"%2\", which is not a weights file of the folder")
                                           .arg(it.key(), shard));
            weightMap.insert(it.key(), shard);
            // Many tensors share a shard; listing it once keeps it from being opened twice and its
            // tensors from counting as duplicates.
            if (!shards.contains(shard)) shards.append(shard);
        }
        for (const QString& shard : shards)
            weights->add(SafetensorsFile::open(*LmFolder::file(folder, shard)), &weightMap);
        // add() passes over what the index does not ask for, so a tensor absent from its shard
        // shows only once all are read.
        for (auto it = weightMap.begin(); it != weightMap.end(); ++it)
            if (!weights->m_tensors.contains(it.key()))
                throw LmError(QStringLiteral("%1 lacks tensor \"%2\" that the index places there").arg(it.value(), it.key()));
    } else {
        const QStringList files = LmFolder::filesWithExtension(folder, QStringLiteral("safetensors"));
        if (files.isEmpty()) throw LmError(QStringLiteral("the folder holds no weights file"));
        for (const QString& name : files) weights->add(SafetensorsFile::open(*LmFolder::file(folder, name)), nullptr);
    }
    return weights;
}

void LmWeights::add(std::unique_ptr<SafetensorsFile> file, const QHash<QString, QString>* weightMap)
{
    const SafetensorsFile::Header& header = file->header();
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (weightMap) {
            const auto placed = weightMap->constFind(it.key());
            // A tensor the index does not place in this shard is not the model's.
            if (placed == weightMap->constEnd() || *placed != file->fileName()) continue;
        }
        if (m_tensors.contains(it.key()))
            throw LmError(QStringLiteral("tensor \"%1\" appears in two weights files").arg(it.key()));
        m_tensors.insert(it.key(), file->tensor(it.key(), it.value()));
    }
    // Moving the pointer leaves the file object where it is, so the tensors' data pointers stay
    // valid.
    m_files.push_back(std::move(file));
}

const LmTensor* LmWeights::find(const QString& name) const
{
    const auto it = m_tensors.constFind(name);
    // The pointer leads into the table, which no longer changes once open() has returned.
    return it == m_tensors.constEnd() ? nullptr : &*it;
}

const LmTensor& LmWeights::require(const QString& name) const
{
    const LmTensor* t = find(name);
    if (!t) throw LmError(QStringLiteral("the weights lack tensor \"%1\"").arg(name));
    return *t;
}
