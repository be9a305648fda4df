/* Stands in for one of the package's ActiveX controls in the wine tests: a COM in-process server
   whose DllRegisterServer writes HKCR\CLSID\<CONTROL_CLASS>\InprocServer32 with its own path and
   its ProgID (HKCR\<CONTROL_PROGID>\CLSID), the way a control's self-registration does, through
   the ANSI registry functions, and whose class object makes an object a client can create by that
   ProgID. Built with REGISTRATION_NEVER_RETURNS, its registration sleeps for ever instead; built
   with WITHOUT_REGISTRATION, it has no registration entry points at all. It
   imports no ole32 or user32, as the helper that loads it does not: either would start Wine's
   desktop process. */
#include <olectl.h>
#include <windows.h>

static HMODULE self;

static const char kKey[] = "CLSID\\" CONTROL_CLASS "\\InprocServer32";
static const char kClassKey[] = "CLSID\\" CONTROL_CLASS;
static const char kProgIdOfClass[] = "CLSID\\" CONTROL_CLASS "\\ProgID";
static const char kClassOfProgId[] = CONTROL_PROGID "\\CLSID";
static const char kProgIdKey[] = CONTROL_PROGID;
static const char kThreading[] = "Apartment";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

/* Sets the key's value (NULL: its default value) to the text. */
static LONG setText(const char* keyName, const char* name, const char* text, DWORD size) {
  HKEY key;
  LONG result = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL);
  if (result != ERROR_SUCCESS) return result;
  result = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)text, size);
  RegCloseKey(key);
  return result;
}

#ifdef WITHOUT_REGISTRATION
#define REGISTRATION_EXPORT
#else
#define REGISTRATION_EXPORT __declspec(dllexport)
#endif

REGISTRATION_EXPORT HRESULT WINAPI DllRegisterServer(void) {
#ifdef REGISTRATION_NEVER_RETURNS
  for (;;) Sleep(INFINITE);
#endif
  static const char classId[] = CONTROL_CLASS;
  static const char progId[] = CONTROL_PROGID;
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
  if (setText(kKey, NULL, path, length + 1) != ERROR_SUCCESS ||
      setText(kKey, "ThreadingModel", kThreading, sizeof kThreading) != ERROR_SUCCESS ||
      setText(kProgIdOfClass, NULL, progId, sizeof progId) != ERROR_SUCCESS ||
      setText(kClassOfProgId, NULL, classId, sizeof classId) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  return S_OK;
}

static BOOL removed(LONG result) {
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

REGISTRATION_EXPORT HRESULT WINAPI DllUnregisterServer(void) {
  return removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, kClassKey)) &&
                 removed(RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgIdKey))
             ? S_OK
             : SELFREG_E_CLASS;
}

/* The one object the class makes: it has no interface beyond IUnknown, and lives as long as the
   library. */
static HRESULT WINAPI objectQueryInterface(IUnknown* object, REFIID interfaceId, void** out) {
  if (IsEqualIID(interfaceId, &IID_IUnknown)) {
    *out = object;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG WINAPI objectAddRef(IUnknown* object) {
  (void)object;
  return 2;
}
static ULONG WINAPI objectRelease(IUnknown* object) {
  (void)object;
  return 1;
}
static IUnknownVtbl objectMethods = {objectQueryInterface, objectAddRef, objectRelease};
static IUnknown theObject = {&objectMethods};

static HRESULT WINAPI factoryQueryInterface(IClassFactory* factory, REFIID interfaceId,
                                            void** out) {
  if (IsEqualIID(interfaceId, &IID_IUnknown) || IsEqualIID(interfaceId, &IID_IClassFactory)) {
    *out = factory;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG WINAPI factoryAddRef(IClassFactory* factory) {
  (void)factory;
  return 2;
}
static ULONG WINAPI factoryRelease(IClassFactory* factory) {
  (void)factory;
  return 1;
}
static HRESULT WINAPI factoryCreateInstance(IClassFactory* factory, IUnknown* outer,
                                            REFIID interfaceId, void** out) {
  (void)factory;
  *out = NULL;
  if (outer != NULL) return CLASS_E_NOAGGREGATION;
  return objectQueryInterface(&theObject, interfaceId, out);
}
static HRESULT WINAPI factoryLockServer(IClassFactory* factory, BOOL lock) {
  (void)factory;
  (void)lock;
  return S_OK;
}
static IClassFactoryVtbl factoryMethods = {factoryQueryInterface, factoryAddRef, factoryRelease,
                                           factoryCreateInstance, factoryLockServer};
static IClassFactory theFactory = {&factoryMethods};

/* Each library serves its one class: COM asks it only for the class its registration names. */
__declspec(dllexport) HRESULT WINAPI
    DllGetClassObject(REFCLSID classId, REFIID interfaceId, void** object) {
  (void)classId;
  return factoryQueryInterface(&theFactory, interfaceId, object);
}

__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow(void) {
  return S_FALSE;
}
