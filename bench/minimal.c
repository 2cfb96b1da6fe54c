/* The least a program can do for the measured runs of davazar: the same
 * reads and writes of the image and of the PC files, the same output, nothing
 * else. The yardstick of bench/measure.
 *   minimal -p IMAGE.xfd        list (58 entries; keys read from stdin)
 *   minimal -e IMAGE.xfd NAME   export the file in entry 0 to NAME
 *   minimal -i IMAGE.xfd NAME...  import each NAME into the first unused entry
 *   minimal -x IMAGE.xfd FOLDER   export every file into FOLDER, made first;
 *                                 of a MyDOS disk of 128-byte sectors
 *                                 (VTOC byte 0 of 3 or more), the tree
 *   minimal -x IMAGE.atr FOLDER   the same for a SpartaDOS disk of 128-byte
 *                                 sectors: every file of every folder
 * and, on a DOS 2 disk of any density in an ATR file, what the reference
 * program has no mode for (the directory and the VTOC read once):
 *   minimal -l IMAGE.atr PATTERN  lock each normal file that matches, writing
 *                                 the directory sector of its entry
 *   minimal -u IMAGE.atr PATTERN  unlock each locked file that matches
 *   minimal -d IMAGE.atr PATTERN  delete each normal file that matches, its
 *                                 name printed: the directory sector of its
 *                                 entry, then the VTOC (and the second VTOC) */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char dir[1024], vtoc[128], sec[128];

static void pause_key(void) {
  char c;
  fflush(stdout);
  if (read(0, &c, 1) < 0) c = 0;
}

static int list(int fd) {
  int lines = 0;
  pread(fd, dir, 1024, 360 * 128);
  for (int i = 0; i < 64; i++) {
    unsigned char* e = dir + 16 * i;
    if (e[0] == 0) continue;
    printf("%2.2u %c %-8.8s %-3.3s %3.3u\n", (unsigned)i, ' ', (char*)e + 5, (char*)e + 13,
           (unsigned)(e[1] | e[2] << 8));
    if (++lines % 20 == 0) pause_key();
  }
  pread(fd, vtoc, 128, 359 * 128);
  printf("\n%u of %u sectors free\n", (unsigned)(vtoc[3] | vtoc[4] << 8), (unsigned)(vtoc[1] | vtoc[2] << 8));
  pause_key();
  return 0;
}

static int export(int fd, const char* name) {
  pread(fd, dir, 1024, 360 * 128);
  FILE* out = fopen(name, "wb");
  for (unsigned s = dir[3] | dir[4] << 8; s != 0; s = (sec[125] & 3) << 8 | sec[126]) {
    pread(fd, sec, 128, (s - 1) * 128);
    fwrite(sec, 1, sec[127], out);
  }
  return fclose(out);
}

/* Every entry of flag 0x42 into a new file of FOLDER named NAME.EXT, the
 * padding of each field dropped: the directory read once, then each chain. */
static int export_all(int fd, const char* folder) {
  char path[4096];
  mkdir(folder, 0777);
  pread(fd, dir, 1024, 360 * 128);
  for (int i = 0; i < 64; i++) {
    unsigned char* e = dir + 16 * i;
    if (e[0] != 0x42) continue;
    int n = snprintf(path, sizeof path, "%s/", folder);
    for (int k = 5; k < 13 && e[k] != ' '; k++) path[n++] = (char)e[k];
    if (e[13] != ' ') path[n++] = '.';
    for (int k = 13; k < 16 && e[k] != ' '; k++) path[n++] = (char)e[k];
    path[n] = 0;
    printf("%.11s %s \n", (char*)e + 5, path);
    FILE* out = fdopen(open(path, O_WRONLY | O_CREAT | O_EXCL, 0666), "wb");
    for (unsigned s = e[3] | e[4] << 8; s != 0; s = (sec[125] & 3) << 8 | sec[126]) {
      pread(fd, sec, 128, (s - 1) * 128);
      fwrite(sec, 1, sec[127], out);
    }
    fclose(out);
  }
  return 0;
}

