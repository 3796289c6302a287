#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The batch importer's record of one file it has placed inside the workspace; the vault store
// registers it where it lies. The importer's operations join this namespace in their own header.
namespace ArchiveImporter {

struct Finding {
    QString url;                          // absolute path of the file inside its staging folder
    QString contentHash;                  // lower-case SHA-256 hex of the content; empty when unreadable
    qint64 byteSize = 0;                  // as the file system reports it; 0 when unreadable
    QDateTime createdAt;                  // the content's modification time, else the import time
    QStringList tags;                     // the automatic tags of the file analysis
    QString extractedText;                // the analysis's text
    std::optional<QString> languageCode;  // the language of that text

    bool operator==(const Finding&) const = default;
};

}  // namespace ArchiveImporter
