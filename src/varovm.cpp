// The program: everything it does starts in the game shell's entry.
#include <cstdio>

int main()
{
    std::fputs("varovm: the game shell is not built yet; nothing to play\n", stderr);
    return 1;
}
