/*
 * Finds the stored record, or the digest accepted earlier, that holds the same content as a given
 * hash. Both lookups bucket positions by the first eight lower-cased hex digits, so the full
 * comparison runs only on entries that begin alike; shorter hashes take a path of their own.
 * Positions are added in ascending order, which makes the first match win.
 */
#include "store/StoredContent.h"

#include "foundation/Shortcuts.h"
#include "vault/VaultScanner.h"

StoredContent::StoredContent(const QList<VaultFile>& files, const QSet<QString>& edited) : m_files(files)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        // A match needs eight digits on both sides, so it shares the first eight.
        const QString digits = VaultScanner::hexDigitsLowered(files[i].contentHash);
        if (digits.size() >= 8) m_byHash[digits.left(8)].append(i);
        // A file edited since it was stored no longer holds the content its name was made from.
        if (edited.contains(files[i].physicalURL)) continue;
        std::optional<QString> named = VaultScanner::filenameHash8(files[i].filename);
        if (!named) named = VaultScanner::filenameHash8(files[i].filePath);
        // The first record with a prefix keeps it: a later one whose name gives the same eight
        // digits does not displace it.
        if (named && !m_byName.contains(*named)) m_byName.insert(*named, i);
    }
}

std::optional<VaultFile> StoredContent::find(const QString& hash) const
{
    const QString prefix = VaultScanner::hashPrefix8(hash);
    if (prefix.size() != 8) return exactOnly(hash);
    for (const qsizetype i : m_byHash.value(prefix))
        if (VaultScanner::hashesMatch(m_files[i].contentHash, hash)) return m_files[i];
    // A name counts only after every bucketed content hash has failed to match, so real content
    // beats a name.
    if (const auto named = m_byName.constFind(prefix); named != m_byName.constEnd()) return m_files[*named];
    return std::nullopt;
}

std::optional<VaultFile> StoredContent::exactOnly(const QString& hash) const
{
    for (const VaultFile& f : m_files)
        if (VaultScanner::hashesMatch(f.contentHash, hash)) return f;
    return std::nullopt;
}

std::optional<qsizetype> AcceptedDigests::find(const QString& hash) const
{
    const QString digits = VaultScanner::hexDigitsLowered(hash);
    if (digits.isEmpty()) return std::nullopt;
    if (!Shortcuts::on(Shortcuts::vaultLookup)) {
        for (qsizetype i = 0; i < m_digits.size(); ++i)
            if (VaultScanner::hashesMatch(m_digits.at(i), digits)) return i;
        return std::nullopt;
    }
    if (digits.size() < 8) {
        const auto at = m_short.constFind(digits);
        return at == m_short.constEnd() ? std::nullopt : std::optional<qsizetype>(*at);
    }
    for (const qsizetype i : m_byPrefix.value(digits.left(8)))
        if (VaultScanner::hashesMatch(m_digits.at(i), digits)) return i;
    return std::nullopt;
}

void AcceptedDigests::add(const QString& hash)
{
    const QString digits = VaultScanner::hexDigitsLowered(hash);
    const qsizetype index = m_digits.size();
    // An empty digest is appended too: it uses up a number, so numbers follow the calls, though
    // neither index holds it.
    m_digits.append(digits);
    // Adding a 64-digit hash and then abc puts 0 under the hash's prefix and maps abc to 1; a
    // second abc takes number 2 but leaves that entry at 1.
    if (digits.size() >= 8) m_byPrefix[digits.left(8)].append(index);
    else if (!digits.isEmpty() && !m_short.contains(digits)) m_short.insert(digits, index);
}
