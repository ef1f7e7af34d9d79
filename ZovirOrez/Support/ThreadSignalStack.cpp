#include "ZovirOrez/Support/ThreadSignalStack.h"

#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace vidav {

ThreadSignalStack::ThreadSignalStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        active_ = true;
        return;
    }
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    mappingSize_ = size + page;
    void* mapping =
        ::mmap(nullptr, mappingSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    // The lowest page stays unreachable, so a handler that overflows this stack faults rather than writing
    // into whatever lies below it.
    (void)::mprotect(mapping, page, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, mappingSize_);
        return;
    }
    mapping_ = mapping;
    active_ = true;
}

ThreadSignalStack::~ThreadSignalStack() {
    if (mapping_ == nullptr)
        return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    if (::sigaltstack(&disabled, nullptr) == 0)
        ::munmap(mapping_, mappingSize_);
}

} // namespace vidav
