// Program entry (provisional until the program frame lands).
#include <cstdio>

int main(int, char**)
{
    std::puts("morvane: program frame not built yet");
    return 0;
}
