#include "platform/PdfDocument.h"

#include <QHash>
#include <QVariant>

#include <poppler-qt6.h>

#include <algorithm>
#include <mutex>

namespace {

// Broken files are ordinary input here; Poppler's complaints about them are not worth a log line.
// Poppler also keeps its global parameters (encodings, font tables) only while some document is
// open, and builds them anew for the next one, a millisecond or more each time: an empty document
// held for the whole process keeps them. It is never freed, so that nothing of Poppler's runs
// after Poppler's own statics are gone.
void quietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
        static const char empty[] =
            "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\n"
            "endobj\nxref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \ntrailer\n"
            "<< /Size 3 /Root 1 0 R >>\nstartxref\n110\n%%EOF\n";
        [[maybe_unused]] static Poppler::Document* const keeper = Poppler::Document::loadFromData(QByteArray(empty)).release();
    });
}

// The CJK radical supplements have no normalisation of their own (two of them aside): the unified
// ideograph each one is a form of.
const QHash<char32_t, char32_t>& radicalSupplements()
{
    static const QHash<char32_t, char32_t> table = [] {
        static constexpr char32_t pairs[][2] = {
            {0x2E80, 0x51AB}, {0x2E81, 0x5382}, {0x2E82, 0x4E5B}, {0x2E83, 0x4E5A}, {0x2E84, 0x4E59}, {0x2E85, 0x4EBB},
            {0x2E86, 0x5182}, {0x2E87, 0x51E0}, {0x2E88, 0x5200}, {0x2E89, 0x5202}, {0x2E8A, 0x535C}, {0x2E8B, 0x353E},
            {0x2E8C, 0x5C0F}, {0x2E8D, 0x5C0F}, {0x2E8E, 0x5140}, {0x2E8F, 0x5C23}, {0x2E90, 0x5C22}, {0x2E91, 0x5C23},
            {0x2E92, 0x5DF3}, {0x2E93, 0x5E7A}, {0x2E94, 0x5F51}, {0x2E95, 0x5F50}, {0x2E96, 0x5FC4}, {0x2E97, 0x38FA},
            {0x2E98, 0x624C}, {0x2E99, 0x6535}, {0x2E9B, 0x65E1}, {0x2E9C, 0x65E5}, {0x2E9D, 0x6708}, {0x2E9E, 0x6B7A},
            {0x2E9F, 0x6BCD}, {0x2EA0, 0x6C11}, {0x2EA1, 0x6C35}, {0x2EA2, 0x6C3A}, {0x2EA3, 0x706C}, {0x2EA4, 0x722B},
            {0x2EA5, 0x722B}, {0x2EA6, 0x4E2C}, {0x2EA7, 0x725B}, {0x2EA8, 0x72AD}, {0x2EA9, 0x738B}, {0x2EAA, 0x758B},
            {0x2EAB, 0x7F52}, {0x2EAC, 0x793A}, {0x2EAD, 0x793B}, {0x2EAE, 0x7AF9}, {0x2EAF, 0x7CF9}, {0x2EB0, 0x7E9F},
            {0x2EB1, 0x7F53}, {0x2EB2, 0x7F52}, {0x2EB3, 0x34C1}, {0x2EB4, 0x34C1}, {0x2EB5, 0x7F51}, {0x2EB6, 0x7F8A},
            {0x2EB7, 0x7F8A}, {0x2EB8, 0x7F8B}, {0x2EB9, 0x8002}, {0x2EBA, 0x8080}, {0x2EBB, 0x807F}, {0x2EBC, 0x6708},
            {0x2EBD, 0x81FC}, {0x2EBE, 0x8279}, {0x2EBF, 0x8279}, {0x2EC0, 0x8279}, {0x2EC1, 0x864E}, {0x2EC2, 0x8864},
            {0x2EC3, 0x8980}, {0x2EC4, 0x897F}, {0x2EC5, 0x89C1}, {0x2EC6, 0x89D2}, {0x2EC7, 0x89D2}, {0x2EC8, 0x8BA0},
            {0x2EC9, 0x8D1D}, {0x2ECA, 0x8DB3}, {0x2ECB, 0x8F66}, {0x2ECC, 0x8FB6}, {0x2ECD, 0x8FB6}, {0x2ECE, 0x8FB6},
            {0x2ECF, 0x961D}, {0x2ED0, 0x9485}, {0x2ED1, 0x9577}, {0x2ED2, 0x9578}, {0x2ED3, 0x957F}, {0x2ED4, 0x95E8},
            {0x2ED5, 0x961C}, {0x2ED6, 0x961D}, {0x2ED7, 0x96E8}, {0x2ED8, 0x9752}, {0x2ED9, 0x97E6}, {0x2EDA, 0x9875},
            {0x2EDB, 0x98CE}, {0x2EDC, 0x98DE}, {0x2EDD, 0x98DF}, {0x2EDE, 0x98DF}, {0x2EDF, 0x98E0}, {0x2EE0, 0x9963},
            {0x2EE1, 0x9996}, {0x2EE2, 0x9A6C}, {0x2EE3, 0x9AA8}, {0x2EE4, 0x9B3C}, {0x2EE5, 0x9C7C}, {0x2EE6, 0x9E1F},
            {0x2EE7, 0x5364}, {0x2EE8, 0x9EA6}, {0x2EE9, 0x9EC4}, {0x2EEA, 0x9EFE}, {0x2EEB, 0x6589}, {0x2EEC, 0x9F50},
            {0x2EED, 0x6B6F}, {0x2EEE, 0x9F7F}, {0x2EEF, 0x7ADC}, {0x2EF0, 0x9F99}, {0x2EF1, 0x9F9C}, {0x2EF2, 0x4E80},
            {0x2EF3, 0x9F9F},
        };
        QHash<char32_t, char32_t> map;
        for (const auto& pair : pairs) map.insert(pair[0], pair[1]);
        return map;
    }();
    return table;
}

}  // namespace

