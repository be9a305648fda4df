/* The setup program's one Windows process for the Wine steps of a run: it registers and
   unregisters controls the way regsvr32 does and sets or removes the Run values, each step asked
   for by one line on standard input and answered by one line on standard output, so that a whole
   installation costs one Wine start instead of one per step. The same source is built for x86-64
   and for i686; the setup program starts the one that matches the controls.

   A request is one line of UTF-8 fields separated by tabs:
     register <path>          LoadLibrary, DllRegisterServer, FreeLibrary
     unregister <path>        the same with DllUnregisterServer
     set-run <name> <data>    the REG_SZ value under HKLM's Run key, in the 32-bit view
     remove-run <name>        removes it; a value or key that is not there counts as removed
   A path in Unix form (starting with "/") is turned into the DOS path Wine gives that file, as
   regsvr32 does when it is handed one; any other is taken as a Windows path.

   The answer is "<verb>\t<status>\t<code>": status is what regsvr32 or reg would have ended with
   (0 done, 3 the file could not be loaded, 4 no such entry point, 5 the entry point reported a
   failure, 1 any other failure or a malformed request) and code the Windows error code or the
   entry point's HRESULT, in hexadecimal. The helper ends at the end of its input.

   Like Wine's regsvr32 it initialises no COM of its own: a control that needs it does so itself.
   Loading ole32 would bring user32 and Wine's desktop process along, which for controls that
   need neither costs more than all the rest of the helper's work. */
#include <windows.h>

enum Status {
  kDone = 0,
  kFailed = 1,
  kNotLoaded = 3,
  kNoEntryPoint = 4,
  kEntryFailed = 5,
};

#define REQUEST_BYTES 65536
#define FIELD_COUNT 3

static const WCHAR kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct Result {
  int status;
  unsigned long code;
};

typedef WCHAR*(__cdecl* DosFileName)(const char*);
typedef HRESULT(STDAPICALLTYPE* ServerEntry)(void);

static struct Result result(int status, unsigned long code) {
  struct Result made = {status, code};
  return made;
}

static WCHAR* wideText(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
  WCHAR* wide = length > 0 ? HeapAlloc(GetProcessHeap(), 0, length * sizeof(WCHAR)) : NULL;
  if (wide != NULL) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, length);
  return wide;
}

/* Wine's own translation of a Unix path into the DOS path of the drive it lies on. */
static WCHAR* windowsPath(const char* path) {
  if (path[0] == '/') {
    DosFileName toDos =
        (DosFileName)(void*)GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_dos_file_name");
    WCHAR* dos = toDos != NULL ? toDos(path) : NULL;
    if (dos != NULL) return dos;
  }
  return wideText(path);
}

static struct Result callServerEntry(const char* path, const char* entryName) {
  WCHAR* file = windowsPath(path);
  if (file == NULL) return result(kFailed, GetLastError());
  HMODULE module = LoadLibraryExW(file, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  DWORD loadError = GetLastError();
  HeapFree(GetProcessHeap(), 0, file);
  if (module == NULL) return result(kNotLoaded, loadError);
  ServerEntry entry = (ServerEntry)(void*)GetProcAddress(module, entryName);
  if (entry == NULL) {
    DWORD missing = GetLastError();
    FreeLibrary(module);
    return result(kNoEntryPoint, missing);
  }
  HRESULT outcome = entry();
  FreeLibrary(module);
  return result(FAILED(outcome) ? kEntryFailed : kDone, (unsigned long)outcome);
}

static struct Result changeRunValue(const char* name, const char* data) {
  WCHAR* valueName = wideText(name);
  WCHAR* valueData = data != NULL ? wideText(data) : NULL;
  HKEY key = NULL;
  LONG outcome = ERROR_OUTOFMEMORY;
  if (valueName != NULL && data == NULL) {
    outcome = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &key);
    if (outcome == ERROR_SUCCESS) outcome = RegDeleteValueW(key, valueName);
    if (outcome == ERROR_FILE_NOT_FOUND) outcome = ERROR_SUCCESS;
  } else if (valueName != NULL && valueData != NULL) {
    outcome = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, NULL, 0,
                              KEY_SET_VALUE | KEY_WOW64_32KEY, NULL, &key, NULL);
    if (outcome == ERROR_SUCCESS)
      outcome = RegSetValueExW(key, valueName, 0, REG_SZ, (const BYTE*)valueData,
                               (DWORD)((lstrlenW(valueData) + 1) * sizeof(WCHAR)));
  }
  if (key != NULL) RegCloseKey(key);
  if (valueName != NULL) HeapFree(GetProcessHeap(), 0, valueName);
  if (valueData != NULL) HeapFree(GetProcessHeap(), 0, valueData);
  return result(outcome == ERROR_SUCCESS ? kDone : kFailed, (unsigned long)outcome);
}

