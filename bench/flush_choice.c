// Times the two ways to make a copied tree durable: one syncfs of its file system, or an fsync of
// every file and folder of the tree (opened one by one, as a walk does). Used by
// bench/durable-flush.sh; prints the elapsed milliseconds of the one asked for.
//
//   flush_choice syncfs|walk TREE
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int flushWalk(int folder) {
  DIR* stream = fdopendir(dup(folder));
  if (stream == NULL) return -1;
  struct dirent* entry;
  while ((entry = readdir(stream)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    int isFolder = entry->d_type == DT_DIR;
    int fd = openat(folder, entry->d_name,
                    (isFolder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (isFolder) flushWalk(fd);
    else fsync(fd);
    close(fd);
  }
  closedir(stream);
  return fsync(folder);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int folder = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int result = strcmp(argv[1], "syncfs") == 0 ? syncfs(folder) : flushWalk(folder);
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%.1f\n", (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6);
  return result == 0 ? 0 : 1;
}
