#pragma once

#include "vault/VaultFile.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One node of the folder tree of stored files (year, month or file). Nodes are shared, not
// copied: the tree holds them through shared pointers. Two nodes are equal when their ids are.
class VaultTreeNode {
public:
    using Ptr = std::shared_ptr<VaultTreeNode>;

    static Ptr make(QString id, QString name, QString relativePath, QList<Ptr> children = {},
                    std::optional<VaultFile> file = std::nullopt)
    {
        return Ptr(new VaultTreeNode(std::move(id), std::move(name), std::move(relativePath),
                                     std::move(children), std::move(file)));
    }

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& relativePath() const { return m_relativePath; }

    QList<Ptr> children;
    std::optional<VaultFile> file;

    bool operator==(const VaultTreeNode& other) const { return m_id == other.m_id; }

private:
    VaultTreeNode(QString id, QString name, QString relativePath, QList<Ptr> children,
                  std::optional<VaultFile> file)
        : children(std::move(children)), file(std::move(file)), m_id(std::move(id)),
          m_name(std::move(name)), m_relativePath(std::move(relativePath))
    {
    }

    QString m_id;
    QString m_name;
    QString m_relativePath;
};
