// The pool of workers itself: hand-out, take-back, the order of the queue,
// memory that runs out, the processors it is sized from, and its stop.
// Threads meet at flags and counts; a test waits for a thread to be
// asleep, never for a time. The stop is final for a process, and the
// workers are sized once: those tests run in a process of their own.
#include "platform/dos/dos_helpers.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support/fresh_process.h"

namespace {

using namespace std::chrono_literals;

// How long a thread may take to get where the test waits for it: only a
// test that has gone wrong waits so long.
constexpr auto far_too_long = 20s;

// A flag one thread raises and others wait for.
class Flag {
 public:
  void raise() {
    const std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  // False when it was not raised in far_too_long.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, far_too_long, [&] { return raised_; });
  }
  bool raised() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// A count that threads add to and one waits on.
class Count {
 public:
  void add() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_for(int at_least) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, far_too_long, [&] { return count_ >= at_least; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A share of the tests: what it does, and what became of it.
struct Probe : HelperShare {
  std::function<void(Probe&)> work;
  std::atomic<int> runs{0};
  std::atomic<int> runs_on_workers{0};
  std::atomic<bool> finished{false};  // its work got to the end
  std::atomic<int> order{-1};         // when it ran, among those that record it

  Probe() { run = run_probe; }
  static void run_probe(HelperShare* share) {
    Probe& probe = *static_cast<Probe*>(share);  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
    probe.runs.fetch_add(1);
    if (on_helper_thread()) probe.runs_on_workers.fetch_add(1);
    if (probe.work) probe.work(probe);
    probe.finished.store(true);
  }
};

std::vector<HelperShare*> handed(std::vector<Probe>& probes) {
  std::vector<HelperShare*> shares;
  shares.reserve(probes.size());
  for (Probe& probe : probes) shares.push_back(&probe);
  return shares;
}

void hand_out(std::vector<Probe>& probes, bool in_front = false) {
  const std::vector<HelperShare*> shares = handed(probes);
  helpers_hand_out(shares.data(), shares.size(), in_front);
}

void take_back(std::vector<Probe>& probes, bool run_here) {
  const std::vector<HelperShare*> shares = handed(probes);
  helpers_take_back(shares.data(), shares.size(), run_here);
}

// A thread of this process as the kernel shows it: 'R' running, 'S'
// asleep (on a lock or a condition), ...
char thread_state(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses.
  const size_t name_ends = line.rfind(')');
  return name_ends == std::string::npos || name_ends + 2 >= line.size() ? '?' : line[name_ends + 2];
}

// Returns once the thread sleeps, as it does where it waits for another;
// false when it has not in far_too_long.
bool wait_until_asleep(pid_t thread) {
  const auto until = std::chrono::steady_clock::now() + far_too_long;
  while (thread_state(thread) != 'S') {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

size_t threads_here() {
  size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
  closedir(tasks);
  return count;
}

// Waits until this process has `count` threads: a joined thread may stay
// listed for a moment after the join.
bool wait_for_threads(size_t count) {
  const auto until = std::chrono::steady_clock::now() + far_too_long;
  while (threads_here() != count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// One share on each worker, each held there until it is let go: while they
// are held, nothing else is begun. Let go and taken back when it goes.
class HeldWorkers {
 public:
  explicit HeldWorkers(unsigned workers) : probes_(workers), go_(workers) {
    for (size_t i = 0; i < probes_.size(); ++i) {
      probes_[i].work = [this, i](Probe&) {
        started_.add();
        EXPECT_TRUE(go_[i].wait()) << "a held worker was never let go";
      };
    }
    hand_out(probes_);
    all_started_ = started_.wait_for(static_cast<int>(workers));
    EXPECT_TRUE(all_started_) << "not every worker took a share";
  }
  ~HeldWorkers() {
    let_all_go();
    take_back(probes_, true);
  }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  bool all_started() const { return all_started_; }
  void let_go(size_t i) { go_[i].raise(); }
  void let_all_go() {
    for (Flag& go : go_) go.raise();
  }
  std::vector<Probe>& probes() { return probes_; }

 private:
  std::vector<Probe> probes_;
  std::vector<Flag> go_;
  Count started_;
  bool all_started_ = false;
};

// Lets the held workers go once the thread `sleeper` is asleep (in a wait
// for them), from a thread of its own.
class LetGoWhenAsleep {
 public:
  LetGoWhenAsleep(HeldWorkers& held, pid_t sleeper)
      : thread_([&held, sleeper] {
          EXPECT_TRUE(wait_until_asleep(sleeper)) << "the waiting thread never slept";
          held.let_all_go();
        }) {}
  ~LetGoWhenAsleep() { thread_.join(); }
  LetGoWhenAsleep(const LetGoWhenAsleep&) = delete;
  LetGoWhenAsleep& operator=(const LetGoWhenAsleep&) = delete;

 private:
  std::thread thread_;
};

class DosHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    workers_ = helper_count();
    if (workers_ == 0) GTEST_SKIP() << "one processor: no workers to test";
  }
  unsigned workers() const { return workers_; }

 private:
  unsigned workers_ = 0;
};

// Whatever the number of shares, each is run once: by a worker, or by the
// take-back when it runs them here; one it drops is never run. None is
// still at work once the take-back returns.
TEST_F(DosHelpers, EveryShareHandedOutIsRunOnceAtMost) {
  const struct {
    const char* what;
    size_t per_worker;  // shares, for each worker
    size_t more;        // and beside those
    bool in_front;
    bool run_here;
  } rows[] = {
      {"one share, run here", 0, 1, false, true},
      {"one share, dropped", 0, 1, false, false},
      {"one a worker", 1, 0, false, true},
      {"eight a worker, in front", 8, 0, true, true},
      {"eight a worker, dropped", 8, 0, false, false},
      {"two thousand, run here", 0, 2000, false, true},
      {"two thousand, dropped", 0, 2000, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<Probe> probes(row.per_worker * workers() + row.more);
    hand_out(probes, row.in_front);
    take_back(probes, row.run_here);
    int run_here = 0;
    for (size_t i = 0; i < probes.size(); ++i) {
      SCOPED_TRACE("share " + std::to_string(i));
      const Probe& probe = probes[i];
      ASSERT_LE(probe.runs.load(), 1);
      if (row.run_here) {
        ASSERT_EQ(probe.runs.load(), 1);
      }
      ASSERT_EQ(probe.finished.load(), probe.runs.load() == 1) << "a share was still at work";
      run_here += probe.runs.load() - probe.runs_on_workers.load();
    }
    if (!row.run_here) {
      EXPECT_EQ(run_here, 0) << "a dropped share was run here";
    }
  }
}

// With every worker held, the shares handed out wait in the queue: the
// take-back runs them here, on its own thread, or drops them; the shares
// the workers are running it waits for, and does not run again.
TEST_F(DosHelpers, TakeBackRunsOrDropsWhatNoWorkerBeganAndWaitsForWhatRuns) {
  for (const bool run_here : {true, false}) {
    for (const bool in_front : {false, true}) {
      SCOPED_TRACE(std::string(run_here ? "run here" : "dropped") + (in_front ? ", in front" : ""));
      HeldWorkers held(workers());
      ASSERT_TRUE(held.all_started());
      std::vector<Probe> queued(5);
      hand_out(queued, in_front);
      std::vector<Probe*> everything;
      for (Probe& probe : held.probes()) everything.push_back(&probe);
      for (Probe& probe : queued) everything.push_back(&probe);
      const std::vector<HelperShare*> shares(everything.begin(), everything.end());
      {
        const LetGoWhenAsleep let_go(held, gettid());
        helpers_take_back(shares.data(), shares.size(), run_here);
        for (const Probe& probe : held.probes()) {
          EXPECT_TRUE(probe.finished.load()) << "the take-back did not wait for a share at work";
        }
      }
      for (const Probe& probe : held.probes()) EXPECT_EQ(probe.runs.load(), 1);
      for (const Probe& probe : queued) {
        EXPECT_EQ(probe.runs.load(), run_here ? 1 : 0);
        EXPECT_EQ(probe.runs_on_workers.load(), 0) << "a share in the queue was begun by a worker";
      }
    }
  }
}

// One worker let go runs the queue in its order: the first handed out
// first, and shares handed out in front before everything queued earlier,
// the first of them first.
TEST_F(DosHelpers, SharesHandedOutInFrontGoBeforeThoseQueuedEarlier) {
  struct HandOut {
    int first;  // the number of its first share
    int count;
    bool in_front;
  };
  const struct {
    const char* what;
    std::vector<HandOut> hand_outs;
    std::vector<int> order;
  } rows[] = {
      {"behind", {{0, 3, false}, {3, 2, false}}, {0, 1, 2, 3, 4}},
      {"in front", {{0, 3, false}, {3, 2, true}}, {3, 4, 0, 1, 2}},
      {"in front of in front", {{0, 1, true}, {1, 2, true}, {3, 1, false}}, {1, 2, 0, 3}},
      {"in front, then behind", {{0, 2, false}, {2, 2, true}, {4, 1, false}}, {2, 3, 0, 1, 4}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<Probe> probes(row.order.size());
    std::mutex mutex;
    std::vector<int> ran;
    Count done;
    for (size_t i = 0; i < probes.size(); ++i) {
      probes[i].work = [&, i](Probe&) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          ran.push_back(static_cast<int>(i));
        }
        done.add();
      };
    }
    {
      HeldWorkers held(workers());
      ASSERT_TRUE(held.all_started());
      for (const HandOut& hand_out : row.hand_outs) {
        std::vector<HelperShare*> shares;
        for (int i = hand_out.first; i < hand_out.first + hand_out.count; ++i) shares.push_back(&probes[i]);
        helpers_hand_out(shares.data(), shares.size(), hand_out.in_front);
      }
      held.let_go(0);
      EXPECT_TRUE(done.wait_for(static_cast<int>(probes.size())));
    }
    take_back(probes, true);
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(ran, row.order);
  }
}

// Memory that runs out in a share on a worker ends that share where it
// was, undone; the take-back does not run it again, and every worker goes
// on taking shares. On the program's own thread, outside a
// HelperMemoryScope, the same share is not cut short.
TEST_F(DosHelpers, OutOfMemoryOnAWorkerLeavesItsShareUndoneAndThePoolAtWork) {
  const struct {
    const char* what;
    unsigned shares;  // 0: one on every worker at once
  } rows[] = {{"one worker", 1}, {"every worker at once", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const unsigned count = row.shares == 0 ? workers() : row.shares;
    std::vector<Probe> probes(count);
    Count started;
    std::atomic<int> threw{0};
    std::atomic<int> went_on{0};
    for (Probe& probe : probes) {
      probe.work = [&](Probe&) {
        started.add();
        // Each waits for the others, so that each is on a worker of its own.
        EXPECT_TRUE(started.wait_for(static_cast<int>(count)));
        try {
          helpers_out_of_memory();
        } catch (const std::bad_alloc&) {
          threw.fetch_add(1);
          throw;
        }
        went_on.fetch_add(1);
      };
    }
    hand_out(probes);
    ASSERT_TRUE(started.wait_for(static_cast<int>(count)));
    take_back(probes, true);
    EXPECT_EQ(threw.load(), static_cast<int>(count));
    EXPECT_EQ(went_on.load(), 0);
    for (const Probe& probe : probes) {
      EXPECT_EQ(probe.runs.load(), 1) << "the take-back ran an undone share again";
      EXPECT_FALSE(probe.finished.load());
    }
    const HeldWorkers held(workers());
    EXPECT_TRUE(held.all_started()) << "a worker stopped after its share ran out of memory";
  }
  std::vector<Probe> here(1);
  here[0].work = [](Probe&) { helpers_out_of_memory(); };
  {
    const HeldWorkers held(workers());
    hand_out(here);
    take_back(here, true);
  }
  EXPECT_EQ(here[0].runs_on_workers.load(), 0);
  EXPECT_TRUE(here[0].finished.load()) << "out of memory cut short work on the program's thread";
}

// Within a HelperMemoryScope, and only there, memory that runs out on the
// program's thread ends the work in hand; scopes nest, and another thread
// is not in this one's scope.
TEST(DosHelperMemory, OutOfMemoryEndsTheWorkOnlyWithinAScope) {
  const auto throws = [] {
    try {
      helpers_out_of_memory();
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  };
  const auto throws_elsewhere = [&] {
    bool threw = true;
    std::thread other([&] { threw = throws(); });
    other.join();
    return threw;
  };
  EXPECT_FALSE(on_helper_thread());
  EXPECT_FALSE(throws()) << "outside a scope";
  {
    const HelperMemoryScope outer;
    EXPECT_TRUE(throws()) << "inside a scope";
    EXPECT_FALSE(throws_elsewhere()) << "on another thread while this one has a scope";
    {
      const HelperMemoryScope inner;
      EXPECT_TRUE(throws()) << "inside a nested scope";
    }
    EXPECT_TRUE(throws()) << "after a nested scope ended";
  }
  EXPECT_FALSE(throws()) << "after every scope ended";
}

// The workers are as many as the processors beside the program's own
// thread; on one processor none starts, shares wait for their take-back,
// which runs them here or drops them.
TEST(DosHelpersSize, WorkersFollowTheProcessorsAllowed) {
  for (const unsigned processors : {1u, 2u, 3u, 5u}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    if (processors > processors_here()) GTEST_SKIP() << "this machine lets the tests run on fewer processors";
    in_fresh_process(processors, [processors] {
      EXPECT_EQ(allowed_processors(), processors);
      const size_t before = threads_here();
      EXPECT_EQ(helper_count(), processors - 1);
      // A sanitizer's runtime may start a thread of its own beside the first.
      const size_t started = threads_here() - before;
      if (processors == 1) {
        EXPECT_EQ(started, 0u) << "a worker started on one processor";
      }
      EXPECT_GE(started, processors - 1);
      EXPECT_LE(started, processors);
      std::vector<Probe> probes(6);
      hand_out(probes);
      std::vector<Probe> in_front(2);
      hand_out(in_front, true);
      if (processors == 1) {
        for (const Probe& probe : probes) EXPECT_EQ(probe.runs.load(), 0) << "a share ran at its hand-out";
        take_back(in_front, false);
        for (const Probe& probe : in_front) EXPECT_EQ(probe.runs.load(), 0) << "a dropped share ran";
      } else {
        take_back(in_front, true);
        for (const Probe& probe : in_front) EXPECT_EQ(probe.runs.load(), 1);
      }
      take_back(probes, true);
      for (const Probe& probe : probes) {
        EXPECT_EQ(probe.runs.load(), 1);
        if (processors == 1) {
          EXPECT_EQ(probe.runs_on_workers.load(), 0);
        }
      }
      return std::string();
    });
  }
}

// The stop, however the workers stand when it comes: nothing queued is
// begun after it, the shares at work are waited for, every worker is
// joined; later hand-outs run nothing on a worker, the take-back does their
// work or drops it, and a second stop does nothing.
TEST(DosHelpersStop, NothingQueuedIsBegunWhatRunsIsWaitedForAndTheWorkersAreJoined) {
  if (processors_here() < 2) GTEST_SKIP() << "one processor: no workers to stop";
  enum class When { never_started, idle, at_work };
  const struct {
    const char* what;
    When when;
  } rows[] = {
      {"before the workers started", When::never_started},
      {"while they wait for work", When::idle},
      {"while they run shares and more wait", When::at_work},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    in_fresh_process(0, [when = row.when] {
      const size_t before = threads_here();
      const unsigned workers = when == When::never_started ? 0 : helper_count();
      const size_t with_workers = threads_here();
      EXPECT_GE(with_workers, before + workers);
      std::vector<Probe> queued(7);
      if (when == When::at_work) {
        HeldWorkers held(workers);
        EXPECT_TRUE(held.all_started());
        hand_out(queued);
        {
          const LetGoWhenAsleep let_go(held, gettid());
          stop_dos_workers();
          for (const Probe& probe : held.probes()) EXPECT_TRUE(probe.finished.load()) << "a share still ran";
        }
        for (const Probe& probe : queued) EXPECT_EQ(probe.runs.load(), 0) << "a queued share was begun";
        take_back(queued, true);
        for (const Probe& probe : queued) {
          EXPECT_EQ(probe.runs.load(), 1);
          EXPECT_EQ(probe.runs_on_workers.load(), 0);
        }
      } else {
        stop_dos_workers();
      }
      EXPECT_TRUE(wait_for_threads(with_workers - workers)) << "the workers were not joined";
      EXPECT_EQ(helper_count(), 0u);
      std::vector<Probe> later(4);
      hand_out(later);
      std::vector<Probe> dropped(3);
      hand_out(dropped, true);
      for (const Probe& probe : later) EXPECT_EQ(probe.runs.load(), 0) << "a share ran after the stop";
      take_back(later, true);
      take_back(dropped, false);
      for (const Probe& probe : later) {
        EXPECT_EQ(probe.runs.load(), 1);
        EXPECT_EQ(probe.runs_on_workers.load(), 0);
      }
      for (const Probe& probe : dropped) EXPECT_EQ(probe.runs.load(), 0) << "a dropped share ran";
      stop_dos_workers();
      EXPECT_EQ(threads_here(), with_workers - workers) << "a second stop started something";
      return std::string();
    });
  }
}

// A stop wakes every watch on it, under the pool's lock, so that a share
// waiting in work of its own returns and the stop can join its worker; a
// watch taken back is not woken, and none is taken once the workers are
// stopped.
TEST(DosHelpersStop, AStopWakesItsWatchesAndNoneTakenBack) {
  if (processors_here() < 2) GTEST_SKIP() << "one processor: no workers to stop";
  in_fresh_process(0, [] {
    struct Watch : HelperStopWatch {
      Flag woken;
      std::atomic<int> wakes{0};
      Watch() { wake = woken_up; }
      static void woken_up(HelperStopWatch* watch) {
        Watch& self = *static_cast<Watch*>(watch);  // NOLINT(cppcoreguidelines-pro-type-static-cast-downcast)
        self.wakes.fetch_add(1);
        self.woken.raise();
      }
    };
    Watch waited_on;
    Watch taken_back;
    Watch after;
    EXPECT_TRUE(helpers_watch_stop(&taken_back));
    EXPECT_TRUE(helpers_watch_stop(&waited_on));
    helpers_unwatch_stop(&taken_back);
    std::vector<Probe> waiting(1);
    Flag begun;
    waiting[0].work = [&](Probe&) {
      begun.raise();
      EXPECT_TRUE(waited_on.woken.wait()) << "the stop did not wake the watch";
    };
    hand_out(waiting);
    EXPECT_TRUE(begun.wait());
    stop_dos_workers();
    EXPECT_TRUE(waiting[0].finished.load());
    EXPECT_EQ(waiting[0].runs_on_workers.load(), 1);
    take_back(waiting, true);
    EXPECT_EQ(waiting[0].runs.load(), 1);
    EXPECT_EQ(waited_on.wakes.load(), 1);
    EXPECT_EQ(taken_back.wakes.load(), 0) << "a watch taken back was woken";
    helpers_unwatch_stop(&waited_on);
    EXPECT_FALSE(helpers_watch_stop(&after)) << "a watch was taken after the stop";
    stop_dos_workers();
    EXPECT_EQ(after.wakes.load(), 0);
    EXPECT_EQ(waited_on.wakes.load(), 1) << "a second stop woke a watch again";
    return std::string();
  });
}

}  // namespace
