#pragma once

#include "Fixtures.h"

#include <QString>

// A prompt text cut from its reference into tests/core/assistant/data/prompts/, as UTF-8.
inline QString promptFixture(const QString& name)
{
    return QString::fromUtf8(
        Fixtures::readFile(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/assistant/data/prompts/") + name));
}
