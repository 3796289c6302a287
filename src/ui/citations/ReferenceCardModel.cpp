/*
 * Keeps one file's citation record and carries out the card's actions on it. setFile() takes the
 * host's inputs and, for another file or workspace, has load() fetch the record on the thread
 * pool; its result lands back on the main thread in m_reference. Edits from setFieldText() change
 * that copy alone, and rendering(), copy(), save() and writeNote() work from it, so they see edits
 * not yet saved. Views follow through changed(), while referenceReplaced() tells editors that a
 * whole new record arrived.
 */
#include "citations/ReferenceCardModel.h"

#include "assistant/WorkplaceMemory.h"
#include "citations/ReferenceStore.h"
#include "export/CitationExporter.h"
#include "foundation/AtomicFile.h"
#include "foundation/TextDecoding.h"
#include "l10n/L10n.h"
#include "vault/VaultPaths.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// Runs on a pool thread. A stored record wins, and detection runs only when the store has none.
Reference storedOrDetected(const VaultFile& file, const QString& root)
{
    if (auto stored = ReferenceStore::shared().reference(file, root)) return *stored;
    return ReferenceKit::detect(file, root);
}

// The added slash keeps siblings apart: "/w/notes2" is not within "/w/notes". An empty folder,
// which canonicalFilePath() gives for a path that does not exist, must be refused first, or the
// test for "/" would accept every absolute path.
bool within(const QString& path, const QString& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + u'/'));
}

// A note that does not exist yet may be written where its folder resolves inside the workspace
// or inside the top-level folder it names (which may live elsewhere).
bool newNoteInside(const QString& root, const QString& relative, const QString& path)
{
    // The note itself does not exist, so its parent is resolved instead, with links and ".."
    // followed.
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return true;  // nothing there: the write fails by itself
    // "papers/2024/a.md" gives "papers". If that folder is a link out of the workspace, its target
    // is accepted as well.
    const QString top = relative.section(u'/', 0, 0, QString::SectionSkipEmpty);
    return within(folder, QFileInfo(root).canonicalFilePath())
        || (!top.isEmpty() && within(folder, QFileInfo(VaultPaths::join(root, top)).canonicalFilePath()));
}

}  // namespace

ReferenceCardModel::ReferenceCardModel(QObject* parent) : QObject(parent), m_loader(storedOrDetected) {}

ReferenceCardModel::~ReferenceCardModel() = default;

void ReferenceCardModel::setFile(const VaultFile& file, const QString& workspaceRoot, AppLanguage lang)
{
    // With the same id and root, the new file data and language are taken over without a load, so
    // edits not yet saved stay in the record.
    const bool reload = !m_hasFile || file.id != m_file.id || workspaceRoot != m_root;
    m_file = file;
    m_root = workspaceRoot;
    m_language = lang;
    m_hasFile = true;
    if (reload)
        load();
    else
        emit changed();
}

void ReferenceCardModel::setStyle(ReferenceKit::Style style)
{
    if (style == m_style) return;
    m_style = style;
    emit changed();
}

void ReferenceCardModel::setShowEditor(bool shown)
{
    if (shown == m_showEditor) return;
    m_showEditor = shown;
    emit changed();
}

QString ReferenceCardModel::rendering() const
{
    return m_reference ? CitationExporter::entry(*m_reference, m_style, 1) : QString();
}

QString ReferenceCardModel::gapsText() const
{
    if (!m_reference) return {};
    const auto gaps = m_reference->gaps();
    if (gaps.isEmpty()) return L10n::t(u"cite.gapsNone"_s, m_language);
    return L10n::t(u"cite.gaps"_s, {gapLabels(gaps, m_language)}, m_language);
}

QString ReferenceCardModel::gapLabels(const QList<ReferenceField>& fields, AppLanguage lang)
{
    QStringList labels;
    for (const ReferenceField field : fields) labels << ReferenceFields::label(field, lang);
    return labels.join(u"、"_s);
}

QString ReferenceCardModel::fieldText(ReferenceField field) const
{
    return m_reference ? m_reference->text(field) : QString();
}

// Nothing reaches the store until save(). It emits changed() but not referenceReplaced(), which is
// the signal for editors to take the fields anew.
void ReferenceCardModel::setFieldText(ReferenceField field, const QString& text)
{
    if (!m_reference) return;
    Reference& r = *m_reference;
    switch (field) {
    case ReferenceField::authors: r.authors = ReferenceKit::splitAuthors(text); break;
    case ReferenceField::title: r.title = text; break;
    case ReferenceField::venue: r.venue = text; break;
    case ReferenceField::year: r.year = text; break;
    case ReferenceField::volume: r.volume = text; break;
    case ReferenceField::issue: r.issue = text; break;
    case ReferenceField::pages: r.pages = text; break;
    case ReferenceField::publisher: r.publisher = text; break;
    case ReferenceField::doi: r.doi = text; break;
    }
    emit changed();
}