/* Splits the line at its tabs in place; gives the number of fields. */
static int splitFields(char* line, char* fields[FIELD_COUNT]) {
  int count = 0;
  fields[count++] = line;
  for (char* at = line; *at != '\0'; ++at) {
    if (*at != '\t') continue;
    if (count == FIELD_COUNT) return FIELD_COUNT + 1;
    *at = '\0';
    fields[count++] = at + 1;
  }
  return count;
}

static struct Result carryOut(char* fields[FIELD_COUNT], int count) {
  const char* verb = fields[0];
  if (count == 2 && lstrcmpA(verb, "register") == 0)
    return callServerEntry(fields[1], "DllRegisterServer");
  if (count == 2 && lstrcmpA(verb, "unregister") == 0)
    return callServerEntry(fields[1], "DllUnregisterServer");
  if (count == 3 && lstrcmpA(verb, "set-run") == 0) return changeRunValue(fields[1], fields[2]);
  if (count == 2 && lstrcmpA(verb, "remove-run") == 0) return changeRunValue(fields[1], NULL);
  return result(kFailed, ERROR_INVALID_PARAMETER);
}

static void writeAll(HANDLE output, const char* text, DWORD length) {
  DWORD written = 0;
  while (length > 0 && WriteFile(output, text, length, &written, NULL) && written > 0) {
    text += written;
    length -= written;
  }
}

/* Appends the text and gives the end: the answer is made without the C library's formatting,
   so that the helper loads nothing beyond the system libraries it needs. */
static char* append(char* to, const char* text, size_t most) {
  while (*text != '\0' && most-- > 0) *to++ = *text++;
  return to;
}

static void answer(HANDLE output, const char* verb, struct Result done) {
  static const char kDigits[] = "0123456789abcdef";
  char line[128];
  char* at = append(line, verb, 64);
  *at++ = '\t';
  *at++ = (char)('0' + done.status);
  at = append(at, "\t0x", 3);
  for (int shift = 28; shift >= 0; shift -= 4) *at++ = kDigits[(done.code >> shift) & 0xf];
  *at++ = '\n';
  writeAll(output, line, (DWORD)(at - line));
}

static void handleLine(HANDLE output, char* line) {
  char* fields[FIELD_COUNT];
  size_t length = (size_t)lstrlenA(line);
  if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
  int count = splitFields(line, fields);
  answer(output, fields[0], carryOut(fields, count));
}

int main(void) {
  static char pending[REQUEST_BYTES];
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD held = 0;
  DWORD got = 0;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  while (held < sizeof pending - 1 &&
         ReadFile(input, pending + held, sizeof pending - 1 - held, &got, NULL) && got > 0) {
    held += got;
    DWORD start = 0;
    for (DWORD at = 0; at < held; ++at) {
      if (pending[at] != '\n') continue;
      pending[at] = '\0';
      handleLine(output, pending + start);
      start = at + 1;
    }
    MoveMemory(pending, pending + start, held - start);
    held -= start;
  }
  return 0;
}
