// What a signal handler that returns must do before it returns.
//
// qemu's i386 user-mode emulator (the one this system runs under where the
// kernel runs no 32-bit programs) keeps one descriptor table for all
// threads, and its sigreturn reloads %gs from it: the interrupted thread
// would go on with the thread area (errno, every thread_local) of whichever
// thread set the shared entry last. Writing the thread's own area back into
// the entry first makes that reload find it. On a processor of its own it
// rewrites the entry with what it already holds.
#pragma once

// Async-signal-safe; keeps errno.
void KeepThreadAreaAcrossSignalReturn();

// A write past the file-size limit (ulimit -f, a quota) fails with EFBIG
// instead of ending the program: the limit's signal (SIGXFSZ) is caught and
// does nothing. Caught rather than ignored, so that programs started from
// here get the default back.
void FailWritesPastFileSizeLimit();
