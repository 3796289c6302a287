#include "store/StoredContent.h"

#include "vault/VaultScanner.h"

StoredContent::StoredContent(const QList<VaultFile>& files) : m_files(files)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        // A match needs eight digits on both sides, so it shares the first eight.
        const QString digits = VaultScanner::hexDigitsLowered(files[i].contentHash);
        if (digits.size() >= 8) m_byHash[digits.left(8)].append(i);
        std::optional<QString> named = VaultScanner::filenameHash8(files[i].filename);
        if (!named) named = VaultScanner::filenameHash8(files[i].filePath);
        if (named && !m_byName.contains(*named)) m_byName.insert(*named, i);
    }
}

std::optional<VaultFile> StoredContent::find(const QString& hash) const
{
    const QString prefix = VaultScanner::hashPrefix8(hash);
    if (prefix.size() != 8) return exactOnly(hash);
    for (const qsizetype i : m_byHash.value(prefix))
        if (VaultScanner::hashesMatch(m_files[i].contentHash, hash)) return m_files[i];
    if (const auto named = m_byName.constFind(prefix); named != m_byName.constEnd()) return m_files[*named];
    return std::nullopt;
}

std::optional<VaultFile> StoredContent::exactOnly(const QString& hash) const
{
    for (const VaultFile& f : m_files)
        if (VaultScanner::hashesMatch(f.contentHash, hash)) return f;
    return std::nullopt;
}
