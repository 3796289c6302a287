#pragma once

#include "vault/VaultFile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The records looked up by content, built once for a whole batch of candidates instead of a pass
// over every record for each. A record matches a hash as VaultScanner::hashesMatch says, else by
// the eight digits its stored name begins with; among several, the first in record order wins.
// Holds a reference to `files`, which must outlive it unchanged.
class StoredContent {
public:
    // `edited`: the stored files (absolute paths) whose bytes changed since they were named.
    explicit StoredContent(const QList<VaultFile>& files, const QSet<QString>& edited = {});

    std::optional<VaultFile> find(const QString& hash) const;

private:
    // Fewer than eight digits match only a record of the very same digits.
    std::optional<VaultFile> exactOnly(const QString& hash) const;

    const QList<VaultFile>& m_files;
    QHash<QString, QList<qsizetype>> m_byHash;
    QHash<QString, qsizetype> m_byName;
};

// The digests a batch has accepted so far, numbered in the order they came, looked up as
// VaultScanner::hashesMatch matches two: a match of eight digits or more shares the first eight,
// so only digests that begin alike are compared. Gives the first match.
class AcceptedDigests {
public:
    std::optional<qsizetype> find(const QString& hash) const;
    // Takes the next number.
    void add(const QString& hash);

private:
    QStringList m_digits;
    QHash<QString, QList<qsizetype>> m_byPrefix;  // digests of eight digits or more
    QHash<QString, qsizetype> m_short;            // shorter ones, which only match themselves
};