void ReferenceCardModel::load()
{
    if (!m_hasFile) return;
    // Only the latest load of the file on screen may land: an earlier, slower one (of this file
    // or another) is dropped, so a record is never shown or saved under another file's id.
    const quint64 generation = ++m_loadGeneration;
    const qint64 fileID = m_file.id;
    m_loading = true;
    auto* watcher = new QFutureWatcher<Reference>(this);
    // Connected before setFuture(), so that a load which finishes at once is not missed. With this
    // as context, the handler does not run after the model is gone.
    connect(watcher, &QFutureWatcher<Reference>::finished, this, [this, watcher, generation, fileID] {
        watcher->deleteLater();
        // If load 1 finishes after load 2 has started, 1 differs from 2 and the result is dropped.
        // m_loading then stays true, as load 2 is still to land.
        if (generation != m_loadGeneration || fileID != m_file.id) return;
        m_loading = false;
        m_reference = watcher->result();
        emit referenceReplaced();
        emit changed();
    });
    // The task gets its own copies of the loader, file and root, so setFile() can change the
    // members while it runs.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), m_loader, m_file, m_root));
    emit changed();
}

void ReferenceCardModel::copy()
{
    if (!m_reference) return;
    QGuiApplication::clipboard()->setText(rendering());
    m_copied = true;
    // Each copy hides the line after its own delay; the first to run out hides it.
    QTimer::singleShot(kCopiedMs, this, [this] {
        m_copied = false;
        emit changed();
    });
    emit changed();
}

void ReferenceCardModel::save()
{
    if (!m_reference) return;
    ReferenceStore::shared().save(*m_reference, m_file.id, m_root);
    // A counter instead of a flag: a second save changes the value too, so a view can tell it from
    // the first.
    ++m_savedTick;
    emit changed();
}

void ReferenceCardModel::redetect()
{
    if (!m_hasFile) return;
    // Must come before load(), or the loader would find the stored record again and not detect.
    ReferenceStore::shared().forget(m_file.id, m_root);
    load();
}

void ReferenceCardModel::writeNote()
{
    if (!m_reference) return;
    const QString path = VaultPaths::join(m_root, m_file.markdownPath);
    const QFileInfo info(path);
    QString note;
    // exists() follows links and is false for a link whose target is gone. isSymLink() sends such
    // a link through the check for existing notes, not the one for new ones.
    if (info.exists() || info.isSymLink()) {
        if (!WorkplaceMemory::resolvesInside(m_root, path)) {
            setNoteMessage(L10n::t(u"cite.noteOutside"_s, {m_file.markdownPath}, m_language));
            return;
        }
        const auto bytes = AtomicFile::read(path);
        // A failed read and bytes that do not decode as UTF-8 both end in the same refusal, before
        // anything is written.
        const auto text = bytes ? TextDecoding::utf8(*bytes) : std::nullopt;
        if (!text) {
            // Starting from the empty text would lose what the note holds.
            setNoteMessage(L10n::t(u"cite.noteNotText"_s, {m_file.markdownPath}, m_language));
            return;
        }
        note = *text;
    } else if (!newNoteInside(m_root, m_file.markdownPath, path)) {
        setNoteMessage(L10n::t(u"cite.noteOutside"_s, {m_file.markdownPath}, m_language));
        return;
    }

    const QString heading = u"## "_s + L10n::t(u"cite.title"_s, m_language);
    const QString body = heading + u'\n' + rendering() + u'\n';
    const qsizetype start = note.indexOf(heading);
    QString updated;
    if (start < 0) {
        // Leaves one blank line before the heading: "abc" gets two line breaks, "abc\n" gets one.
        const QString separator = !note.isEmpty() && !note.endsWith(u'\n') ? u"\n\n"_s : u"\n"_s;
        updated = note + separator + body;
    } else {
        // The old section ends at the next second-level heading, or at the end of the note. A "###
        // " line does not match and is replaced with the section. The cut falls on the line break
        // before "## ", so that break is kept and separates the new body from what follows.
        const qsizetype next = note.indexOf(u"\n## "_s, start + heading.size());
        updated = note.left(start) + body + (next < 0 ? QString() : note.mid(next));
    }
    QString error;
    if (AtomicFile::write(path, updated.toUtf8(), &error, false))
        setNoteMessage(L10n::t(u"cite.wroteNote"_s, {m_file.markdownPath}, m_language));
    else
        setNoteMessage(error);
}

// Success, refusal and write errors share this one text; the latest replaces the one before.
void ReferenceCardModel::setNoteMessage(const QString& text)
{
    m_noteMessage = text;
    emit changed();
}
