#include "platform/hugepages.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace platform {

namespace {
constexpr const char *kTunable = "glibc.malloc.hugetlb";

// Only where the kernel gives huge pages to those who ask for them (not "always", not "never").
bool hugePagesOnRequest() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    return std::getline(mode, line) && line.find("[madvise]") != std::string::npos;
}
} // namespace

void preferTransparentHugePages(char *argv[]) {
    const char *tunables = std::getenv("GLIBC_TUNABLES");
    if ((tunables && std::strstr(tunables, kTunable)) || !hugePagesOnRequest())
        return;
    std::string value = std::string(kTunable) + "=1";
    if (tunables && *tunables)
        value = std::string(tunables) + ":" + value;
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0)
        return;
    // By its real path, so that the process keeps its name (not "exe").
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    self[length] = '\0';
    ::execv(self, argv);
    // The restart failed: go on without, all else is the same.
}

} // namespace platform
