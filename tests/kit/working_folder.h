// Makes a folder the working folder for the life of the object (a development run
// takes its install folder from the working folder), then goes back.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kit {

class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder)
    {
        if (char* cwd = getcwd(nullptr, 0)) {
            m_previous = cwd;
            free(cwd);
        }
        m_entered = chdir(folder.c_str()) == 0;
    }
    ~WorkingFolder()
    {
        if (m_entered && !m_previous.empty() && chdir(m_previous.c_str()) != 0)
            abort();
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool Entered() const { return m_entered; }

private:
    std::string m_previous;
    bool m_entered = false;
};

} // namespace kit
