// Linked into the test executables of ThreadSanitizer builds only (BRINDLE_TSAN).
//
// libstdc++ takes the timed locks of std::timed_mutex and std::recursive_timed_mutex
// (try_lock_for, try_lock_until on the steady clock) with pthread_mutex_clocklock, which
// g++ 12's ThreadSanitizer runtime does not intercept. Unseen, such a lock orders nothing:
// the sanitizer reports races on the data it guards and an unlock of an unlocked mutex.
// This definition takes the place of the C library's for the executable, calls it, and
// tells the sanitizer about the call as a try-lock that fails on time-out.
#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <ctime>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                       const struct timespec* deadline) noexcept {
  using Clocklock = int (*)(pthread_mutex_t*, clockid_t, const struct timespec*);
  static const auto real = reinterpret_cast<Clocklock>(dlsym(RTLD_NEXT, "pthread_mutex_clocklock"));
  __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock);
  const int result = real(mutex, clock, deadline);
  const bool locked = result == 0 || result == EOWNERDEAD;
  __tsan_mutex_post_lock(mutex, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed,
                         0);
  return result;
}

// The same for the timed locks of std::shared_timed_mutex (try_lock_for and
// try_lock_shared_for on the steady clock), which libstdc++ takes with
// pthread_rwlock_clockwrlock and pthread_rwlock_clockrdlock.
extern "C" int pthread_rwlock_clockwrlock(pthread_rwlock_t* lock, clockid_t clock,
                                          const struct timespec* deadline) noexcept {
  using Clocklock = int (*)(pthread_rwlock_t*, clockid_t, const struct timespec*);
  static const auto real = reinterpret_cast<Clocklock>(dlsym(RTLD_NEXT, "pthread_rwlock_clockwrlock"));
  __tsan_mutex_pre_lock(lock, __tsan_mutex_try_lock);
  const int result = real(lock, clock, deadline);
  __tsan_mutex_post_lock(lock, result == 0 ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed,
                         0);
  return result;
}

extern "C" int pthread_rwlock_clockrdlock(pthread_rwlock_t* lock, clockid_t clock,
                                          const struct timespec* deadline) noexcept {
  using Clocklock = int (*)(pthread_rwlock_t*, clockid_t, const struct timespec*);
  static const auto real = reinterpret_cast<Clocklock>(dlsym(RTLD_NEXT, "pthread_rwlock_clockrdlock"));
  __tsan_mutex_pre_lock(lock, __tsan_mutex_try_lock | __tsan_mutex_read_lock);
  const int result = real(lock, clock, deadline);
  __tsan_mutex_post_lock(lock,
                         result == 0 ? __tsan_mutex_try_lock | __tsan_mutex_read_lock
                                     : __tsan_mutex_try_lock | __tsan_mutex_read_lock | __tsan_mutex_try_lock_failed,
                         0);
  return result;
}
