#include "extract/XmlGrabber.h"

#include "foundation/Text.h"

#include <QXmlStreamReader>

namespace {

QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return qualified;
    const QStringView local = qualified.mid(colon + 1);
    return local.isEmpty() ? qualified : local;
}

}  // namespace

void XmlGrabber::parse(const QByteArray& xml, const std::function<bool()>& stop)
{
    QXmlStreamReader reader(xml);
    // Qualified names as written, as a parser without namespace processing gives them; an
    // undeclared prefix is then no error either.
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    // No entity resolver is installed: external entities stay unresolved references, never loaded.

    bool capturing = false;
    QString buffer;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView local = localName(reader.qualifiedName());
            if (collectSheetNames && local == QLatin1String("sheet")) {
                const QStringView name = reader.attributes().value(QLatin1String("name"));
                if (!name.isEmpty()) sheetNames.append(name.toString());
            }
            if (local == QLatin1String("t")) {
                capturing = true;
                buffer.clear();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Character data only: CDATA sections are not text runs of these formats.
            if (capturing && !reader.isCDATA()) buffer += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (capturing && localName(reader.qualifiedName()) == QLatin1String("t")) {
                buffer.replace(QChar(0x00A0), QLatin1Char(' '));
                const QString text = Text::trimmedWhitespaceAndNewlines(buffer);
                if (!text.isEmpty()) texts.append(text);
                capturing = false;
                buffer.clear();
                if (stop && stop()) return;
            }
            break;
        default:
            break;
        }
    }
}
