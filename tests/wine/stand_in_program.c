/* Stands in for the package's main program in the wine tests: when Wine runs it, it writes
   started.txt beside itself with the ANSI code page it saw and its working folder, so a test can
   tell that the login entry started it, in the right folder, with code page 936. The ANSI
   functions are used on purpose: the package's own programs use them, and under the wrong code
   page a Chinese path does not survive them. With NORVEL_STAND_IN_LINGER set to a number of
   seconds it then stays that long, so that a test can see it among the running processes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

int main(void) {
  char path[MAX_PATH];
  char folder[MAX_PATH];
  DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
  char* name = strrchr(path, '\\');
  if (length == 0 || length >= MAX_PATH || name == NULL ||
      (size_t)(name + 1 - path) + sizeof "started.txt" > MAX_PATH)
    return 1;
  strcpy(name + 1, "started.txt");
  if (GetCurrentDirectoryA(MAX_PATH, folder) == 0) return 2;
  FILE* marker = fopen(path, "wb");
  if (marker == NULL) return 3;
  fprintf(marker, "code page %u\r\n%s\r\n", GetACP(), folder);
  if (fclose(marker) != 0) return 4;
  const char* linger = getenv("NORVEL_STAND_IN_LINGER");
  if (linger != NULL) Sleep((DWORD)atoi(linger) * 1000);
  return 0;
}
