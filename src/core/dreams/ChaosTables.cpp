/*
 * Holds the fixed value tables of the style axes, draws random styles from them and turns stored
 * ids into display text. Each row pairs an id with a label key built from the axis name, so adding
 * an id also calls for a matching text under that key. The ids must stay stable because records
 * store them.
 */
#include "dreams/ChaosTables.h"

#include "dreams/DreamRandom.h"
#include "l10n/L10n.h"
#include "l10n/LanguageStore.h"

#include <initializer_list>

namespace ChaosTables {

namespace {

// Joins axis and id into the key: "tone" with "bizarre" gives "dream.chaos.tone.bizarre".
QList<ChaosAxis> table(const char* axis, std::initializer_list<const char*> ids)
{
    QList<ChaosAxis> rows;
    for (const char* id : ids) {
        const QString text = QString::fromLatin1(id);
        rows.append({text, QStringLiteral("dream.chaos.") + QString::fromLatin1(axis) + u'.' + text});
    }
    return rows;
}

// Needs a non-empty table. The returned reference points into the table, which works because the
// tables are static.
const ChaosAxis& draw(const QList<ChaosAxis>& rows, DreamRandom& random)
{
    return rows.at(random.below(static_cast<int>(rows.size())));
}

}  // namespace

const QList<ChaosAxis>& genres()
{
    static const QList<ChaosAxis> rows = table("genre", {"cyberpunk", "court_transcript", "classical_weird",
                                                          "script_dialogue", "hard_scifi", "first_person_diary",
                                                          "absurdist_news"});
    return rows;
}

const QList<ChaosAxis>& tones()
{
    static const QList<ChaosAxis> rows =
        table("tone", {"black_humor", "cold_suspense", "bizarre", "warm_healing", "extreme_tension"});
    return rows;
}

const QList<ChaosAxis>& rules()
{
    static const QList<ChaosAxis> rows =
        table("rule", {"spatial_gigantism", "function_swap", "time_reversal", "role_swap", "counterfactual"});
    return rows;
}

const QList<ChaosAxis>& endings()
{
    static const QList<ChaosAxis> rows =
        table("ending", {"nightmare_wake", "absurdist_twist", "poetic_ellipsis", "hardcore_insight"});
    return rows;
}

ChaosMatrix sample(DreamRandom& random)
{
    ChaosMatrix m;
    // The draws share one generator, so reordering them would give a different style for the same
    // random sequence.
    m.genre = draw(genres(), random);
    m.tone = draw(tones(), random);
    m.rule = draw(rules(), random);
    m.ending = draw(endings(), random);
    return m;
}

QString label(const QList<ChaosAxis>& table, const QString& id, AppLanguage ui)
{
    for (const ChaosAxis& row : table)
        if (row.id == id) return L10n::t(row.l10nKey, ui);
    // Returning the id itself keeps a record displayable even when its value has no row here.
    return id;
}

QString label(const QList<ChaosAxis>& table, const QString& id)
{
    return label(table, id, LanguageStore::shared().language());
}

}  // namespace ChaosTables
