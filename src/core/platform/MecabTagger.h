#pragma once

#include "platform/WordTagger.h"

#include <QList>
#include <QString>

namespace MeCab {
class Model;
}

// Japanese word tagging by MeCab with the IPA dictionary in UTF-8. The model is loaded once and
// shared (MeCab models are thread-safe); every call parses on its own lattice.
class MecabTagger {
public:
    // The loaded tagger, or null when no UTF-8 IPA dictionary is installed.
    static const MecabTagger* shared();

    QList<WordTagger::Token> tokens(const QString& text, WordTagger::Scheme scheme) const;

    MecabTagger(const MecabTagger&) = delete;
    MecabTagger& operator=(const MecabTagger&) = delete;

private:
    explicit MecabTagger(MeCab::Model* model) : m_model(model) {}
    MeCab::Model* m_model;  // lives for the whole process
};