/* A SpartaDOS disk: each folder read as a file through its sector maps, its
 * files exported in order, then its folders made and exported the same way. */
static unsigned char smap[128], sdata[128];

static long sparta_read(int fd, unsigned map, long length, unsigned char* out, FILE* to) {
  long done = 0;
  while (done < length && map != 0) {
    pread(fd, smap, 128, 16 + (long)(map - 1) * 128);
    for (int i = 0; i < 62 && done < length; i++) {
      unsigned s = smap[4 + 2 * i] | smap[5 + 2 * i] << 8;
      long n = length - done < 128 ? length - done : 128;
      if (s != 0)
        pread(fd, sdata, 128, 16 + (long)(s - 1) * 128);
      else
        memset(sdata, 0, 128);
      if (out != NULL) memcpy(out + done, sdata, (size_t)n);
      if (to != NULL) fwrite(sdata, 1, (size_t)n, to);
      done += n;
    }
    map = smap[0] | smap[1] << 8;
  }
  return done;
}

static void sparta_folder(int fd, unsigned map, char* path, int len) {
  static unsigned char head[23];
  sparta_read(fd, map, 23, head, NULL);
  long length = head[3] | head[4] << 8 | (long)head[5] << 16;
  unsigned char* folder = malloc((size_t)length);
  sparta_read(fd, map, length, folder, NULL);
  for (int pass = 0; pass < 2; pass++) {
    for (long at = 23; at + 23 <= length && folder[at] != 0; at += 23) {
      unsigned char* e = folder + at;
      if (!(e[0] & 0x08) || (e[0] & 0x10) || (pass == 0) != !(e[0] & 0x20)) continue;
      int n = len;
      for (int k = 6; k < 14 && e[k] != ' '; k++) path[n++] = (char)e[k];
      if (e[14] != ' ') path[n++] = '.';
      for (int k = 14; k < 17 && e[k] != ' '; k++) path[n++] = (char)e[k];
      path[n] = 0;
      unsigned first = e[1] | e[2] << 8;
      if (pass == 1) {
        mkdir(path, 0777);
        path[n++] = '/';
        sparta_folder(fd, first, path, n);
        continue;
      }
      printf("%.11s %s \n", (char*)e + 6, path);
      FILE* out = fdopen(open(path, O_WRONLY | O_CREAT | O_EXCL, 0666), "wb");
      sparta_read(fd, first, e[3] | e[4] << 8 | (long)e[5] << 16, NULL, out);
      fclose(out);
    }
  }
  free(folder);
}

static int sparta_export_all(int fd, const char* folder) {
  static char path[4096];
  pread(fd, sec, 128, 16);
  mkdir(folder, 0777);
  int n = snprintf(path, sizeof path, "%s/", folder);
  sparta_folder(fd, sec[9] | sec[10] << 8, path, n);
  return 0;
}

/* The files of the folder of 8 sectors from first (flag 0x46, 16-bit links)
 * into PATH, then each of its folders (flag 0x10) into a folder of PATH of
 * its name, made first: each folder read once. */
static void export_tree(int fd, unsigned first, char* path, int len) {
  unsigned char folder[1024];
  pread(fd, folder, 1024, (first - 1) * 128);
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 64; i++) {
      unsigned char* e = folder + 16 * i;
      if (e[0] == 0) break;
      if (e[0] != (pass == 0 ? 0x46 : 0x10)) continue;
      int n = len;
      for (int k = 5; k < 13 && e[k] != ' '; k++) path[n++] = (char)e[k];
      if (e[13] != ' ') path[n++] = '.';
      for (int k = 13; k < 16 && e[k] != ' '; k++) path[n++] = (char)e[k];
      path[n] = 0;
      if (pass == 1) {
        mkdir(path, 0777);
        path[n++] = '/';
        export_tree(fd, e[3] | e[4] << 8, path, n);
        continue;
      }
      printf("%.11s %s \n", (char*)e + 5, path);
      FILE* out = fdopen(open(path, O_WRONLY | O_CREAT | O_EXCL, 0666), "wb");
      for (unsigned s = e[3] | e[4] << 8; s != 0; s = sec[125] << 8 | sec[126]) {
        pread(fd, sec, 128, (s - 1) * 128);
        fwrite(sec, 1, sec[127], out);
      }
      fclose(out);
    }
  }
}

