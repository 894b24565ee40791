// Every signal held on this thread for one scope: a handler cannot come in
// the middle, and a thread started inside inherits the mask, so that the
// process's signals reach the program's own thread only.
#pragma once

#include <pthread.h>
#include <signal.h>

class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    holding_ = pthread_sigmask(SIG_BLOCK, &all, &kept_) == 0;
  }
  ~SignalsHeld() {
    if (holding_) pthread_sigmask(SIG_SETMASK, &kept_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t kept_{};
  bool holding_ = false;
};
