#pragma once

#include "foundation/Shortcuts.h"
#include "vault/VaultFile.h"

#include <QList>
#include <QMutex>

#include <algorithm>
#include <memory>

// What was last made from a list of records and one more number, kept with them: a rescan that
// changed nothing hands over the same records again, usually the very list of the last time, which
// compares at once. Without the settledOutput shortcut everything is made afresh. Any thread.
template <typename Made>
class LastMade {
public:
    // Whether two records make the same: the fields the maker reads are equal.
    using Same = bool (*)(const VaultFile&, const VaultFile&);

    LastMade() = default;
    // Records that differ only in fields the maker does not read (the rescan after an ingest dates
    // every record anew) are the same records to it, with the readFields shortcut.
    explicit LastMade(Same same) : m_same(same) {}

    template <typename Make>
    std::shared_ptr<const Made> get(const QList<VaultFile>& files, quint64 key, Make make)
    {
        return get(files, key, make, [](const Made&) { return false; });
    }

    // As above; for the same records under another key, `holds` says whether what was made then
    // is what `make` would give now (it is then kept, under the new key).
    template <typename Make, typename Holds>
    std::shared_ptr<const Made> get(const QList<VaultFile>& files, quint64 key, Make make, Holds holds)
    {
        if (!Shortcuts::on(Shortcuts::settledOutput)) return std::make_shared<const Made>(make());
        {
            QMutexLocker lock(&m_mutex);
            if (m_made && sameRecords(files)) {
                // The new list from now on: the next call with it compares at once.
                m_files = files;
                if (m_key == key) return m_made;
                if (holds(*m_made)) {
                    m_key = key;
                    return m_made;
                }
            }
        }
        auto made = std::make_shared<const Made>(make());
        QMutexLocker lock(&m_mutex);
        m_files = files;
        m_key = key;
        m_made = made;
        return made;
    }

    // Puts `now` in the place of `was` while that is still what is kept: a lighter form of it
    // once its bytes are written.
    void replace(const std::shared_ptr<const Made>& was, std::shared_ptr<const Made> now)
    {
        QMutexLocker lock(&m_mutex);
        if (m_made == was) m_made = std::move(now);
    }

private:
    bool sameRecords(const QList<VaultFile>& files) const
    {
        if (!m_same || !Shortcuts::on(Shortcuts::readFields)) return m_files == files;
        if (m_files.size() != files.size()) return false;
        if (m_files.constData() == files.constData()) return true;
        return std::equal(m_files.cbegin(), m_files.cend(), files.cbegin(), m_same);
    }

    Same m_same = nullptr;
    QMutex m_mutex;
    QList<VaultFile> m_files;
    quint64 m_key = 0;
    std::shared_ptr<const Made> m_made;
};
