// Provisional: the readers' file manager side until the file manager exists.
#include "files/JpegFile.h"
#include "files/StringTable.h"
#include "files/Zu6.h"

CJpegFile::CJpegFile(int handle)
    : m_handle(handle)
{
}

bool CZu6Loader::OpenFile(const char*, const char*)
{
    return false;
}
void CZu6Loader::CloseFile()
{
    m_handle = 0;
}
bool CStringManager::Load(const char*)
{
    return false;
}
bool CStringManager::Load(CFileManager*, const char*)
{
    return false;
}
