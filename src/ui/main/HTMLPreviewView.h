#pragma once

#include <QTextBrowser>

#include <optional>

// An HTML file shown without anything live: no scripts, no network, links that do not navigate.
// Pictures and style sheets load only from files inside the page's own folder (after links are
// resolved), so a page cannot read the rest of the disk into the view. The page is read, at most
// 4 MiB of it, off the main thread; it is read again only when the cleaned path changes.
class HTMLPreviewView : public QTextBrowser {
    Q_OBJECT
public:
    static constexpr qint64 kPageCap = 4 * 1024 * 1024;
    static constexpr qint64 kResourceCap = 16 * 1024 * 1024;

    explicit HTMLPreviewView(const QString& url, QWidget* parent = nullptr);

    void setUrl(const QString& url);
    QString currentPath() const { return m_path; }

    // The file `resource` names when a page in `folder` may load it: a local file whose resolved
    // path lies inside the folder. Nothing otherwise.
    static std::optional<QString> permittedResource(const QUrl& resource, const QString& folder);

signals:
    // The page is shown.
    void settled();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void load();

    QString m_path;
    QString m_folder;
    quint64 m_generation = 0;
};
