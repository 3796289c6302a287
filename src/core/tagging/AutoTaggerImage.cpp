/*
 * Decodes image files to bounded bitmaps and recognises text in them. The recogniser is handed a
 * language list built by ordering what it supports after the preferred codes, so the order of that
 * list carries the preference.
 */
#include "tagging/AutoTaggerImage.h"

#include "platform/ImageDecoder.h"
#include "platform/TextRecognizer.h"

#include <QSet>

namespace AutoTagger {

std::optional<QImage> cgImage(const QString& path)
{
    QImage image = ImageDecoder::decode(path, kImageDecodeMaxPixel);
    // A null QImage is turned into nullopt, so a returned image always holds pixels.
    if (image.isNull()) return std::nullopt;
    return image;
}

QString ocrCGImage(const QImage& image) { return TextRecognizer::recognize(image, ocrLanguageHints()); }

const QStringList& preferredOcrLanguages()
{
    static const QStringList codes{
        QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en-US"), QStringLiteral("ja-JP"),
        QStringLiteral("ko-KR"),   QStringLiteral("es-ES"),   QStringLiteral("es-MX"), QStringLiteral("pt-BR"),
        QStringLiteral("pt-PT"),   QStringLiteral("fr-FR"),   QStringLiteral("de-DE"), QStringLiteral("it-IT"),
        QStringLiteral("ru-RU"),   QStringLiteral("uk-UA"),   QStringLiteral("pl-PL"), QStringLiteral("nl-NL"),
        QStringLiteral("tr-TR"),   QStringLiteral("ar-SA"),   QStringLiteral("th-TH"), QStringLiteral("vi-VN"),
        QStringLiteral("id-ID"),   QStringLiteral("hi-IN"),   QStringLiteral("cs-CZ"), QStringLiteral("sv-SE"),
        QStringLiteral("nb-NO"),   QStringLiteral("da-DK"),   QStringLiteral("fi-FI"), QStringLiteral("el-GR"),
        QStringLiteral("hu-HU"),   QStringLiteral("ro-RO"),   QStringLiteral("sk-SK"), QStringLiteral("hr-HR")};
    return codes;
}

QStringList ocrLanguageHints() { return ocrLanguageHints(TextRecognizer::supportedLanguages()); }

// With "en-GB", "zh-Hant", "zh-Hans", "fr-FR" supported, zh-Hans first meets zh-Hant by its
// prefix, and the code zh-Hant meets it again. The result is "zh-Hant", "en-GB", "fr-FR",
// "zh-Hans".
QStringList ocrLanguageHints(const QStringList& supported)
{
    if (supported.isEmpty()) return preferredOcrLanguages();
    QStringList hints;
    QSet<QString> added;
    const auto add = [&](const QString& identifier) {
        // Keyed in lower case, so identifiers differing only in case are listed once, in the
        // spelling met first.
        const QString key = identifier.toLower();
        if (added.contains(key)) return;
        added.insert(key);
        hints.append(identifier);
    };
    for (const QString& code : preferredOcrLanguages()) {
        const QString prefix = code.left(2).toLower();
        for (const QString& identifier : supported) {
            if (identifier.compare(code, Qt::CaseInsensitive) == 0 || identifier.toLower().startsWith(prefix)) {
                add(identifier);  // the first match decides, even when it was taken already
                break;
            }
        }
    }
    // Appends whatever no preferred code picked; add skips those already listed.
    for (const QString& identifier : supported) add(identifier);
    return hints;
}

}  // namespace AutoTagger
