#pragma once

#include "platform/ApertiumTagger.h"

#include <QTemporaryDir>

// Runs the Apertium layer with other settings for the lifetime of the object and puts the
// previous ones back after. Made without settings, it points the layer at an empty data folder,
// so the word tagger answers from its word lists.
class ApertiumScope {
public:
    ApertiumScope() : m_saved(ApertiumTagger::settings())
    {
        ApertiumTagger::Settings settings = m_saved;
        settings.dataFolder = m_empty.path();
        ApertiumTagger::configure(settings);
    }
    explicit ApertiumScope(const ApertiumTagger::Settings& settings) : m_saved(ApertiumTagger::settings())
    {
        ApertiumTagger::configure(settings);
    }
    ~ApertiumScope() { ApertiumTagger::configure(m_saved); }
    ApertiumScope(const ApertiumScope&) = delete;
    ApertiumScope& operator=(const ApertiumScope&) = delete;

private:
    ApertiumTagger::Settings m_saved;
    QTemporaryDir m_empty;
};
