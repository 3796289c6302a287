#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which skin draws the tag canvas; `bubble` is the default.
enum class CanvasSkinKind : int { bubble, marquee, catHead };

namespace CanvasSkinKinds {

// In menu order.
const QList<CanvasSkinKind>& allCases();
// "bubble", "marquee", "catHead"; also the kind's identity.
QString rawValue(CanvasSkinKind kind);
// Exact, case-sensitive match; anything else is no kind.
std::optional<CanvasSkinKind> fromRawValue(const QString& raw);
// The interface text key of the kind's menu label ("skin.bubble", …).
QString labelKey(CanvasSkinKind kind);

}  // namespace CanvasSkinKinds
