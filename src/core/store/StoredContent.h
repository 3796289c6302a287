#pragma once

#include "vault/VaultFile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The records looked up by content, built once for a whole batch of candidates instead of a pass
// over every record for each. A record matches a hash as VaultScanner::hashesMatch says, else by
// the eight digits its stored name begins with; among several, the first in record order wins.
// Holds a reference to `files`, which must outlive it unchanged.
class StoredContent {
public:
    explicit StoredContent(const QList<VaultFile>& files);

    std::optional<VaultFile> find(const QString& hash) const;

private:
    // Fewer than eight digits match only a record of the very same digits.
    std::optional<VaultFile> exactOnly(const QString& hash) const;

    const QList<VaultFile>& m_files;
    QHash<QString, QList<qsizetype>> m_byHash;
    QHash<QString, qsizetype> m_byName;
};
