#include "kit/reader_files.h"

namespace {
// No disc is ever in a drive.
bool NoDisc(BYTE, void*)
{
    return false;
}
} // namespace

CReaderFiles::CReaderFiles()
    : m_base(m_temp.Path() + "/Datas/")
{
    m_files.SetDiscCallback(NoDisc, nullptr);
    m_files.SetDataFolder("datas");
    m_files.SetBasePath(m_base.c_str());
    m_files.AddBigFile("cmn_cmn.bf", 0, true);
}

void CReaderFiles::AddLoose(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string host = name;
    for (char& c : host)
        if (c == '\\')
            c = '/';
    kit::WriteHostFile(m_temp.Make("Datas/CMN/CMN/" + host), bytes);
    m_files.AddFile(name.c_str(), FILE_LOCATION_INSTALLED, false);
}

void CReaderFiles::AddEntry(const std::string& name, const std::vector<uint8_t>& bytes, bool compressed)
{
    m_archive.AddFile(name, bytes, compressed);
    m_files.AddFile(name.c_str(), 0, true);
}

void CReaderFiles::Mount()
{
    m_archive.WriteTo(m_temp.Make("Datas/cd1/cmn_cmn.bf"));
}
