#pragma once

#include "foundation/PlivetError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The companion note of a stored file: a front matter binding it to the file (id, stored name,
// hosted path, tags), a title and a body.
//
//   ---
//   source_file_id: 17
//   source_filename: "3fa9c0d1_report.pdf"
//   hosted_path: "vault/2024/05/3fa9c0d1_report.pdf"
//   tags: []                       (or "tags: " and one `  - "tag"` line per tag)
//   converted_from: original
//   ---
//
//   # 3fa9c0d1_report
//
//   <body, no line end added>
//
// Quoted values escape backslash, double quote and line breaks, so no value can end its line
// early or add lines to the front matter, and every value reads back as written.
namespace CompanionNote {

// A note write that failed: the folder could not be made or the file not written.
class WriteError : public PlivetError {
public:
    WriteError(QString path, QString detail) : m_path(std::move(path)), m_detail(std::move(detail)) {}
    QString localizedDescription(AppLanguage lang) const override;
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_detail;
};

struct FrontMatter {
    std::optional<qint64> sourceFileId;
    std::optional<QString> sourceFilename;
    std::optional<QString> hostedPath;
    std::optional<QStringList> tags;
    bool operator==(const FrontMatter&) const = default;
};

// The whole note text. The hosted path is reduced with VaultPaths::storedAssetRelative.
QString noteText(qint64 fileId, const QString& filename, const QString& hostedRelative, const QStringList& tags,
                 const QString& body);

// Writes the note at VaultPaths::markdownRelative(fileId, filename) under the root, with
// `summary` as body, or the tag line when the summary is empty. Returns the note's relative
// path; throws WriteError.
QString writeMarkdown(const QString& root, qint64 fileId, const QString& filename, const QString& hostedRelative,
                      const QStringList& tags, const QString& summary);

// The body of the note at root/markdownPath without front matter and title (sections after the
// body included); empty when the note cannot be read.
QString markdownSummaryPreservingBody(const QString& root, const QString& markdownPath);
QString bodyOf(const QString& noteText);
// An empty body or a bare tag line ("标签：…").
bool isPlaceholderBody(const QString& body);

// The tags of the first "tags:" line of a note and the items below it; none without items.
std::optional<QStringList> tagsFromText(const QString& noteText);
FrontMatter readFrontMatter(const QString& noteText);
// The same without the tags, which a reader of the binding alone need not take apart.
FrontMatter readBinding(const QString& noteText);
// The text with its hosted_path pointing at `hostedRelative`; none when nothing changes.
std::optional<QString> patchedHostedPath(const QString& noteText, const QString& hostedRelative);

// A value between double quotes, and back. unquoted reads from the opening quote at the start
// of `text` and gives the value and the length consumed; none when the quote is not closed.
QString quoted(const QString& value);
std::optional<std::pair<QString, qsizetype>> unquoted(QStringView text);

}  // namespace CompanionNote
