// Two C library functions newer than the oldest C library the player runs on (GLIBC_2.34),
// made here from older ones. The C++ runtime linked into the player reaches for them: its
// unwinder for _dl_find_object (2.35), random_device for arc4random (2.36). Defined in the
// program, they are taken before the C library's, so the program asks nothing newer of it.
#include <dlfcn.h>
#include <link.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

struct Search {
    std::uintptr_t address;
    dl_find_object* result;
};

// The loaded object whose segments hold the address: its mapped range and exception frames.
int FindObject(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    std::uintptr_t start = UINTPTR_MAX, end = 0;
    const void* frames = nullptr;
    bool holds = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_GNU_EH_FRAME) frames = reinterpret_cast<const void*>(begin);
        if (header.p_type != PT_LOAD) continue;
        start = begin < start ? begin : start;
        end = begin + header.p_memsz > end ? begin + header.p_memsz : end;
        holds = holds || (search->address >= begin && search->address < begin + header.p_memsz);
    }
    if (!holds) return 0;
    search->result->dlfo_map_start = reinterpret_cast<void*>(start);
    search->result->dlfo_map_end = reinterpret_cast<void*>(end);
    search->result->dlfo_eh_frame = const_cast<void*>(frames);
    return 1;
}

}  // namespace

extern "C" int _dl_find_object(void* address, dl_find_object* result) noexcept {
    std::memset(result, 0, sizeof *result);
    Search search{reinterpret_cast<std::uintptr_t>(address), result};
    return dl_iterate_phdr(FindObject, &search) != 0 ? 0 : -1;
}

extern "C" std::uint32_t arc4random() noexcept {
    std::uint32_t value = 0;
    for (;;) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) return value;
        if (got < 0 && errno != EINTR) break;
    }
    // A kernel without getrandom: the clock, which is all such a system offers cheaply.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_nsec) * 2654435761u ^ static_cast<std::uint32_t>(now.tv_sec);
}
