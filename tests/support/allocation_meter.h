#pragma once
// The most heap a stretch of code on this thread held at once, counted from
// the allocations the sanitizer runtime reports (the ASan build, where the
// whole suite also runs). Without the sanitizer nothing can be counted and
// available() is false.

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VELDRA_ALLOCATION_METER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDRA_ALLOCATION_METER 1
#endif
#endif

#ifdef VELDRA_ALLOCATION_METER
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace veldra::test {

class AllocationMeter {
 public:
  static constexpr bool available() {
#ifdef VELDRA_ALLOCATION_METER
    return true;
#else
    return false;
#endif
  }

  AllocationMeter() {
#ifdef VELDRA_ALLOCATION_METER
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    (void)installed;
#endif
    state().current = state().peak = 0;
    state().on = true;
  }
  ~AllocationMeter() { state().on = false; }
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  // Bytes held at the worst moment since the meter started, beyond what
  // was held when it started.
  std::int64_t peak() const { return state().peak; }

 private:
  struct State {
    bool on = false;
    std::int64_t current = 0;
    std::int64_t peak = 0;
  };
  static State& state() {
    static thread_local State s;
    return s;
  }
#ifdef VELDRA_ALLOCATION_METER
  static void on_malloc(const volatile void*, std::size_t size) {
    State& s = state();
    if (!s.on) return;
    s.current += static_cast<std::int64_t>(size);
    if (s.current > s.peak) s.peak = s.current;
  }
  static void on_free(const volatile void* p) {
    State& s = state();
    if (!s.on || !p) return;
    s.current -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(p));
  }
#endif
};

}  // namespace veldra::test
