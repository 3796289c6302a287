// Feeds arbitrary bytes to the workspace's text readers: the catalog decoder (whatever decodes
// must encode and decode to the same catalog), the companion-note readers and the search and
// date parsers.
#include "foundation/Clock.h"
#include "vault/CompanionNote.h"
#include "vault/DateFilterParser.h"
#include "vault/SearchParser.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultPaths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto catalog = VaultCatalog::fromJson(bytes)) {
        if (VaultCatalog::fromJson(catalog->encoded()) != catalog) std::abort();
    }
    const QString text = QString::fromUtf8(bytes);
    (void)CompanionNote::tagsFromText(text);
    (void)CompanionNote::readFrontMatter(text);
    (void)CompanionNote::bodyOf(text);
    (void)CompanionNote::patchedHostedPath(text, QStringLiteral("vault/2024/05/a.pdf"));
    static const ManualClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30), QTimeZone::utc()), QTimeZone::utc());
    (void)DateFilterParser::parse(text, clock);
    TagStat stat;
    stat.name = text.left(40);
    (void)SearchParser::parse(text, {stat});
    const QString joined = VaultPaths::join(QStringLiteral("/root"), text);
    if (joined != QLatin1String("/root") && !joined.startsWith(QLatin1String("/root/"))) std::abort();
    (void)VaultPaths::sanitizeFilename(text);
    (void)VaultPaths::markdownRelative(1, text);
    return 0;
}
