#pragma once

#include "citations/Reference.h"
#include "foundation/Clock.h"

#include <QString>
#include <QStringView>
#include <QStringList>

struct VaultFile;

// The detection behind ReferenceKit::detect, in two forms that must give the same records.
// `shared` is the program's: every pattern compiled once per process, and cheap paths for plain
// text (counting and cutting characters, collapsing white space, matching word lists) where they
// give the same answer. `literal` compiles each pattern at every use and takes no cheap path; the
// benchmark compares the two over a whole workspace.
namespace ReferenceDetection {

enum class Mode { shared, literal };

Reference detect(const VaultFile& file, const QString& workspaceRoot, Mode mode, const Clock& clock = Clock::system());
QStringList splitAuthors(const QString& text, Mode mode);

// True when a code unit lies in U+4E00…U+9FFF; kana, Hangul, other blocks and full-width
// punctuation do not count.
bool containsCJK(QStringView text);

}  // namespace ReferenceDetection
