/* A stranger's DLL under the name of a system DLL that is no known DLL
   (copied as winmm.dll and as comctl32.dll), planted beside a copy of
   lpttest.exe. Loaded into a process, it leaves a file beside itself under
   its own name and ".loaded" (winmm.dll.loaded): the test looks for that
   file. It exports what the program would take from either DLL, doing
   nothing harmful, so that a program importing them still starts and the
   file is the only difference. */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        WCHAR path[MAX_PATH + 8];
        const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            lstrcpyW(path + length, L".loaded");
            HANDLE file =
                CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
        }
    }
    return TRUE;
}

/* winmm: the timer period, granted. */
__declspec(dllexport) UINT WINAPI timeBeginPeriod(UINT period) {
    (void)period;
    return 0;
}

__declspec(dllexport) UINT WINAPI timeEndPeriod(UINT period) {
    (void)period;
    return 0;
}

/* comctl32: nothing registered, success told. */
__declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void* controls) {
    (void)controls;
    return TRUE;
}
