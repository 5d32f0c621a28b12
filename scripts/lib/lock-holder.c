/* Another program on the share: takes an open-file-description lock on a file, as any local user
 * who may open it can, and holds it until it is killed or its time is up.
 *
 *   lock-holder FILE r|w START LEN SECONDS   hold a read lock (through a read-only descriptor)
 *                                            or a write lock (read-write); prints "held"
 *   lock-holder FILE probe START LEN         prints "held" when a write lock there would be
 *                                            refused, "free" when not
 *
 * START is a byte offset, or name:NAME for the byte a claim of a file called NAME takes in the
 * claims file (FNV-1a of the lower-cased name, from 1<<62 on); LEN 0 runs to the end of any file.
 */
#define _GNU_SOURCE
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static off_t Offset(const char* text) {
  if (strncmp(text, "name:", 5) != 0) return (off_t)strtoll(text, NULL, 0);
  const uint64_t names = (uint64_t)1 << 62;
  uint64_t h = 14695981039346656037ULL;
  for (const char* c = text + 5; *c; ++c) {
    h ^= (unsigned char)tolower((unsigned char)*c);
    h *= 1099511628211ULL;
  }
  return (off_t)(names + (h & (names - 1)));
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: %s FILE r|w|probe START LEN [SECONDS]\n", argv[0]);
    return 2;
  }
  const int probe = strcmp(argv[2], "probe") == 0;
  const int reading = strcmp(argv[2], "r") == 0;
  const int fd = open(argv[1], reading ? O_RDONLY : O_RDWR);
  if (fd < 0) {
    fprintf(stderr, "lock-holder: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  struct flock range;
  memset(&range, 0, sizeof range);
  range.l_type = reading ? F_RDLCK : F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = Offset(argv[3]);
  range.l_len = (off_t)strtoll(argv[4], NULL, 0);
  if (probe) {
    if (fcntl(fd, F_OFD_GETLK, &range) != 0) {
      fprintf(stderr, "lock-holder: F_OFD_GETLK: %s\n", strerror(errno));
      return 1;
    }
    puts(range.l_type == F_UNLCK ? "free" : "held");
    return 0;
  }
  /* A claim of the program's own may be on it for a moment: asked again for up to 10 s. */
  for (int tries = 0; fcntl(fd, F_OFD_SETLK, &range) != 0; ++tries) {
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || tries >= 1000) {
      fprintf(stderr, "lock-holder: F_OFD_SETLK: %s\n", strerror(errno));
      return 1;
    }
    usleep(10000);
  }
  puts("held");
  fflush(stdout);
  alarm(argc > 5 ? (unsigned)atoi(argv[5]) : 600);
  for (;;) pause();
}
