// A MAPI32.DLL without MAPISendMail, as a broken or foreign mail client installs it.
#include <windows.h>

extern "C" __declspec(dllexport) ULONG WINAPI MAPILogon()
{
    return 0;
}
