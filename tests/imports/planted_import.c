/* A program that needs Windows Vista: it imports GetTickCount64. The import
   check must refuse it on both builds' oldest Windows, naming the function,
   or the check of the program itself proves nothing; linked with a
   delay-import library (planted_delay_import), the same when the import is
   a delay-load one. */
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>

int main(void) {
    return (int)(GetTickCount64() & 1);
}
