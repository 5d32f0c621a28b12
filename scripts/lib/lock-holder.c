/* Another program on the share: takes open-file-description locks, as any local user who may open
 * the files can, and holds them until it is killed or its time is up.
 *
 *   lock-holder hold SECONDS r|w FILE START LEN [r|w FILE START LEN]...
 *       holds each lock: a read lock through a read-only descriptor (r) or a write lock through a
 *       read-write one (w); prints "held" once it has them all
 *   lock-holder probe FILE START LEN [FILE START LEN]...
 *       prints, for each range, "held" when a write lock there would be refused, "free" when not
 *
 * START is a byte offset, or one of the bytes a claim takes (as platform/claims.cpp lays them
 * out; a claim of a request lies in its own folder's claims file, one of an export in the
 * request folder's):
 *   name=NAME          in the claims file: the byte of the name NAME of a request
 *   export-name=NAME   in the claims file: the byte of the name NAME of an export
 *   file=PATH          in the claims file: the byte of the file PATH (its inode) as a request
 *   export-file=PATH   in the claims file: the byte of the file PATH as an export
 *   anchor             in the claimed file itself: the byte beyond its contents a claim locks
 * LEN 0 runs to the end of any file.
 */
#define _GNU_SOURCE
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const uint64_t kNames = (uint64_t)1 << 62;
static const uint64_t kElsewhere = (uint64_t)1 << 61;
static const uint64_t kAnchor = (uint64_t)1 << 62;

static int Prefixed(const char* text, const char* prefix, const char** rest) {
  const size_t n = strlen(prefix);
  if (strncmp(text, prefix, n) != 0) return 0;
  *rest = text + n;
  return 1;
}

static uint64_t NameHash(const char* name) {
  const char* slash = strrchr(name, '/');
  uint64_t h = 14695981039346656037ULL; /* FNV-1a of the lower-cased last part */
  for (const char* c = slash ? slash + 1 : name; *c; ++c) {
    h ^= (unsigned char)tolower((unsigned char)*c);
    h *= 1099511628211ULL;
  }
  return h;
}

static uint64_t Inode(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    fprintf(stderr, "lock-holder: %s: %s\n", path, strerror(errno));
    exit(1);
  }
  return (uint64_t)st.st_ino;
}

static off_t Offset(const char* text) {
  const uint64_t quarter = kElsewhere - 1;
  const char* rest;
  if (Prefixed(text, "name=", &rest)) return (off_t)(kNames + (NameHash(rest) & quarter));
  if (Prefixed(text, "export-name=", &rest))
    return (off_t)(kNames + kElsewhere + (NameHash(rest) & quarter));
  if (Prefixed(text, "file=", &rest)) return (off_t)(Inode(rest) & quarter);
  if (Prefixed(text, "export-file=", &rest)) return (off_t)(kElsewhere + (Inode(rest) & quarter));
  if (strcmp(text, "anchor") == 0) return (off_t)kAnchor;
  char* end;
  const long long n = strtoll(text, &end, 0);
  if (*text == '\0' || *end != '\0' || n < 0) {
    fprintf(stderr, "lock-holder: no byte %s\n", text);
    exit(2);
  }
  return (off_t)n;
}

static int Open(const char* path, int reading) {
  const int fd = open(path, reading ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    fprintf(stderr, "lock-holder: %s: %s\n", path, strerror(errno));
    exit(1);
  }
  return fd;
}

static void Usage(const char* self) {
  fprintf(stderr,
          "usage: %s hold SECONDS r|w FILE START LEN...\n"
          "       %s probe FILE START LEN...\n",
          self, self);
  exit(2);
}

int main(int argc, char** argv) {
  if (argc < 2) Usage(argv[0]);
  if (strcmp(argv[1], "probe") == 0) {
    if (argc < 5 || (argc - 2) % 3 != 0) Usage(argv[0]);
    for (int a = 2; a < argc; a += 3) {
      struct flock range;
      memset(&range, 0, sizeof range);
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      range.l_start = Offset(argv[a + 1]);
      range.l_len = (off_t)strtoll(argv[a + 2], NULL, 0);
      const int fd = Open(argv[a], 1);
      if (fcntl(fd, F_OFD_GETLK, &range) != 0) {
        fprintf(stderr, "lock-holder: F_OFD_GETLK: %s\n", strerror(errno));
        return 1;
      }
      printf("%s%s", a > 2 ? " " : "", range.l_type == F_UNLCK ? "free" : "held");
      close(fd);
    }
    putchar('\n');
    return 0;
  }
  if (strcmp(argv[1], "hold") != 0 || argc < 7 || (argc - 3) % 4 != 0) Usage(argv[0]);
  for (int a = 3; a < argc; a += 4) {
    const int reading = strcmp(argv[a], "r") == 0;
    if (!reading && strcmp(argv[a], "w") != 0) Usage(argv[0]);
    struct flock range;
    memset(&range, 0, sizeof range);
    range.l_type = reading ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = Offset(argv[a + 2]);
    range.l_len = (off_t)strtoll(argv[a + 3], NULL, 0);
    const int fd = Open(argv[a + 1], reading); /* kept open: the lock lives with it */
    /* A claim of the program's own may be on it for a moment: asked again for up to 10 s. */
    for (int tries = 0; fcntl(fd, F_OFD_SETLK, &range) != 0; ++tries) {
      if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || tries >= 1000) {
        fprintf(stderr, "lock-holder: F_OFD_SETLK %s %s: %s\n", argv[a + 1], argv[a + 2],
                strerror(errno));
        return 1;
      }
      usleep(10000);
    }
  }
  puts("held");
  fflush(stdout);
  alarm((unsigned)atoi(argv[2]));
  for (;;) pause();
}
