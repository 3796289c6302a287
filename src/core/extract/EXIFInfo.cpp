/*
 * Builds the shared empty value once, on first use.
 */
#include "extract/EXIFInfo.h"

const EXIFInfo& EXIFInfo::empty()
{
    static const EXIFInfo none;
    return none;
}
