// Starts a program and tells how long it took from the exec to the first window of that process
// being mapped on the X display ($DISPLAY), from the MapNotify event (no polling).
//
//   wait-for-map [--shot FILE.png] [--keep] PROGRAM [ARGS...]
//
// Prints the milliseconds on standard output, and beside them the processor time the program's
// threads had used by then (which depends little on how busy the machine is). The program is then
// asked to end (SIGTERM, which the program answers by saving its settings and quitting) and waited
// for, unless --keep is given. --shot waits for the window to settle (1.5 s) and saves the screen
// as a PNG picture.
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <zlib.h>

static double NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

// The processor time all threads of the process have had so far, in milliseconds.
static double ProcessorMs(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* tasks = opendir(path);
    if (!tasks) {
        return -1;
    }
    double total = 0;
    struct dirent* task;
    while ((task = readdir(tasks)) != NULL) {
        if (task->d_name[0] == '.') {
            continue;
        }
        char statPath[300];
        snprintf(statPath, sizeof statPath, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
        FILE* stat = fopen(statPath, "r");
        unsigned long long ns = 0;
        if (stat && fscanf(stat, "%llu", &ns) == 1) {
            total += (double)ns / 1e6;
        }
        if (stat) {
            fclose(stat);
        }
    }
    closedir(tasks);
    return total;
}

static xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

// The process id the window names as its owner (_NET_WM_PID), 0 when it names none.
static pid_t WindowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        NULL);
    pid_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) >= 4) {
        pid = (pid_t) * (uint32_t*)xcb_get_property_value(reply);
    }
    free(reply);
    return pid;
}

static void PngChunk(FILE* file, const char* type, const unsigned char* data, uint32_t size) {
    unsigned char head[8] = {size >> 24, size >> 16, size >> 8, size, 0, 0, 0, 0};
    memcpy(head + 4, type, 4);
    fwrite(head, 1, 8, file);
    if (size) {
        fwrite(data, 1, size, file);
    }
    uLong crc = crc32(0, head + 4, 4);
    if (size) {
        crc = crc32(crc, data, size); // a null buffer would restart the sum
    }
    const unsigned char tail[4] = {crc >> 24, crc >> 16, crc >> 8, crc};
    fwrite(tail, 1, 4, file);
}

// Saves the whole screen (24-bit TrueColor, 32 bits a pixel) as an RGB PNG picture.
static int SaveScreen(xcb_connection_t* connection, xcb_screen_t* screen, const char* path) {
    const uint16_t width = screen->width_in_pixels;
    const uint16_t height = screen->height_in_pixels;
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          width, height, ~0u),
                            NULL);
    if (!image || image->depth < 24) {
        free(image);
        return 0;
    }
    const uint8_t* pixels = xcb_get_image_data(image);
    const size_t rowBytes = 1 + (size_t)width * 3;
    unsigned char* raw = malloc(rowBytes * height);
    for (size_t y = 0; y < height; ++y) {
        unsigned char* row = raw + y * rowBytes;
        row[0] = 0;
        for (size_t x = 0; x < width; ++x) {
            const uint8_t* pixel = pixels + (y * width + x) * 4; // B G R x
            row[1 + x * 3] = pixel[2];
            row[2 + x * 3] = pixel[1];
            row[3 + x * 3] = pixel[0];
        }
    }
    uLongf packedSize = compressBound(rowBytes * height);
    unsigned char* packed = malloc(packedSize);
    compress(packed, &packedSize, raw, rowBytes * height);
    FILE* file = fopen(path, "wb");
    if (file) {
        static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        const unsigned char header[13] = {0,      0, width >> 8, width, 0, 0, height >> 8,
                                          height, 8, 2,          0,     0, 0};
        fwrite(signature, 1, 8, file);
        PngChunk(file, "IHDR", header, 13);
        PngChunk(file, "IDAT", packed, (uint32_t)packedSize);
        PngChunk(file, "IEND", NULL, 0);
        fclose(file);
    }
    free(packed);
    free(raw);
    free(image);
    return file != NULL;
}

int main(int argc, char** argv) {
    const char* shot = NULL;
    int keep = 0;
    int first = 1;
    while (first < argc && strncmp(argv[first], "--", 2) == 0) {
        if (strcmp(argv[first], "--shot") == 0 && first + 1 < argc) {
            shot = argv[first + 1];
            first += 2;
        } else if (strcmp(argv[first], "--keep") == 0) {
            keep = 1;
            first += 1;
        } else {
            break;
        }
    }
    if (first >= argc) {
        fprintf(stderr, "usage: %s [--shot FILE.png] [--keep] PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(connection)) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    xcb_flush(connection);

    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 2;
    }
    if (child == 0) {
        execv(argv[first], argv + first);
        perror("exec");
        _exit(127);
    }

    double mapped = -1;
    double processor = -1;
    xcb_generic_event_t* event;
    while (mapped < 0 && (event = xcb_wait_for_event(connection)) != NULL) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const double at = NowMs();
            const xcb_map_notify_event_t* map = (const xcb_map_notify_event_t*)event;
            if (!map->override_redirect && WindowPid(connection, map->window, pidAtom) == child) {
                mapped = at - start;
                processor = ProcessorMs(child);
            }
        }
        free(event);
    }
    if (mapped < 0) {
        fprintf(stderr, "no window was mapped\n");
        kill(child, SIGKILL);
        waitpid(child, NULL, 0);
        return 1;
    }
    printf("%.1f %.1f\n", mapped, processor);
    fflush(stdout);
    int status = 0;
    if (shot) {
        usleep(1500 * 1000);
        if (!SaveScreen(connection, screen, shot)) {
            fprintf(stderr, "cannot save the screen to %s\n", shot);
            status = 1;
        }
    }
    xcb_disconnect(connection);
    if (keep) {
        fprintf(stderr, "%d\n", (int)child);
    } else {
        kill(child, SIGTERM);
        waitpid(child, NULL, 0);
    }
    return status;
}
