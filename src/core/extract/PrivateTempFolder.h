#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A folder of its own inside the user's temporary folder, open to this user alone (mode 0700,
// unique name), removed with whatever it still holds when the object goes away. Files are created
// in it exclusively: an existing file is never opened, so nothing placed there beforehand is read
// or overwritten.
class PrivateTempFolder {
public:
    PrivateTempFolder();

    bool isValid() const { return m_dir.isValid(); }
    // Writes `bytes` to the new file `name` inside; its path, or nothing when it cannot be created
    // or written (a partial file is removed).
    std::optional<QString> write(const QString& name, const QByteArray& bytes);

private:
    QTemporaryDir m_dir;
};
