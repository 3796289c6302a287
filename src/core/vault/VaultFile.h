#pragma once

#include "foundation/Clock.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One stored file of the workspace, in memory. Its persisted form is the catalog record.
struct VaultFile {
    qint64 id = 0;
    QString filename;             // name on disk, with its leading eight hash digits and "_"
    QString filePath;             // workspace-relative, "/"-separated
    QString physicalURL;          // absolute path of the stored file
    QString markdownPath;         // workspace-relative path of the companion note
    QStringList tags;
    QString contentHash;          // lower-case SHA-256 hex (a catalog value keeps its stored form)
    qint64 byteSize = 0;
    std::optional<qint64> width;
    std::optional<qint64> height;
    QDateTime createdAt;
    std::optional<QString> originalPath;  // where the single-file ingest took it from
    QMap<QString, QString> tagLanguages;  // tag -> language code

    // The record of the stored file at `physicalURL` (workspace-relative `filePath`) whose note is
    // at `markdownPath`: id, name and places; the rest left empty.
    static VaultFile located(qint64 id, const QString& physicalURL, const QString& filePath, const QString& markdownPath);

    // The places as shown to the user: VaultPaths::workspaceLocation of filePath and of
    // markdownPath. Made when asked rather than held, as a workspace holds many records.
    QString displayPath() const;
    QString markdownDisplayPath() const;

    // The month the file is filed under: day 1 of the year and month folders of its path, at
    // local midnight; createdAt when the path names no such month.
    QDateTime archiveDate(const Clock& clock = Clock::system()) const;
    // Whether the file is an HTML document, by its location, content type or stored name.
    bool isHTML() const;

    bool operator==(const VaultFile&) const = default;
};