PdfDocument::PdfDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::wrap(std::unique_ptr<Poppler::Document> document)
{
    if (!document || document->isLocked()) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(document)));
}

std::unique_ptr<PdfDocument> PdfDocument::open(const QString& path)
{
    quietPoppler();
    return wrap(Poppler::Document::load(path));
}

std::unique_ptr<PdfDocument> PdfDocument::fromData(const QByteArray& bytes)
{
    quietPoppler();
    return wrap(Poppler::Document::loadFromData(bytes));
}

std::optional<QString> PdfDocument::info(const QString& key) const
{
    // Poppler answers a null string for an entry that is absent or not a string.
    QString value = m_document->info(key);
    if (value.isEmpty()) return std::nullopt;
    return value;
}

int PdfDocument::pageCount() const { return m_document->numPages(); }

std::optional<QString> PdfDocument::pageText(int index) const
{
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page) return std::nullopt;
    return unifyRadicals(page->text(QRectF()));
}

QImage PdfDocument::renderPage(int index, QSize box) const
{
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page || box.isEmpty()) return {};
    const QSizeF points = page->pageSizeF();
    if (points.width() <= 0 || points.height() <= 0) return {};
    const double scale = std::min(box.width() / points.width(), box.height() / points.height());
    QImage image = page->renderToImage(72.0 * scale, 72.0 * scale);
    if (image.isNull()) return {};
    // A page turned by its own rotation may come out the other way round.
    if (image.width() > box.width() || image.height() > box.height())
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString PdfDocument::unifyRadicals(const QString& text)
{
    const auto isRadical = [](QChar c) { return c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF; };
    if (std::none_of(text.cbegin(), text.cend(), isRadical)) return text;
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x2F00 && c <= 0x2FDF) {
            // Each Kangxi radical is compatibility-equivalent to its ideograph.
            out += QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
        } else if (const auto it = radicalSupplements().constFind(c); it != radicalSupplements().cend()) {
            out += QString::fromUcs4(&*it, 1);
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}
