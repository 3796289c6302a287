#pragma once

#include "dreams/ChaosAxis.h"
#include "dreams/ChaosMatrix.h"
#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

class DreamRandom;

// The four dream style axes: 7 genres, 5 tones, 5 rules, 4 endings (700 styles).
namespace ChaosTables {

const QList<ChaosAxis>& genres();
const QList<ChaosAxis>& tones();
const QList<ChaosAxis>& rules();
const QList<ChaosAxis>& endings();

// One row of each table, drawn in the order genre, tone, rule, ending.
ChaosMatrix sample(DreamRandom& random);

// The label of `id` in `table`, in the interface language `ui`; an id the table lacks (one a
// later version wrote, say) comes back unchanged.
QString label(const QList<ChaosAxis>& table, const QString& id, AppLanguage ui);
// The same in the current interface language of the shared language store (main thread).
QString label(const QList<ChaosAxis>& table, const QString& id);

}  // namespace ChaosTables
