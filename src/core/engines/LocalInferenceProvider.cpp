// The local engine's address and its local-only guard.
#include "engines/LocalInferenceProvider.h"

#include "engines/LLMSettingsStore.h"
#include "engines/LocalOnlyViolation.h"
#include "foundation/Text.h"

#include <QStringList>

namespace {

const QString kCloudSuffix = QStringLiteral(":cloud");

void refuseCloudModel(const QString& stored)
{
    const QString name = Text::trimmedWhitespaceAndNewlines(stored);
    if (Text::lowercased(name).endsWith(kCloudSuffix)) throw LocalOnlyViolation::cloudModel(name);
}

// One octet of a dotted IPv4 literal: 1 to 3 digits, no leading zero (some resolvers read those
// as octal), at most 255.
std::optional<int> octet(const QString& piece)
{
    if (piece.isEmpty() || piece.size() > 3) return std::nullopt;
    if (piece.size() > 1 && piece.front() == QLatin1Char('0')) return std::nullopt;
    int value = 0;
    for (QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > 255) return std::nullopt;
    return value;
}

// A host that is a whole dotted IPv4 literal in a private range. A name that merely starts like
// one ("10.1.example.com") would be looked up and could point anywhere.
bool isPrivateIPv4Literal(const QString& host)
{
    const QStringList pieces = host.split(QLatin1Char('.'));
    if (pieces.size() != 4) return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        const auto value = octet(pieces[i]);
        if (!value) return false;
        values[i] = *value;
    }
    return values[0] == 10 || (values[0] == 172 && values[1] >= 16 && values[1] <= 31) ||
           (values[0] == 192 && values[1] == 168);
}

}  // namespace

QString LocalInferenceProvider::base() { return LLMSettings::trimmedBase(LLMSettingsStore::shared().settings().localBaseURL); }

void LocalInferenceProvider::assertLocalOnly()
{
    const LLMSettings settings = LLMSettingsStore::shared().settings();
    refuseCloudModel(settings.localChatModel);
    refuseCloudModel(settings.localEmbedModel);

    // QUrl already writes numeric hosts the way the connection will use them ("127.1" as
    // "127.0.0.1", "[::1]" as "::1") and lower-cases names.
    const QUrl url(base());
    if (!url.isValid() || url.host().isEmpty()) throw LocalOnlyViolation::remoteHost(settings.localBaseURL);
    const QString host = Text::lowercased(url.host());
    static const QStringList localNames = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1"),
                                           QStringLiteral("[::1]"),     QStringLiteral("0.0.0.0"),   QStringLiteral("0:0:0:0:0:0:0:1")};
    if (localNames.contains(host)) return;
    if (host.endsWith(QLatin1String(".local"))) return;
    if (isPrivateIPv4Literal(host)) return;
    throw LocalOnlyViolation::remoteHost(host);
}
