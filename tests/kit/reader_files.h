// A file manager over a temporary data tree for the resource readers' tests:
// loose files in the installed folders and entries of one installed archive.
#pragma once

#include "files/FileManager.h"
#include "kit/archive_writer.h"

#include <string>
#include <vector>

class CReaderFiles {
public:
    CReaderFiles();
    // Registers and writes a loose file (installed folders, "CMN\CMN\").
    void AddLoose(const std::string& name, const std::vector<uint8_t>& bytes);
    // Registers an entry of the installed archive "cmn_cmn.bf" of disc 1;
    // Mount() writes the archive.
    void AddEntry(const std::string& name, const std::vector<uint8_t>& bytes, bool compressed = false);
    void Mount();

    CFileManager& Files() { return m_files; }
    const std::string& Base() const { return m_base; }

private:
    kit::TempFolder m_temp;
    std::string m_base;
    CFileManager m_files;
    kit::ArchiveWriter m_archive;
};
