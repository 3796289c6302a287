#pragma once

#include "vault/VaultFile.h"

#include <QList>
#include <QString>

class PlivetLexicon;

// The workspace folder "label": "label/index.json" with every tag and its files, and one Markdown
// page per tag linking to the stored originals. Rebuilt whole from the file list on every call;
// the folder is the index's own, so every Markdown file in it that a rewrite did not write goes.
// The bytes of the last rewrite are kept with the records and lexicon revision they came from, and
// written again as they are for the same ones. Two rewrites of one workspace must not overlap.
namespace LabelIndex {

// Creates "label" when missing, writes the index and the pages, removes stale pages. Tags that
// the lexicon resolves group under the term's canonical id, others under their lower-cased text.
// Never fails: whatever can be written is written. Nothing is written when "label" leads out of
// the workspace through a link, or into a folder the workspace gate keeps closed.
void rewrite(const QString& root, const QList<VaultFile>& files, const PlivetLexicon* lexicon);
// Makes what rewrite would write for these records, so that a rewrite with them on another
// thread finds it made; when the folder "label" of `root` holds it already, only what tells its
// bytes is kept. Writes nothing. Any thread.
void prepare(const QList<VaultFile>& files, const PlivetLexicon* lexicon, const QString& root = {});

// A page's file-name stem: / \ : * ? " < > | # and line breaks as "_", trimmed, the first 80
// characters; "tag" when nothing is left.
QString slug(const QString& name);

// The name a stored file came with: its last path component without a leading "<8 hex>_".
QString displayName(const QString& filename);

}  // namespace LabelIndex
