#include "files/ReaderFiles.h"

namespace {
CFileManager* g_readerFiles = nullptr;
}

void SetReaderFileManager(CFileManager* files)
{
    g_readerFiles = files;
}
CFileManager* GetReaderFileManager()
{
    return g_readerFiles;
}
