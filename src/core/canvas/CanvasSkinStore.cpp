/*
 * Keeps the chosen skin in memory and in the defaults. A change updates the member and the stored
 * string before the signal goes out, so a directly connected slot already reads the new skin.
 */
#include "canvas/CanvasSkinStore.h"

#include "foundation/Defaults.h"

namespace {
const QString defaultsKey = QStringLiteral("canvas.skin");
}

CanvasSkinStore::CanvasSkinStore(QObject* parent) : QObject(parent)
{
    if (const auto stored = Defaults::shared().string(defaultsKey)) {
        m_current = CanvasSkinKinds::fromRawValue(*stored).value_or(CanvasSkinKind::bubble);
    }
}

CanvasSkinStore& CanvasSkinStore::shared()
{
    static CanvasSkinStore store;
    return store;
}

void CanvasSkinStore::select(CanvasSkinKind kind)
{
    if (kind == m_current) return;
    m_current = kind;
    Defaults::shared().setString(defaultsKey, CanvasSkinKinds::rawValue(kind));
    Q_EMIT currentChanged();
}
