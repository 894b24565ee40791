#include "platform/pane_reader.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/process/signals.h"
#include "platform/process/signals_held.h"

namespace {

constexpr size_t READER_STACK_SIZE = 256 << 10;

// What the child sends: the facts at once, the bytes when they are read.
struct FactsMessage {
  int32_t stat_error;
  uint32_t mode;
  int64_t size;
  int64_t modified;
};
struct BytesMessage {
  int32_t read_error;
  uint32_t length;
  uint32_t whole;
};

struct Reader {
  std::mutex mutex;
  std::condition_variable answered;
  std::condition_variable requested;
  bool started = false;
  bool stopping = false;
  pthread_t thread{};
  // The newest request and its path; the thread copies them out.
  uint64_t wanted = 0;
  char path[PATH_MAX + 1] = {};
  PaneReadAnswer answer;
  // Written to whenever the request changes, so that the thread's wait on
  // a child ends.
  int nudge[2] = {-1, -1};
  // Children dropped that had not ended yet.
  pid_t stuck[PANE_STUCK_READS] = {};
  int stuck_count = 0;
};

// Never destroyed: the thread may use it until it is joined.
Reader& g_reader = *new Reader;

bool write_all(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The child: the program's own handlers and descriptors are not its own
// (a stop must not give the terminal back twice, a pick's pipe must not
// stay open in it); it ends as the signals' defaults say, and only with
// calls safe after fork.
[[noreturn]] void read_in_child(const char* path, int out) {
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::sigaction(signal_number, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (out > 0) ::close_range(0, static_cast<unsigned>(out) - 1, 0);
  ::close_range(static_cast<unsigned>(out) + 1, ~0U, 0);

  struct stat facts = {};
  FactsMessage head = {};
  if (::stat(path, &facts) != 0) head.stat_error = errno;
  head.mode = facts.st_mode;
  head.size = facts.st_size;
  head.modified = facts.st_mtime;
  if (!write_all(out, &head, sizeof head) || head.stat_error != 0 || !S_ISREG(facts.st_mode)) ::_exit(0);

  static char bytes[PANE_READ_LIMIT];
  BytesMessage body = {};
  const int fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) body.read_error = errno;
  while (fd >= 0 && body.length < sizeof bytes) {
    const ssize_t n = ::read(fd, bytes + body.length, sizeof bytes - body.length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) body.read_error = errno;
    if (n <= 0) {
      body.whole = n == 0 ? 1 : 0;
      break;
    }
    body.length += static_cast<uint32_t>(n);
  }
  if (write_all(out, &body, sizeof body)) write_all(out, bytes, body.length);
  ::_exit(0);
}

// An answer copied without the bytes past its length.
void copy_answer(const PaneReadAnswer& from, PaneReadAnswer* to) {
  to->request = from.request;
  to->stage = from.stage;
  to->stat_error = from.stat_error;
  to->mode = from.mode;
  to->size = from.size;
  to->modified = from.modified;
  to->read_error = from.read_error;
  to->whole = from.whole;
  to->length = from.length;
  std::memcpy(to->bytes, from.bytes, from.length);
}

// Under the lock: the answer of request moves on, and whoever waits hears.
void publish(Reader& reader, const PaneReadAnswer& answer) {
  if (answer.request != reader.wanted) return;
  copy_answer(answer, &reader.answer);
  reader.answered.notify_all();
}

// Publishes the answer so far and wakes the key loop to show it.
void publish_and_wake(Reader& reader, const PaneReadAnswer& answer) {
  {
    const std::lock_guard<std::mutex> lock(reader.mutex);
    publish(reader, answer);
  }
  signals_wake();
}

void reap_stuck(Reader& reader) {
  int kept = 0;
  for (int i = 0; i < reader.stuck_count; ++i) {
    if (::waitpid(reader.stuck[i], nullptr, WNOHANG) == 0) reader.stuck[kept++] = reader.stuck[i];
  }
  reader.stuck_count = kept;
}

// A child whose answer is no longer wanted, or that has sent it: killed
// and reaped, or, stuck in the kernel, kept to be reaped later.
void let_go(Reader& reader, pid_t child) {
  ::kill(child, SIGKILL);
  if (::waitpid(child, nullptr, WNOHANG) != 0) return;
  const std::lock_guard<std::mutex> lock(reader.mutex);
  if (reader.stuck_count < PANE_STUCK_READS) reader.stuck[reader.stuck_count++] = child;
}

bool request_dropped(Reader& reader, uint64_t request) {
  const std::lock_guard<std::mutex> lock(reader.mutex);
  return reader.stopping || reader.wanted != request;
}

void drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

// Takes what the child sends into *answer, publishing each stage; returns
// when the answer is done, the child has ended or the request is dropped.
void follow_child(Reader& reader, int from_child, PaneReadAnswer* answer) {
  static char received[sizeof(FactsMessage) + sizeof(BytesMessage) + PANE_READ_LIMIT];
  size_t got = 0;
  for (;;) {
    pollfd watched[2] = {{from_child, POLLIN, 0}, {reader.nudge[0], POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) {
      drain(reader.nudge[0]);
      if (request_dropped(reader, answer->request)) return;
    }
    if (watched[0].revents == 0) continue;
    const ssize_t n = ::read(from_child, received + got, sizeof received - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The child ended before it said all (killed from outside).
      if (answer->stage != PaneReadStage::done) {
        if (answer->stage == PaneReadStage::waiting) answer->stat_error = n < 0 ? errno : EIO;
        answer->read_error = n < 0 ? errno : EIO;
        answer->stage = PaneReadStage::done;
        publish_and_wake(reader, *answer);
      }
      return;
    }
    got += static_cast<size_t>(n);
    if (answer->stage == PaneReadStage::waiting && got >= sizeof(FactsMessage)) {
      FactsMessage head;
      std::memcpy(&head, received, sizeof head);
      answer->stat_error = head.stat_error;
      answer->mode = head.mode;
      answer->size = head.size;
      answer->modified = head.modified;
      const bool more = head.stat_error == 0 && S_ISREG(head.mode);
      answer->stage = more ? PaneReadStage::facts : PaneReadStage::done;
      publish_and_wake(reader, *answer);
      if (!more) return;
    }
    if (answer->stage == PaneReadStage::facts && got >= sizeof(FactsMessage) + sizeof(BytesMessage)) {
      BytesMessage body;
      std::memcpy(&body, received + sizeof(FactsMessage), sizeof body);
      const size_t length = body.length < PANE_READ_LIMIT ? body.length : PANE_READ_LIMIT;
      if (got < sizeof(FactsMessage) + sizeof(BytesMessage) + length) continue;
      answer->read_error = body.read_error;
      answer->whole = body.whole != 0;
      answer->length = length;
      std::memcpy(answer->bytes, received + sizeof(FactsMessage) + sizeof(BytesMessage), length);
      answer->stage = PaneReadStage::done;
      publish_and_wake(reader, *answer);
      return;
    }
  }
}

void fail(Reader& reader, PaneReadAnswer* answer, int error) {
  answer->stat_error = error;
  answer->read_error = error;
  answer->stage = PaneReadStage::done;
  publish_and_wake(reader, *answer);
}

void read_one(Reader& reader, const char* path, PaneReadAnswer* answer) {
  reap_stuck(reader);
  if (reader.stuck_count >= PANE_STUCK_READS) {
    fail(reader, answer, ETIMEDOUT);
    return;
  }
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    fail(reader, answer, errno);
    return;
  }
  const pid_t child = ::fork();
  if (child == 0) read_in_child(path, pipe_fds[1]);
  const int fork_error = errno;
  ::close(pipe_fds[1]);
  if (child < 0) {
    ::close(pipe_fds[0]);
    fail(reader, answer, fork_error);
    return;
  }
  follow_child(reader, pipe_fds[0], answer);
  ::close(pipe_fds[0]);
  let_go(reader, child);
}

void* run_reader(void* argument) {
  Reader& reader = *static_cast<Reader*>(argument);
  static char path[PATH_MAX + 1];
  static PaneReadAnswer answer;
  uint64_t served = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(reader.mutex);
      reader.requested.wait(lock, [&] { return reader.stopping || reader.wanted != served; });
      if (reader.stopping) return nullptr;
      served = reader.wanted;
      std::memcpy(path, reader.path, sizeof path);
    }
    answer.request = served;
    answer.stage = PaneReadStage::waiting;
    answer.stat_error = 0;
    answer.read_error = 0;
    answer.whole = false;
    answer.length = 0;
    read_one(reader, path, &answer);
  }
}

