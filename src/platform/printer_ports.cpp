/*
 * Sends the bytes of the six emulated ports to host files or to shell commands through a per-port
 * buffer. Bytes enter through put or write, go through put_slow, which opens the target lazily at
 * the first byte, and leave through flush, which hands the buffer to send. A send or open that
 * fails sets the port's failed flag, and every later byte is refused until end_session clears it.
 * end_session closes a command port, so the next byte spawns a new command, but only flushes a
 * file port, which then keeps appending.
 */
#include "platform/printer_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>

// Handed to posix_spawn so that the command sees the program's own environment.
extern char** environ;

namespace veldra::platform {

namespace {

// The order fixes the port numbers: 0..2 are LPT1..LPT3 and 3..5 are COM1..COM3, which is the
// offset that initialise_serial relies on.
constexpr const char* kNames[HostPorts::kPorts] = {"LPT1", "LPT2", "LPT3", "COM1", "COM2", "COM3"};

}  // namespace

// valid maps a port out of range to 0, so port_name(9) gives "LPT1".
const char* HostPorts::port_name(int port) { return kNames[valid(port)]; }

// Names of another length are skipped before any letter is compared; the letters of name are
// uppercased, so "com2" gives 4.
int HostPorts::port_number(std::string_view name) {
  for (int i = 0; i < kPorts; ++i) {
    const std::string_view n = kNames[i];
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < n.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(name[k])) == n[k];
    if (same) return i;
  }
  return -1;
}

// Only a leading '|' makes a command: "|lp -o raw" runs "lp -o raw", while "out.prn" and the empty
// string are file paths as they stand.
PortTarget HostPorts::parse_target(const std::string& value) {
  PortTarget t;
  if (!value.empty() && value[0] == '|') {
    t.kind = PortTarget::Kind::Command;
    t.where = value.substr(1);
    return t;
  }
  t.kind = PortTarget::Kind::File;
  t.where = value;
  return t;
}

HostPorts::HostPorts(const std::filesystem::path& start_folder, const std::map<std::string, std::string>& targets) {
  // A command that goes away must show as a failed write (EPIPE), not end
  // the program.
  std::signal(SIGPIPE, SIG_IGN);
  for (int i = 0; i < kPorts; ++i) {
    Port& p = m_ports[i];
    // The map lookup is exact, so a key must be spelt in capitals as in kNames to take effect.
    const auto it = targets.find(kNames[i]);
    p.target = it != targets.end() ? parse_target(it->second)
                                   : PortTarget{PortTarget::Kind::File, (start_folder / (std::string(kNames[i]) + ".PRN")).string()};
    // With this reservation the buffer never reallocates, because put_slow never lets it grow past
    // kBufferBytes.
    p.buffer.reserve(kBufferBytes);
  }
}

HostPorts::~HostPorts() {
  for (Port& p : m_ports) close(p);
}

bool HostPorts::open(Port& p) {
  // An open port stays open, so a command is spawned once for each session and not once for each
  // flush.
  if (p.fd >= 0) return true;
  if (p.target.kind == PortTarget::Kind::File) {
    // The first session of the run starts the file afresh; later ones go on
    // where the last ended, as a printer goes on with its paper.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (p.file_created ? O_APPEND : O_TRUNC);
    p.fd = ::open(p.target.where.c_str(), flags, 0666);
    if (p.fd < 0) return false;
    p.file_created = true;
    return true;
  }
  int fds[2];
  // With O_CLOEXEC, the command does not inherit the write end; if it did, it would never see the
  // end of its input when close shuts that end. The dup2 onto descriptor 0 gives the child a copy
  // without the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  const char* argv[] = {"/bin/sh", "-c", p.target.where.c_str(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    return false;
  }
  // Writes wait with a limit (see send), so a command that stops reading
  // cannot hang the program for ever.
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  p.fd = fds[1];
  p.child = pid;
  return true;
}

