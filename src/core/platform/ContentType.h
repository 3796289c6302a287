#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMimeType;

// The content type of a file, as the file-kind questions ask it: a type identifier in reverse-DNS
// form ("com.adobe.pdf", "public.yaml", "org.idpf.epub.zip" …) and conformance to the abstract
// types those questions name. Built on the shared MIME database (file name globs first, then the
// bytes); zip files that are Office Open XML documents inside are told apart by their members.
class ContentType {
public:
    // Identifiers of the types the file-kind questions test for conformance.
    static constexpr QLatin1String pdf{"com.adobe.pdf"};
    static constexpr QLatin1String image{"public.image"};
    static constexpr QLatin1String rawImage{"public.camera-raw-image"};
    static constexpr QLatin1String spreadsheet{"public.spreadsheet"};
    static constexpr QLatin1String presentation{"public.presentation"};
    static constexpr QLatin1String html{"public.html"};
    static constexpr QLatin1String rtf{"public.rtf"};
    static constexpr QLatin1String plainText{"public.plain-text"};
    static constexpr QLatin1String utf8PlainText{"public.utf8-plain-text"};
    static constexpr QLatin1String commaSeparatedText{"public.comma-separated-values-text"};
    static constexpr QLatin1String json{"public.json"};
    static constexpr QLatin1String yaml{"public.yaml"};
    static constexpr QLatin1String epub{"org.idpf.epub.zip"};

    // The type of the file at `path`; nothing when the file is missing or cannot be read.
    static std::optional<ContentType> ofFile(const QString& path);

    // While one is alive, ofFile on this thread answers each path from what it found the first
    // time: the kind tests of one file's analysis ask again and again, and sniffing reads the
    // file. Scopes nest; the outermost one's cache is the one used. Open one only around work
    // that does not change which file a path names.
    class CacheScope {
    public:
        CacheScope();
        ~CacheScope();
        CacheScope(const CacheScope&) = delete;
        CacheScope& operator=(const CacheScope&) = delete;

        // What ofFile on this thread asks, while a cache is open, before it sniffs a path the
        // cache does not hold: the type found earlier in a file known to be the same, or none.
        using Earlier = std::function<std::optional<std::optional<ContentType>>(const QString& path)>;
        // While one is alive, ofFile on this thread asks `earlier` (which must outlive it) first.
        class AskingFirst {
        public:
            explicit AskingFirst(const Earlier& earlier);
            ~AskingFirst();
            AskingFirst(const AskingFirst&) = delete;
            AskingFirst& operator=(const AskingFirst&) = delete;

        private:
            const Earlier* m_before;
        };
        // What the cache open on this thread holds for `path`: none when it was not asked (or no
        // cache is open).
        static std::optional<std::optional<ContentType>> held(const QString& path);

    private:
        bool m_owner = false;
    };
    // The type of a MIME type by its name, as the database knows it (aliases resolved).
    static std::optional<ContentType> forMimeType(const QString& mimeName);
    // Whether the system declares a type with this identifier.
    static bool isDeclared(const QString& identifier);

    QString identifier() const { return m_identifier; }
    QString mimeName() const { return m_mimeName; }
    // True for the type's own identifier and every type it conforms to.
    bool conformsTo(QLatin1String identifier) const { return m_conformance.contains(identifier); }
    bool conformsTo(const QString& identifier) const { return m_conformance.contains(identifier); }
    const QStringList& conformance() const { return m_conformance; }

private:
    static ContentType fromMime(const QMimeType& mime);
    static std::optional<ContentType> sniffed(const QString& path);

    QString m_identifier;
    QString m_mimeName;
    QStringList m_conformance;
};
