#pragma once

#include "l10n/AppLanguage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct VaultFile;

// The metadata export's text: one JSON object per workspace file, in the list's order.
namespace MetadataExporter {

struct Row {
    qint64 id = 0;
    QString filename;  // the display name: no hash prefix
    QString path;
    QStringList tags;
    qint64 byteSize = 0;
    std::optional<qint64> width;   // the key is left out when absent
    std::optional<qint64> height;
    QString createdAt;  // ISO 8601 in UTC with "Z"

    bool operator==(const Row&) const = default;
};

QList<Row> rows(const QList<VaultFile>& files);
// A pretty array with sorted keys, in our JSON writer's layout.
QByteArray json(const QList<Row>& rows);

// "plivet-metadata.json".
QString proposedName();
// The save panel's message; its own four texts, not the string tables'.
QString panelMessage(AppLanguage lang);

}  // namespace MetadataExporter