static int export_mydos(int fd, const char* folder) {
  char path[4096];
  mkdir(folder, 0777);
  export_tree(fd, 361, path, snprintf(path, sizeof path, "%s/", folder));
  return 0;
}

/* Each name into the first unused entry, in the lowest free sectors. The
 * directory is read afresh for every entry looked at, as davazar's lookups
 * do: once for each of the 64 entries in the search for the name, once for
 * each entry up to the first unused one. */
static int import_one(int fd, const char* name) {
  FILE* in = fopen(name, "rb");
  printf("BIG     DAT %s \n", name);
  for (int i = 0; i < 64; i++) {
    pread(fd, dir, 1024, 360 * 128);
    if (dir[16 * i] == 0x42 && memcmp(dir + 16 * i + 5, "BIG     DAT", 11) == 0) break;
  }
  pread(fd, vtoc, 128, 359 * 128);
  unsigned char* e = dir;
  for (;;) {
    pread(fd, dir, 1024, 360 * 128);
    if (e[0] == 0 || e[0] == 0x80) break;
    e += 16;
  }
  printf("import DIR:%u \n", (unsigned)((e - dir) / 16));
  unsigned prev = 0, count = 0, s = 1;
  static unsigned char block[128];
  for (;;) {
    size_t len = fread(sec, 1, 125, in);
    memset(sec + len, 0, 125 - len);
    sec[125] = 0;
    sec[126] = 0;
    sec[127] = (unsigned char)len;
    while (s == 360 || !(vtoc[10 + s / 8] & (0x80 >> (s % 8)))) s = s >= 360 && s < 369 ? 369 : s + 1;
    vtoc[10 + s / 8] &= ~(0x80 >> (s % 8));
    if (prev != 0) {
      block[125] = (unsigned char)(s >> 8);
      block[126] = (unsigned char)s;
      pwrite(fd, block, 128, (prev - 1) * 128);
    } else {
      e[3] = (unsigned char)s;
      e[4] = (unsigned char)(s >> 8);
    }
    memcpy(block, sec, 128);
    prev = s;
    count++;
    if (len != 125) break;
  }
  fclose(in);
  pwrite(fd, block, 128, (prev - 1) * 128);
  e[0] = 0x42;
  e[1] = (unsigned char)count;
  e[2] = (unsigned char)(count >> 8);
  memcpy(e + 5, "BIG     DAT", 11);
  unsigned free_count = (unsigned)(vtoc[3] | vtoc[4] << 8) - count;
  vtoc[3] = (unsigned char)free_count;
  vtoc[4] = (unsigned char)(free_count >> 8);
  pwrite(fd, vtoc, 128, 359 * 128);
  pwrite(fd, dir, 1024, 360 * 128);
  return 0;
}

/* An ATR image of any density: where sector s lies, the first 128 bytes of
 * the directory's eight sectors, and its VTOC (and second VTOC). */
static int atr_dd, atr_ed, atr_boot = 128, atr_len = 128;
static unsigned char atr_vtoc2[128], atr_sec[256];

static long atr_pos(int s) {
  if (!atr_dd || s <= 3) return 16 + (long)(s - 1) * 128;
  return 16 + 3L * atr_boot + (long)(s - 4) * 256;
}

static void atr_open(int fd) {
  unsigned char head[16];
  struct stat st;
  pread(fd, head, 16, 0);
  fstat(fd, &st);
  atr_len = head[4] | head[5] << 8;
  atr_dd = atr_len == 256;
  if (atr_dd && st.st_size - 16 == 720L * 256) atr_boot = 256;
  atr_ed = !atr_dd && st.st_size - 16 == 1040L * 128;
  if (!atr_dd) {
    pread(fd, dir, 1024, atr_pos(361));
  } else {
    for (int i = 0; i < 8; i++) pread(fd, dir + 128 * i, 128, atr_pos(361 + i));
  }
}

