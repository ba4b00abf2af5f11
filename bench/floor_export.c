/* The floor of zelkon --export=cells: reads ZELK.DAT of the current folder whole under its
 * shared lock into a page-aligned buffer, and prints the same JSON Lines: each record's
 * numbers and keys through snprintf, its texts without their trailing spaces, each byte as its
 * code page 437 character in UTF-8 (byte 0 as \u0000, '"' and '\' escaped), into a
 * page-aligned output buffer written in pieces of 64 KiB. Exit status 0 when it wrote every
 * whole record. Built with -O2 by the benchmark build. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum { RecordSize = 313, OutPiece = 65536, Fields = 20 };

/* The record's fields: key, offset, width (2 for a number), text or not. */
static const struct {
    const char* key;
    int offset, width, text;
} fields[Fields] = {
    {"cellNumber", 0, 2, 0},       {"lastPerson", 2, 30, 1},
    {"path1", 32, 2, 0},           {"path2", 34, 2, 0},
    {"path3", 36, 2, 0},           {"path4", 38, 2, 0},
    {"weapon", 40, 2, 0},          {"guard", 42, 30, 1},
    {"money", 72, 2, 0},           {"store", 74, 20, 1},
    {"otherPerson1", 94, 30, 1},   {"otherPerson2", 124, 30, 1},
    {"otherPerson3", 154, 30, 1},  {"bombInCell", 184, 5, 1},
    {"bombOwner", 189, 30, 1},     {"prisonIndustry", 219, 30, 1},
    {"industryOwner", 249, 30, 1}, {"guardCount", 279, 2, 0},
    {"guardOwner", 281, 30, 1},    {"guardGang", 311, 2, 0},
};

/* Code points of bytes 1..31 and 127..255 (0 is escaped, 32..126 are ASCII). */
static const unsigned short low[32] = {
    0,      0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
static const unsigned short high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

/* Each byte's text in a JSON string, and its length. */
static char glyph[256][8];
static int glyphLength[256];

static void makeGlyphs(void) {
    for (int b = 0; b < 256; ++b) {
        unsigned c = b == 127 ? 0x2302 : b < 32 ? low[b] : b >= 128 ? high[b - 128] : (unsigned)b;
        char* g = glyph[b];
        if (b == 0) {
            glyphLength[b] = snprintf(g, 8, "\\u0000");
        } else if (b == '"' || b == '\\') {
            glyphLength[b] = snprintf(g, 8, "\\%c", b);
        } else if (c < 0x80) {
            glyphLength[b] = snprintf(g, 8, "%c", (int)c);
        } else if (c < 0x800) {
            glyphLength[b] = snprintf(g, 8, "%c%c", 0xC0 | (c >> 6), 0x80 | (c & 0x3F));
        } else {
            glyphLength[b] = snprintf(g, 8, "%c%c%c", 0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F),
                                      0x80 | (c & 0x3F));
        }
    }
}

static char* out;
static size_t used;

static int flush(void) {
    size_t done = 0;
    while (done < used) {
        ssize_t n = write(STDOUT_FILENO, out + done, used - done);
        if (n <= 0) return -1;
        done += (size_t)n;
    }
    used = 0;
    return 0;
}

int main(void) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    makeGlyphs();
    int fd = open("ZELK.DAT", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_SH) != 0) return 2;
    struct stat st;
    if (fstat(fd, &st) != 0) return 2;
    void* bytes = NULL;
    void* room = NULL;
    if (posix_memalign(&bytes, page, (size_t)st.st_size + 1) != 0) return 3;
    if (posix_memalign(&room, page, OutPiece + 4096) != 0) return 3;
    out = room;
    size_t length = 0;
    for (;;) {
        ssize_t n = read(fd, (char*)bytes + length, (size_t)st.st_size + 1 - length);
        if (n < 0) return 1;
        if (n == 0 || (length += (size_t)n) > (size_t)st.st_size) break;
    }
    close(fd);
    const unsigned char* records = bytes;
    for (size_t r = 0; r < length / RecordSize; ++r) {
        const unsigned char* record = records + r * RecordSize;
        used += (size_t)snprintf(out + used, 32, "{\"cell\":%zu", r + 1);
        for (int f = 0; f < Fields; ++f) {
            const unsigned char* at = record + fields[f].offset;
            if (!fields[f].text) {
                used += (size_t)snprintf(out + used, 64, ",\"%s\":%d", fields[f].key,
                                         (short)(at[0] | at[1] << 8));
                continue;
            }
            int width = fields[f].width;
            while (width > 0 && at[width - 1] == ' ') --width;
            used += (size_t)snprintf(out + used, 64, ",\"%s\":\"", fields[f].key);
            for (int i = 0; i < width; ++i) {
                memcpy(out + used, glyph[at[i]], 8);
                used += (size_t)glyphLength[at[i]];
            }
            out[used++] = '"';
        }
        out[used++] = '}';
        out[used++] = '\n';
        if (used >= OutPiece && flush() != 0) return 1;
    }
    if (flush() != 0) return 1;
    free(room);
    free(bytes);
    return 0;
}
