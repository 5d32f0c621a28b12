/* Preloaded into a Dulvan: the process stops itself (SIGSTOP) when it is about to give an export
 * its final name (a rename or link of <n>.tmp to a .txt), that is after its order's journal was
 * sealed and before the export is published. A SIGKILL then is a crash in that very window; while
 * it is stopped, it still holds its claims. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <string.h>

static const char* Base(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static int Publishing(const char* from, const char* to) {
  const char* f = Base(from);
  const size_t n = strlen(f), m = strlen(to);
  if (n < 5 || strcmp(f + n - 4, ".tmp") != 0 || m < 4 || strcmp(to + m - 4, ".txt") != 0) return 0;
  for (const char* c = f; c < f + n - 4; ++c)
    if (*c < '0' || *c > '9') return 0;
  return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

int rename(const char* a, const char* b) {
  if (Publishing(a, b)) raise(SIGSTOP);
  return NEXT(rename)(a, b);
}
int renameat(int da, const char* a, int db, const char* b) {
  if (Publishing(a, b)) raise(SIGSTOP);
  return NEXT(renameat)(da, a, db, b);
}
int renameat2(int da, const char* a, int db, const char* b, unsigned flags) {
  if (Publishing(a, b)) raise(SIGSTOP);
  return NEXT(renameat2)(da, a, db, b, flags);
}
int link(const char* a, const char* b) {
  if (Publishing(a, b)) raise(SIGSTOP);
  return NEXT(link)(a, b);
}
int linkat(int da, const char* a, int db, const char* b, int flags) {
  if (Publishing(a, b)) raise(SIGSTOP);
  return NEXT(linkat)(da, a, db, b, flags);
}
