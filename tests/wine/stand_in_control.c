/* Stands in for one of the package's ActiveX controls in the wine tests: a COM in-process server
   whose DllRegisterServer writes HKCR\CLSID\<CONTROL_CLASS>\InprocServer32 with its own path, the
   way a control's self-registration does, through the ANSI registry functions. Built with
   REGISTRATION_NEVER_RETURNS, its registration sleeps for ever instead. */
#include <olectl.h>
#include <windows.h>

static HMODULE self;

static const char kKey[] = "CLSID\\" CONTROL_CLASS "\\InprocServer32";
static const char kClassKey[] = "CLSID\\" CONTROL_CLASS;
static const char kThreading[] = "Apartment";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

__declspec(dllexport) HRESULT WINAPI DllRegisterServer(void) {
#ifdef REGISTRATION_NEVER_RETURNS
  for (;;) Sleep(INFINITE);
#endif
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  HKEY key;
  if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, kKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  LONG set = RegSetValueExA(key, NULL, 0, REG_SZ, (const BYTE*)path, length + 1);
  if (set == ERROR_SUCCESS)
    set = RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, (const BYTE*)kThreading,
                         sizeof kThreading);
  RegCloseKey(key);
  return set == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

__declspec(dllexport) HRESULT WINAPI DllUnregisterServer(void) {
  LONG removed = RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey);
  return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

__declspec(dllexport) HRESULT WINAPI
    DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object) {
  (void)classId;
  (void)interfaceId;
  *object = NULL;
  return CLASS_E_CLASSNOTAVAILABLE;
}

__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow(void) {
  return S_OK;
}
