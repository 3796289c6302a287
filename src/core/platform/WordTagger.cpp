/*
 * Hands every caller the same SystemWordTagger, built on the first call.
 */
#include "platform/WordTagger.h"

#include "platform/SystemWordTagger.h"

const WordTagger& WordTagger::system()
{
    static const SystemWordTagger tagger;
    return tagger;
}