bool HostPorts::send(Port& p, const std::uint8_t* data, std::size_t n) {
  // The stall limit counts from the last write that moved bytes, not from the start, so a slow but
  // steady command is never cut off.
  auto last_progress = std::chrono::steady_clock::now();
  while (n > 0) {
    const ssize_t w = ::write(p.fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (std::chrono::steady_clock::now() - last_progress > kStallLimit) return false;
      pollfd pfd{p.fd, POLLOUT, 0};
      ::poll(&pfd, 1, 100);
      continue;
    }
    return false;  // EPIPE (the command has exited), a full disk, ...
  }
  return true;
}

// A failure drops the buffered bytes and latches failed, so that later flushes return false at
// once without trying again.
bool HostPorts::flush(Port& p) {
  if (p.failed) return false;
  if (p.buffer.empty()) return true;
  if (!open(p) || !send(p, p.buffer.data(), p.buffer.size())) {
    p.failed = true;
    p.buffer.clear();
    return false;
  }
  p.buffer.clear();
  return true;
}

// Opening before buffering reports an unwritable target at the first byte. A 100 KiB write into an
// empty buffer stores 64 KiB, flushes it, then stores the remaining 36 KiB.
bool HostPorts::put_slow(Port& p, const std::uint8_t* data, std::size_t n) {
  if (p.failed) return false;
  if (p.fd < 0 && !open(p)) {
    p.failed = true;
    return false;
  }
  while (n > 0) {
    if (p.buffer.size() >= kBufferBytes && !flush(p)) return false;
    // first_byte marks when the buffer stopped being empty, and flush_if_due measures its 200 ms
    // from this point.
    if (p.buffer.empty()) p.first_byte = std::chrono::steady_clock::now();
    const std::size_t room = kBufferBytes - p.buffer.size();
    const std::size_t take = n < room ? n : room;
    p.buffer.insert(p.buffer.end(), data, data + take);
    data += take;
    n -= take;
  }
  return true;
}

bool HostPorts::write(int port, const std::uint8_t* data, std::size_t n) {
  return put_slow(m_ports[valid(port)], data, n);
}

bool HostPorts::flush(int port) { return flush(m_ports[valid(port)]); }

void HostPorts::flush_if_due() {
  const auto now = std::chrono::steady_clock::now();
  for (Port& p : m_ports)
    if (!p.buffer.empty() && now - p.first_byte >= kFlushInterval) flush(p);
}

bool HostPorts::close(Port& p) {
  // The destructor closes every port this way, so buffered bytes are sent and any command is
  // waited for before the program ends.
  bool ok = flush(p) && !p.failed;
  if (p.fd >= 0) {
    ::close(p.fd);
    p.fd = -1;
  }
  if (p.child > 0) {
    int status = 0;
    // waitpid is retried on EINTR. The command's exit status does not affect the result, which
    // reflects delivery only.
    while (::waitpid(p.child, &status, 0) < 0 && errno == EINTR) {
    }
    p.child = -1;
  }
  return ok;
}

bool HostPorts::end_session(int port) {
  Port& p = m_ports[valid(port)];
  bool ok = !p.failed;
  if (p.target.kind == PortTarget::Kind::Command) {
    ok = close(p) && ok;
  } else {
    ok = flush(p) && ok;
  }
  // Clearing failed lets the next session try its target again, for example after the printer
  // command has been fixed.
  p.failed = false;
  p.buffer.clear();
  return ok;
}

void HostPorts::initialise_serial(int serial_port, std::uint8_t parameters) {
  // serial_port 0..2 is COM1..COM3, which is port 3..5; other values are ignored.
  if (serial_port < 0 || serial_port > 2) return;
  m_ports[3 + serial_port].serial_parameters = parameters;
}

std::optional<std::uint8_t> HostPorts::serial_parameters(int serial_port) const {
  if (serial_port < 0 || serial_port > 2) return std::nullopt;
  return m_ports[3 + serial_port].serial_parameters;
}

}  // namespace veldra::platform
