#include "os/hostfiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

int OsOpenRegularFile(const char* hostPath, int flags, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    const int fd = open(hostPath, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    const int kept = known && S_ISREG(info.st_mode) ? fcntl(fd, F_GETFL) : -1;
    if (kept >= 0 && fcntl(fd, F_SETFL, kept & ~O_NONBLOCK) == 0)
        return fd;
    if (notRegular && known && !S_ISREG(info.st_mode))
        *notRegular = true;
    close(fd);
    errno = EINVAL;
    return -1;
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
