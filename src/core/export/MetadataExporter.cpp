/*
 * Exports file metadata in two steps: rows() copies the wanted fields of each file into plain
 * comparable rows, and json() serializes those rows without going back to the files. The remaining
 * functions give the save panel its default name and message.
 */
#include "export/MetadataExporter.h"

#include "assistant/WorkplaceMemory.h"
#include "foundation/Json.h"
#include "vault/VaultFile.h"

using namespace Qt::StringLiterals;

namespace MetadataExporter {

QList<Row> rows(const QList<VaultFile>& files)
{
    QList<Row> out;
    out.reserve(files.size());
    // The braces fill Row by position. Its filename and path are both strings, so swapping those
    // members would still compile and put each value under the other's key.
    for (const VaultFile& f : files)
        out.append({f.id, WorkplaceMemory::titleOf(f.filename), f.filePath, f.tags, f.byteSize, f.width, f.height,
                    f.createdAt.toUTC().toString(Qt::ISODate)});
    return out;
}

QByteArray json(const QList<Row>& rows)
{
    Json::Array array;
    array.reserve(rows.size());
    for (const Row& row : rows) {
        Json::Object object{{u"id"_s, row.id},
                            {u"filename"_s, row.filename},
                            {u"path"_s, row.path},
                            {u"tags"_s, row.tags},
                            {u"byteSize"_s, row.byteSize},
                            {u"createdAt"_s, row.createdAt}};
        // The test is for presence, not for a non-zero number: a stored width of 0 is still
        // written. Width and height are decided separately.
        if (row.width) object.insert(u"width"_s, *row.width);
        if (row.height) object.insert(u"height"_s, *row.height);
        array.emplace_back(std::move(object));
    }
    return Json::write(Json::Value(std::move(array)), Json::Format::Pretty, Json::Keys::Sorted);
}

QString proposedName() { return u"plivet-metadata.json"_s; }

QString panelMessage(AppLanguage lang)
{
    switch (lang) {
    case AppLanguage::ja: return u"現在の Vault 全ファイルのタグとメタデータを JSON に書き出します。"_s;
    case AppLanguage::zhHans: return u"把当前 Vault 全部文件的标签与元数据写成一份 JSON。"_s;
    case AppLanguage::zhHant: return u"把目前 Vault 全部檔案的標籤與元數據寫成一份 JSON。"_s;
    default: return u"Writes tags and metadata of every file in the current Vault to one JSON."_s;
    }
}

}  // namespace MetadataExporter
