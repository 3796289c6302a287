#pragma once

#include "foundation/Shortcuts.h"
#include "vault/VaultFile.h"

#include <QList>
#include <QMutex>

#include <memory>

// What was last made from a list of records and one more number, kept with them: a rescan that
// changed nothing hands over the same records again, usually the very list of the last time, which
// compares at once. Without the settledOutput shortcut everything is made afresh. Any thread.
template <typename Made>
class LastMade {
public:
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
            if (m_made && m_files == files) {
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

private:
    QMutex m_mutex;
    QList<VaultFile> m_files;
    quint64 m_key = 0;
    std::shared_ptr<const Made> m_made;
};