/* Each field of the pattern ('*' ends it, '?' takes any character) against
 * the entry's 11 name bytes; the pattern formed as a disk name. */
static int atr_matches(const char* pattern, const unsigned char* e) {
  char p[11];
  memset(p, ' ', 11);
  for (int j = 0, lim = 8; *pattern; pattern++) {
    if (*pattern == '.') { j = 8; lim = 11; continue; }
    if (j < lim) p[j++] = *pattern >= 'a' && *pattern <= 'z' ? (char)(*pattern - 32) : *pattern;
  }
  for (int f = 0; f < 11; f = f < 8 ? 8 : 11)
    for (int k = f; k < (f < 8 ? 8 : 11); k++) {
      if (p[k] == '*') break;
      if (p[k] != '?' && p[k] != (char)e[k]) return 0;
    }
  return 1;
}

static int atr_change(int fd, char verb, const char* pattern) {
  atr_open(fd);
  const int data = atr_dd ? 253 : 125;
  if (verb == 'd') {
    pread(fd, vtoc, 128, atr_pos(360));
    if (atr_ed) pread(fd, atr_vtoc2, 128, atr_pos(1024));
  }
  for (int i = 0; i < 64 && dir[16 * i] != 0; i++) {
    unsigned char* e = dir + 16 * i;
    int locked = (e[0] & 0x20) != 0;
    if ((e[0] & 0x80) || !(e[0] & 0x43) || !atr_matches(pattern, e + 5)) continue;
    if (verb == 'l' || verb == 'u') {
      if (locked == (verb == 'l')) continue;
      e[0] = (unsigned char)(verb == 'l' ? e[0] | 0x20 : e[0] & ~0x20);
      pwrite(fd, dir + 128 * (i / 8), 128, atr_pos(361 + i / 8));
      continue;
    }
    if (locked) continue;
    printf("%.11s \n", (char*)e + 5);
    int low = 0, high = 0;
    for (int s = e[3] | e[4] << 8; s != 0; s = (atr_sec[data] & 3) << 8 | atr_sec[data + 1]) {
      pread(fd, atr_sec, atr_len, atr_pos(s));
      unsigned char* bits = s >= 720 && atr_ed ? atr_vtoc2 + 84 + (s - 720) / 8 : vtoc + 10 + s / 8;
      *bits |= (unsigned char)(0x80 >> (s % 8));
      if (s >= 720 && atr_ed) high++; else low++;
    }
    int n = (vtoc[3] | vtoc[4] << 8) + low;
    vtoc[3] = (unsigned char)n;
    vtoc[4] = (unsigned char)(n >> 8);
    n = (atr_vtoc2[122] | atr_vtoc2[123] << 8) + high;
    atr_vtoc2[122] = (unsigned char)n;
    atr_vtoc2[123] = (unsigned char)(n >> 8);
    e[0] = 0x80;
    pwrite(fd, dir + 128 * (i / 8), 128, atr_pos(361 + i / 8));
    pwrite(fd, vtoc, 128, atr_pos(360));
    if (atr_ed) {
      memcpy(atr_vtoc2, vtoc + 16, 84);
      pwrite(fd, atr_vtoc2, 128, atr_pos(1024));
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int fd = open(argv[2], O_RDWR);
  if (fd < 0) return 5;
  int rc = 0;
  if (strchr("lud", argv[1][1]) != NULL && argc == 4) rc = atr_change(fd, argv[1][1], argv[3]);
  else if (argv[1][1] == 'p') rc = list(fd);
  else if (argv[1][1] == 'e') rc = export(fd, argv[3]);
  else if (argv[1][1] == 'x' && strstr(argv[2], ".atr") != NULL) rc = sparta_export_all(fd, argv[3]);
  else if (argv[1][1] == 'x') {
    pread(fd, vtoc, 128, 359 * 128);
    rc = vtoc[0] >= 3 ? export_mydos(fd, argv[3]) : export_all(fd, argv[3]);
  }
  else
    for (int i = 3; i < argc; i++) rc |= import_one(fd, argv[i]);
  close(fd);
  return rc;
}
