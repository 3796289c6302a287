#pragma once

#include "l10n/AppLanguage.h"

#include <QString>

// Texts the shell writes in code in four forms: Japanese, Simplified Chinese, Traditional
// Chinese, and English for every other language.
struct InlineText {
    const char* en;
    const char* ja;
    const char* zhHans;
    const char* zhHant;

    QString in(AppLanguage lang) const
    {
        switch (lang) {
        case AppLanguage::ja: return QString::fromUtf8(ja);
        case AppLanguage::zhHans: return QString::fromUtf8(zhHans);
        case AppLanguage::zhHant: return QString::fromUtf8(zhHant);
        default: return QString::fromUtf8(en);
        }
    }
};
