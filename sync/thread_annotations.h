// Annotations for clang's thread safety analysis (-Wthread-safety): which
// mutex guards a member, and which mutexes a function needs, takes or
// gives back. clang checks them at compile time; other compilers see
// nothing. The mutex they name must be a capability, such as TMutex
// (sync/mutex.h): std::mutex of libstdc++ carries no annotations.
//
// Example:
//   TMutex mutex_;
//   int count_ GUARDED_BY(mutex_);
//   void Grow() EXCLUSIVE_LOCKS_REQUIRED(mutex_);
#ifndef QV_SYNC_THREAD_ANNOTATIONS_H_
#define QV_SYNC_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QV_THREAD_ANNOTATION(x)
#endif

// A member that may be read or written only while `x` is held.
#ifndef GUARDED_BY
#define GUARDED_BY(x) QV_THREAD_ANNOTATION(guarded_by(x))
#endif

// A pointer member whose pointee may be used only while `x` is held.
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) QV_THREAD_ANNOTATION(pt_guarded_by(x))
#endif

// A function its caller must call holding the listed mutexes.
#ifndef EXCLUSIVE_LOCKS_REQUIRED
#define EXCLUSIVE_LOCKS_REQUIRED(...) QV_THREAD_ANNOTATION(exclusive_locks_required(__VA_ARGS__))
#endif

// A function its caller must not call holding the listed mutexes (it takes
// them itself).
#ifndef LOCKS_EXCLUDED
#define LOCKS_EXCLUDED(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif

// A function that returns the mutex `x`.
#ifndef LOCK_RETURNED
#define LOCK_RETURNED(x) QV_THREAD_ANNOTATION(lock_returned(x))
#endif

// A class whose objects are mutexes.
#ifndef LOCKABLE
#define LOCKABLE QV_THREAD_ANNOTATION(lockable)
#endif
#ifndef CAPABILITY
#define CAPABILITY(x) QV_THREAD_ANNOTATION(capability(x))
#endif

// A class whose objects hold a mutex from construction to destruction.
#ifndef SCOPED_LOCKABLE
#define SCOPED_LOCKABLE QV_THREAD_ANNOTATION(scoped_lockable)
#endif

// A function that takes the listed mutexes (the object itself when none).
#ifndef EXCLUSIVE_LOCK_FUNCTION
#define EXCLUSIVE_LOCK_FUNCTION(...) QV_THREAD_ANNOTATION(exclusive_lock_function(__VA_ARGS__))
#endif

// A function that gives the listed mutexes back (the object itself when none).
#ifndef UNLOCK_FUNCTION
#define UNLOCK_FUNCTION(...) QV_THREAD_ANNOTATION(unlock_function(__VA_ARGS__))
#endif

// A function the analysis leaves out: for locking it cannot follow.
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS QV_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif

#endif  // QV_SYNC_THREAD_ANNOTATIONS_H_
