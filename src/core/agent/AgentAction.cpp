/*
 * Builds the texts shown for an action: a translated label with its detail, and a script's text
 * with a shortened preview. Each is worked out from the action's fields on every call, and none of
 * the methods changes them.
 */
#include "agent/AgentAction.h"

#include "foundation/Text.h"
#include "l10n/L10n.h"

namespace {

constexpr qsizetype kPreviewCharacters = 500;

}  // namespace

QString AgentAction::summary(AppLanguage lang) const
{
    // The full-width colon brings its own spacing, so no blank follows it.
    const bool wideColon = lang == AppLanguage::ja || lang == AppLanguage::zhHans || lang == AppLanguage::zhHant;
    QString out = AgentActionKinds::localizedLabel(kind, lang) + (wideColon ? QStringLiteral("：") : QStringLiteral(": "));
    switch (kind) {
    case AgentActionKind::openFile:
    case AgentActionKind::revealFile: return out + target;
    case AgentActionKind::runScript:
    case AgentActionKind::notify: return out + title;
    case AgentActionKind::createDocument:
        return out + QStringLiteral("《") + (title.isEmpty() ? L10n::t(QStringLiteral("agent.untitled"), lang) : title) +
               QStringLiteral("》");
    }
    return out;
}

QString AgentAction::executedSummary(AppLanguage lang) const
{
    if (kind != AgentActionKind::runScript) return summary(lang);
    AgentAction ran = *this;
    // summary() prints a script's title, so a copy carries the script there and the action itself
    // keeps its title.
    ran.title = scriptText();
    return ran.summary(lang);
}

// Exactly 500 graphemes still count as whole; 501 are cut to 500 plus the ellipsis.
bool AgentAction::scriptPreviewIsCut() const { return Text::graphemeCount(scriptText()) > kPreviewCharacters; }

QString AgentAction::scriptPreview() const
{
    const QString& text = scriptText();
    if (!scriptPreviewIsCut()) return text;
    return Text::graphemePrefix(text, kPreviewCharacters) + QStringLiteral("…");
}

// An empty script counts as 1, and "a\nb\n" as 3.
int AgentAction::scriptLines() const { return static_cast<int>(scriptText().count(QLatin1Char('\n'))) + 1; }
