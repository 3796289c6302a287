#pragma once

#include "tagging/TagCategory.h"
#include "tagging/TagWeightPreset.h"
#include "tagging/TagWeightRule.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

class Defaults;
class TagWeightBox;

// The tag-weight settings as the settings pane edits them, on the main thread. Every assignment
// of one of the five snapshot values hands the whole new snapshot to the box at once, which
// stores it; every assignment of the preset stores its raw value under
// "plivet.tagWeights.preset". Signals fire only when a value actually changes.
class TagWeightStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(Weights weights READ weights WRITE setWeights NOTIFY weightsChanged)
    Q_PROPERTY(Rules rules READ rules WRITE setRules NOTIFY rulesChanged)
    Q_PROPERTY(int minOccurrences READ minOccurrences WRITE setMinOccurrences NOTIFY minOccurrencesChanged)
    Q_PROPERTY(int maxTagsPerFile READ maxTagsPerFile WRITE setMaxTagsPerFile NOTIFY maxTagsPerFileChanged)
    Q_PROPERTY(int scanCharacterLimit READ scanCharacterLimit WRITE setScanCharacterLimit NOTIFY scanCharacterLimitChanged)
    Q_PROPERTY(TagWeightPreset preset READ preset WRITE setPreset NOTIFY presetChanged)

public:
    using Weights = QMap<QString, double>;
    using Rules = QList<TagWeightRule>;

    // The one store, over the shared box and the shared settings; created on first use.
    static TagWeightStore& shared();

    // Starts from the box's current snapshot and the stored preset (balanced when absent or
    // unknown); writes nothing. `defaults` null means the shared settings.
    explicit TagWeightStore(TagWeightBox& box, Defaults* defaults = nullptr, QObject* parent = nullptr);

    Weights weights() const { return m_weights; }
    Rules rules() const { return m_rules; }
    int minOccurrences() const { return m_minOccurrences; }
    int maxTagsPerFile() const { return m_maxTagsPerFile; }
    int scanCharacterLimit() const { return m_scanCharacterLimit; }
    TagWeightPreset preset() const { return m_preset; }

    void setWeights(const Weights& weights);
    void setRules(const Rules& rules);
    void setMinOccurrences(int value);
    void setMaxTagsPerFile(int value);
    void setScanCharacterLimit(int value);
    void setPreset(TagWeightPreset preset);

    // The stored weight of the category, else its default weight.
    double weight(TagCategory category) const;
    // Sets one weight as given (the pane limits the range) and switches the preset to custom.
    void setWeight(double weight, TagCategory category);
    // Records the preset, then sets its weights, minimum occurrences and scan length, and clears
    // the rules unless it is custom. The cap per file is left as it is.
    void applyPreset(TagWeightPreset preset);
    // Appends an enabled rule for the trimmed word (nothing for a blank word) and switches the
    // preset to custom. The same word may have several rules.
    void addRule(const QString& word, double weight);
    // Removes every rule with this id; the preset stays.
    void removeRule(const QUuid& id);

    static constexpr const char* presetKey = "plivet.tagWeights.preset";

Q_SIGNALS:
    void weightsChanged();
    void rulesChanged();
    void minOccurrencesChanged();
    void maxTagsPerFileChanged();
    void scanCharacterLimitChanged();
    void presetChanged();

private:
    void push();
    template <typename T>
    void assign(T& field, const T& value, void (TagWeightStore::*signal)());
    Defaults& defaults() const;

    TagWeightBox& m_box;
    Defaults* m_defaults = nullptr;
    Weights m_weights;
    Rules m_rules;
    int m_minOccurrences = 2;
    int m_maxTagsPerFile = 0;
    int m_scanCharacterLimit = 40000;
    TagWeightPreset m_preset = TagWeightPreset::balanced;
};
