#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace Json { class Value; }

// One record of ".plivet/catalog.json". Every field but id and filename is optional: an absent
// (or null) key reads as absent, and an absent field is left out on writing.
struct CatalogFile {
    qint64 id = 0;
    QString filename;
    std::optional<QString> filePath;       // "file_path"
    std::optional<QString> path;           // "path"
    std::optional<QStringList> tags;       // "tags"
    std::optional<QString> fileHash;       // "file_hash"
    std::optional<QString> markdownPath;   // "markdown_path"
    std::optional<QString> originalPath;   // "original_path"
    std::optional<qint64> byteSize;        // "byte_size"
    std::optional<qint64> width;           // "width"
    std::optional<qint64> height;          // "height"
    std::optional<QMap<QString, QString>> tagLanguages;  // "tag_languages"

    Json::Value toJson() const;
    bool operator==(const CatalogFile&) const = default;
};

// The catalog file: version, the next free id as the writer knew it, one record per file.
struct VaultCatalog {
    qint64 version = 1;
    qint64 nextFileId = 1;
    QList<CatalogFile> files;

    // The id to hand out next: above nextFileId - 1 and above every stored id.
    qint64 nextFreeId() const;

    Json::Value toJson() const;
    // Pretty-printed, keys sorted, as the file holds it.
    QByteArray encoded() const;
    // Strict: a record without "id" or "filename", or any value of another type, makes the
    // whole text unreadable. Unknown keys are ignored.
    static std::optional<VaultCatalog> fromJson(const QByteArray& bytes);

    bool operator==(const VaultCatalog&) const = default;
};
