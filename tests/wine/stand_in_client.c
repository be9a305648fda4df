/* A client of the package's controls in the wine tests, built for the controls' machine: creates
   the control named by its ProgID (the first argument) as a program of the package would, and
   prints what COM answered, "CoCreateInstance hr=0x00000000" when the control was created. Ends
   with 0 only then. */
#include <objbase.h>
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HRESULT result = CoInitialize(NULL);
  if (FAILED(result)) {
    printf("CoInitialize hr=0x%08lx\n", (unsigned long)result);
    return 1;
  }
  CLSID classId;
  result = CLSIDFromProgID(argv[1], &classId);
  if (FAILED(result)) {
    printf("CLSIDFromProgID hr=0x%08lx\n", (unsigned long)result);
    CoUninitialize();
    return 1;
  }
  IUnknown* object = NULL;
  result = CoCreateInstance(&classId, NULL, CLSCTX_INPROC_SERVER, &IID_IUnknown, (void**)&object);
  printf("CoCreateInstance hr=0x%08lx\n", (unsigned long)result);
  if (object != NULL) object->lpVtbl->Release(object);
  CoUninitialize();
  return result == S_OK ? 0 : 1;
}
