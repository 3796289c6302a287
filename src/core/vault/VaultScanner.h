#pragma once

#include "vault/VaultCatalog.h"
#include "vault/VaultFile.h"
#include "vault/VaultTreeNode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The workspace scan and the file functions it shares with the store.
namespace VaultScanner {

// Up to eight lower-case hexadecimal digits from the start of a content hash (other characters
// skipped).
QString hashPrefix8(const QString& contentHash);
// The eight lower-case digits a stored name begins with ("3fa9c0d1_…"), if it does.
std::optional<QString> filenameHash8(const QString& nameOrPath);

// The year / month / file tree of the stored files, newest year first.
QList<VaultTreeNode::Ptr> buildTree(const QList<VaultFile>& files);

// Catalog. The writers never fail towards the caller. "nextFileId" is written as at least one
// above every id in the list, so an id is never handed out twice.
void persistCatalog(const QString& root, const QList<VaultFile>& files, qint64 nextFileId);
void writeCatalog(const VaultCatalog& catalog, const QString& root);
// The catalog of the workspace; empty when missing, unreadable or undecodable. An undecodable
// file is moved aside (".bak" with a time stamp) so that the next write does not destroy it.
VaultCatalog readCatalog(const QString& root);
QString catalogPath(const QString& root);

// Companion notes. persistBinding writes the note with the extracted text as body and swallows
// every failure.
void persistBinding(const QString& root, qint64 fileId, const QString& filename, const QString& hostedRelative,
                    const QStringList& tags, const QString& extractedText);
// The tags of a note's front matter; none when the note cannot be read or lists no tag.
std::optional<QStringList> tagsFromMarkdown(const QString& notePath);
// Points the note's hosted_path at the file's current place; writes nothing when it already does.
void patchMarkdownHostedPath(const QString& root, const QString& markdownRelative, const QString& hostedRelative);

}  // namespace VaultScanner
