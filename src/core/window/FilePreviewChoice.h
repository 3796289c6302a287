#pragma once

#include <QString>

struct VaultFile;

// Which of the preview card's presentations a stored file gets, from its kind alone. Kept apart
// from the widgets so that the order of the tests can be read and tested on its own.
namespace FilePreviewChoice {

enum class Presentation {
    picture,      // the downscaled picture
    html,         // the safe HTML view
    text,         // the text view, the file known to be text
    pdf,          // the PDF view
    epub,         // the book's extracted text
    iwork,        // the embedded preview of a Pages, Numbers or Keynote document
    document,     // an Office document's extracted text
    unknownText,  // anything else: the text view with its binary test on
};

// The tests in their fixed order, the first that holds deciding. `hasPicture` tells whether the
// file's 1024-pixel picture could be made; a picture file without one goes on to the other tests.
Presentation choose(const VaultFile& file, bool hasPicture);

// The path the previews compare to tell a new file from a redraw: absolute, without "." and ".."
// components.
QString currentPath(const QString& path);

// Whether the file is worth decoding as a picture at all (the first test's kind half).
bool isPictureCandidate(const VaultFile& file);

}  // namespace FilePreviewChoice
