/*
 * Turns skin kinds into fixed strings and back. The switch is the one source of the spellings, and
 * the reverse look-up tries the listed kinds in turn, so a kind left out of the list would never
 * be recognised.
 */
#include "canvas/CanvasSkinKind.h"

namespace CanvasSkinKinds {

const QList<CanvasSkinKind>& allCases()
{
    static const QList<CanvasSkinKind> all{CanvasSkinKind::bubble, CanvasSkinKind::marquee, CanvasSkinKind::catHead};
    return all;
}

QString rawValue(CanvasSkinKind kind)
{
    switch (kind) {
    case CanvasSkinKind::bubble: return QStringLiteral("bubble");
    case CanvasSkinKind::marquee: return QStringLiteral("marquee");
    case CanvasSkinKind::catHead: return QStringLiteral("catHead");
    }
    return QStringLiteral("bubble");
}

std::optional<CanvasSkinKind> fromRawValue(const QString& raw)
{
    for (const CanvasSkinKind kind : allCases()) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

QString labelKey(CanvasSkinKind kind) { return QStringLiteral("skin.") + rawValue(kind); }

}  // namespace CanvasSkinKinds
