#include "os/hostfiles.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

OsPathKind OsKindOfPath(const char* hostPath)
{
    struct stat info;
    if (stat(hostPath, &info) != 0)
        return OsPathKind::Missing;
    return S_ISREG(info.st_mode) ? OsPathKind::RegularFile : OsPathKind::Other;
}

bool OsCreateUniqueFile(const char* prefix, std::string& name)
{
    std::string pattern = std::string(prefix) + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0)
        return false;
    close(fd);
    name = buffer.data();
    return true;
}