// Under the lock. The thread is born with every signal held: signals reach
// the program's own thread.
bool start_locked(Reader& reader) {
  if (reader.started) return true;
  if (reader.nudge[0] < 0 && ::pipe2(reader.nudge, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, READER_STACK_SIZE);
  {
    const SignalsHeld held;
    reader.started = pthread_create(&reader.thread, &attributes, run_reader, &reader) == 0;
  }
  pthread_attr_destroy(&attributes);
  return reader.started;
}

void nudge(Reader& reader) {
  if (reader.nudge[1] < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(reader.nudge[1], &byte, 1);
}

}  // namespace

void pane_read_start(uint64_t request, const std::string& host_path) {
  Reader& reader = g_reader;
  {
    const std::lock_guard<std::mutex> lock(reader.mutex);
    reader.wanted = request;
    reader.answer.request = request;
    reader.answer.stage = PaneReadStage::waiting;
    reader.answer.length = 0;
    if (reader.stopping) {
      reader.answer.stage = PaneReadStage::done;
      reader.answer.stat_error = ECANCELED;
      reader.answer.read_error = ECANCELED;
      return;
    }
    if (host_path.size() > PATH_MAX || !start_locked(reader)) {
      reader.answer.stage = PaneReadStage::done;
      reader.answer.stat_error = host_path.size() > PATH_MAX ? ENAMETOOLONG : EAGAIN;
      reader.answer.read_error = reader.answer.stat_error;
      return;
    }
    std::memcpy(reader.path, host_path.c_str(), host_path.size() + 1);
  }
  reader.requested.notify_one();
  nudge(reader);
}

bool pane_read_wait(uint64_t request, std::chrono::milliseconds timeout) {
  Reader& reader = g_reader;
  std::unique_lock<std::mutex> lock(reader.mutex);
  return reader.answered.wait_for(
      lock, timeout, [&] { return reader.answer.request != request || reader.answer.stage == PaneReadStage::done; });
}

void pane_read_answer(PaneReadAnswer* answer) {
  Reader& reader = g_reader;
  const std::lock_guard<std::mutex> lock(reader.mutex);
  copy_answer(reader.answer, answer);
}

void pane_read_stop() {
  Reader& reader = g_reader;
  bool join = false;
  {
    const std::lock_guard<std::mutex> lock(reader.mutex);
    if (reader.stopping) return;
    reader.stopping = true;
    join = reader.started;
  }
  reader.requested.notify_all();
  nudge(reader);
  if (join) pthread_join(reader.thread, nullptr);
}
