#pragma once

class VaultManager;

// What the shell needs of the batch importer: the import through an open panel into the vault
// store. The importer plugs in through install(); until then nothing is imported. Main thread.
class BatchImportSeam {
public:
    virtual ~BatchImportSeam() = default;

    // The installed importer, else one that imports nothing.
    static BatchImportSeam& shared();
    // Takes no ownership; null restores the idle importer.
    static void install(BatchImportSeam* importer);

    // Shows the open panel and imports what the user picks; the caller learns nothing more.
    virtual void importWithPanel(VaultManager& vault) = 0;
};
