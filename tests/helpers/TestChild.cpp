// A small child program for the process runner tests. Each argument is one step, run in order:
//   o=TEXT  write TEXT to standard output (\n, \r and \\ are unescaped)
//   e=TEXT  write TEXT to standard error
//   O=N     write N bytes to standard output
//   E=N     write N bytes to standard error
//   s=MS    sleep MS milliseconds
//   x=N     exit with code N
//   n       write the nice value to standard output
//   a       write every argument on a line of its own to standard output
//   d       write the current folder to standard output
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::string Unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\\' && p[1] != 0) {
            ++p;
            out += *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
        } else {
            out += *p;
        }
    }
    return out;
}

void WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::exit(99);
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = std::strlen(arg) > 2 ? arg + 2 : "";
        switch (arg[0]) {
        case 'o':
            WriteAll(STDOUT_FILENO, Unescape(value));
            break;
        case 'e':
            WriteAll(STDERR_FILENO, Unescape(value));
            break;
        case 'O':
            WriteAll(STDOUT_FILENO, std::string(std::strtoul(value, nullptr, 10), 'o'));
            break;
        case 'E':
            WriteAll(STDERR_FILENO, std::string(std::strtoul(value, nullptr, 10), 'e'));
            break;
        case 's':
            usleep(static_cast<useconds_t>(std::strtoul(value, nullptr, 10) * 1000));
            break;
        case 'x':
            return std::atoi(value);
        case 'n':
            WriteAll(STDOUT_FILENO, std::to_string(getpriority(PRIO_PROCESS, 0)) + "\n");
            break;
        case 'a':
            for (int k = 0; k < argc; ++k) {
                WriteAll(STDOUT_FILENO, std::string(argv[k]) + "\n");
            }
            break;
        case 'd': {
            char buffer[4096];
            if (getcwd(buffer, sizeof buffer) != nullptr) {
                WriteAll(STDOUT_FILENO, std::string(buffer) + "\n");
            }
            break;
        }
        default:
            break;
        }
    }
    return 0;
}
