#include <windows.h>

// The start-up sequence is not built yet: the program starts and ends with 0.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
