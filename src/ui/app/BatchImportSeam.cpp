/*
 * Keeps the installed importer in a static pointer; shared() looks it up on each call, so
 * install() takes effect from the next call on.
 */
#include "app/BatchImportSeam.h"

namespace {

class IdleImporter : public BatchImportSeam {
public:
    void importWithPanel(VaultManager&) override {}
};

BatchImportSeam*& installed()
{
    static BatchImportSeam* importer = nullptr;
    return importer;
}

}  // namespace

BatchImportSeam& BatchImportSeam::shared()
{
    static IdleImporter idle;
    return installed() ? *installed() : idle;
}

void BatchImportSeam::install(BatchImportSeam* importer) { installed() = importer; }
